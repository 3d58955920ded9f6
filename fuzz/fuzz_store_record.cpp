// Records of any type and length handed to fresh hardware stores, as anything that reaches the
// service link might send them. The first four bytes (little-endian) are the record type, the rest
// its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/MessageLoop.h"
#include "service/HardwareStores.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessel::platform::MessageLoop loop;
    static const tessel::platform::WindowHandle page = loop.CreateWindow([](auto&) { return 0; });

    const std::span<const std::uint8_t> input(data, size);
    const auto type = tessel::ReadLe<std::int32_t>(input, 0);
    if (!type) return 0;
    const auto bytes = input.subspan(4);

    tessel::HardwareStores stores(loop);
    stores.SetHardwarePage(page);
    stores.SetTemperaturePage(page);
    // Load updates go the whole way, as they do while the shared block is mapped.
    stores.SetLoadUpdatesWanted(true);
    std::uint64_t observed = 0;
    stores.SetSensorObserver([&](const tessel::SensorSnapshot& snapshot, tessel::SensorUpdate) {
        Check(snapshot.sequence == observed + 1);
        ++observed;
    });
    const auto outcome = stores.StoreHardwareRecord(*type, bytes);
    loop.Pump();

    Check(stores.Snapshot()->history.size() <= tessel::kSensorHistoryLength);
    Check(stores.MotherboardParams().onboardCount >= 0 &&
          stores.MotherboardParams().onboardCount <= tessel::kMaxOnboardDevices);
    Check(stores.OnboardDeviceNames().size() <= 8);
    Check((stores.PciDeviceList().size() + stores.UsbDeviceList().size()) * tessel::kDeviceListItemSize <=
          bytes.size());
    if (outcome != tessel::StoreOutcome::Accepted) {
        Check(stores.Snapshot()->history.empty() && stores.PciDeviceList().empty() && stores.UsbDeviceList().empty());
    }

    // The same record again after the service registered anew: the lists do not grow.
    const auto pciCount = stores.PciDeviceList().size();
    const auto usbCount = stores.UsbDeviceList().size();
    stores.StoreHardwareRecord(static_cast<std::int32_t>(tessel::RecordType::Registration), {});
    stores.StoreHardwareRecord(*type, bytes);
    loop.Pump();
    Check(stores.PciDeviceList().size() == pciCount && stores.UsbDeviceList().size() == usbCount);

    stores.ResetHardwareStores();
    Check(stores.PciDeviceList().empty() && stores.UsbDeviceList().empty());
    return 0;
}
