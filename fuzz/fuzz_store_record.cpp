// Records of any type and length handed to fresh hardware stores, as anything that reaches the
// service link might send them. The first four bytes (little-endian) are the record type, the rest
// its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/MessageLoop.h"
#include "service/HardwareStores.h"

namespace {

// The shared block is mapped, so that load updates go the whole way.
class DiscardingMonitor final : public tessel::SharedMonitorValues {
public:
    void PublishSensorValues(const tessel::PublishedSensorValues&) override {}
    void PublishLoad(std::int32_t, std::int32_t) override {}
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessel::platform::MessageLoop loop;
    static const tessel::platform::WindowHandle page = loop.CreateWindow([](auto&) { return 0; });
    static DiscardingMonitor monitor;

    const std::span<const std::uint8_t> input(data, size);
    const auto type = tessel::ReadLe<std::int32_t>(input, 0);
    if (!type) return 0;
    const auto bytes = input.subspan(4);

    tessel::HardwareStores stores(loop);
    stores.SetHardwarePage(page);
    stores.SetTemperaturePage(page);
    stores.SetSharedMonitor(&monitor);
    const auto outcome = stores.StoreHardwareRecord(*type, bytes);
    loop.Pump();

    Check(stores.g_SensorHistory.size() <= tessel::kSensorHistoryLength);
    Check(stores.g_MotherboardParams.onboardCount >= 0 &&
          stores.g_MotherboardParams.onboardCount <= tessel::kMaxOnboardDevices);
    Check(stores.OnboardDeviceNames().size() <= 8);
    Check((stores.g_PciDeviceList.size() + stores.g_UsbDeviceList.size()) * tessel::kDeviceListItemSize <=
          bytes.size());
    if (outcome != tessel::StoreOutcome::Accepted) {
        Check(stores.g_SensorHistory.empty() && stores.g_PciDeviceList.empty() && stores.g_UsbDeviceList.empty());
    }

    // The same record again after the service registered anew: the lists do not grow.
    const auto pciCount = stores.g_PciDeviceList.size();
    const auto usbCount = stores.g_UsbDeviceList.size();
    stores.StoreHardwareRecord(static_cast<std::int32_t>(tessel::RecordType::Registration), {});
    stores.StoreHardwareRecord(*type, bytes);
    loop.Pump();
    Check(stores.g_PciDeviceList.size() == pciCount && stores.g_UsbDeviceList.size() == usbCount);

    stores.ResetHardwareStores();
    Check(stores.g_PciDeviceList.empty() && stores.g_UsbDeviceList.empty());
    return 0;
}
