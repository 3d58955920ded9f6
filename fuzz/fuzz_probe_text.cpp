// The text files the hardware probe parses, with any content: /proc/cpuinfo, /proc/stat,
// /proc/bus/input/devices, /proc/asound/cards, the cdrom info, mountinfo, os-release, a disk's
// IDENTIFY words (/sys/class/ata_device/*/id) and the id
// databases (pci.ids, usb.ids, pnp.ids). The first byte chooses the id to look up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "probe/BlockDevices.h"
#include "probe/CpuInfo.h"
#include "probe/InputDevices.h"
#include "probe/NameTable.h"
#include "probe/ProcStat.h"
#include "probe/SmartData.h"
#include "probe/SoundDevices.h"
#include "probe/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto id = static_cast<std::uint16_t>(data[0] * 0x0101);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace tessel::probe;

    const CpuInfoFacts cpu = ParseCpuInfo(text);
    (void)CpuFeatureText(cpu);
    (void)LookupCpuGeneration(cpu);
    (void)CountCpuList(text);
    if (const auto times = ParseProcStat(text)) {
        const std::int32_t usage = CpuUsagePercent({}, *times);
        if (usage < 0 || usage > 100) __builtin_trap();
    }
    (void)InputDeviceTable(ParseInputDevices(text));
    (void)ParseAsoundCards(text);
    (void)CodecName(text);
    (void)ParseCdromInfo(text);
    (void)ParseRootMount(text);
    (void)OsReleaseValue(text, "PRETTY_NAME");
    if (const auto identify = ParseAtaIdentifyWords(text)) (void)DecodeAtaIdentify(*identify);

    const NameTable table{std::string(text)};
    (void)table.Vendor(id);
    (void)table.Device(id, static_cast<std::uint16_t>(id ^ 0x1111));
    (void)table.Subsystem(id, id, id, id);
    (void)table.ClassName(data[0]);
    (void)table.SubclassName(data[0], data[0]);
    (void)PnpVendorName(text, std::string_view(reinterpret_cast<const char*>(data), size < 3 ? size : 3));
    (void)ShortVendorName(text);
    (void)MarketingName(text);
    return 0;
}
