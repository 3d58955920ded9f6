/*
 * Keeps the inventory of present devices and a lookup of the PCI devices the hardware service
 * listed. The constructor keys each listed device by its upper-case vendor and device id, both
 * with and without its subsystem. Enumerate clears the inventory and passes each enumerated device
 * to Record, which normalises it through MakeRecord and tallies the display facts. Unknown PCI
 * devices get their type from PciLookup against that key map, and PCI ids are judged real by the
 * same lookup.
 */
#include "drivers/TDrivers.h"

#include "base/Log.h"
#include "drivers/DeviceTypes.h"

namespace tessel::drivers {
namespace {

// Takes the part after the last '\' or '/', or the whole path when there is neither:
// "C:\Windows\INF\display.inf" gives "display.inf".
std::string FileNameOf(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string TrimText(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

TDrivers::TDrivers(DeviceEnumerator& enumerator, std::vector<PciDeviceItem> pciDevices)
    : m_enumerator(enumerator), m_pciDevices(std::move(pciDevices)) {
    for (std::size_t i = 0; i < m_pciDevices.size(); ++i) {
        const auto& item = m_pciDevices[i];
        // Vendor "8086" and device "9df0" give the key "PCI\VEN_8086&DEV_9DF0".
        const std::string id = UpperAscii("PCI\\VEN_" + item.vendorId + "&DEV_" + item.deviceId);
        const int index = static_cast<int>(i);
        // emplace keeps the first index when two listed devices share a key.
        m_realPci.emplace(id, index);
        if (!item.subsystemId.empty()) {
            std::string subsystem = UpperAscii(item.subsystemId);
            // Every 'H' is removed, so "00348086h" is keyed as "&SUBSYS_00348086".
            std::erase(subsystem, 'H');
            m_realPci.emplace(id + "&SUBSYS_" + subsystem, index);
        }
    }
}

void TDrivers::Enumerate() {
    m_devices.clear();
    m_displayCount = 0;
    m_displayWorking = false;
    std::vector<THardwareData> values;
    m_enumerator.EnumDeviceDriversInfo(values);
    for (const auto& device : values) Record(device);
}

THardwareData TDrivers::MakeRecord(const THardwareData& values) const {
    THardwareData device = values;
    for (std::string* text : {&device.HardwareId, &device.ClassGuid, &device.DevId, &device.InstanceId,
                              &device.DriverDes, &device.Version, &device.Date, &device.SourceInf, &device.ClassName,
                              &device.Provider, &device.Extra2, &device.InfPath, &device.SectionName, &device.Extra3}) {
        *text = TrimText(*text);
    }
    // Status is 1 for a device with a problem code and 2 otherwise; the system-default case below
    // can still override it.
    device.Status = IsProblemCode(device.Problem) ? 1 : 2;
    device.DeviceType = ClassToDeviceType(device.ClassGuid);
    // A class GUID without a type falls back on the hardware id's prefix; a PCI id the service did
    // not list stays DT_UNKNOWN.
    if (device.DeviceType == DT_UNKNOWN) {
        if (StartsWithNoCase(device.HardwareId, "USB\\")) {
            device.DeviceType = DT_USB;
        } else if (StartsWithNoCase(device.HardwareId, "PCI\\")) {
            device.DeviceType = PciToDeviceType(device.HardwareId);
        }
    }
    // Display and media devices driven by the generic display.inf or hdaudio.inf are marked as
    // system default with status 1, and Record traces them like problem devices.
    if (device.DeviceType == DT_DISPLAY || device.DeviceType == DT_MEDIA) {
        const std::string file = FileNameOf(device.InfPath);
        if (EqualsNoCase(file, "display.inf") || EqualsNoCase(file, "hdaudio.inf")) {
            device.SystemDefault = true;
            device.Status = 1;
        }
    }
    return device;
}

void TDrivers::Record(const THardwareData& values) {
    // Trimming here only decides emptiness, so an id made of blanks is skipped too; MakeRecord
    // trims the copy that is kept.
    if (TrimText(values.HardwareId).empty() || values.NotPresent) return;
    THardwareData device = MakeRecord(values);
    // Every display device counts toward HasSeveralDisplays, and any one with Problem 0 makes
    // DisplayWorking true.
    if (device.DeviceType == DT_DISPLAY) {
        ++m_displayCount;
        if (device.Problem == 0) m_displayWorking = true;
        if (ContainsAfterFirst(device.HardwareId, "VEN_8086")) m_intelDisplay = true;
    }
    if (IsProblemCode(device.Problem) || device.SystemDefault) {
        TESSEL_TRACE("drivers",
                     "需要查询驱动 HardwareID:" << device.HardwareId << " InstanceID:" << device.InstanceId
                                                << " LocalDesc:" << device.DriverDes << " Problem:" << device.Problem
                                                << " ClassGUID:" << device.ClassGuid
                                                << " NotPresent:" << (device.NotPresent ? "True" : "False")
                                                << " SystemDefault:" << (device.SystemDefault ? "True" : "False"));
    }
    m_devices.push_back(std::move(device));
}

int TDrivers::PciLookup(std::string_view hardwareId) const {
    const auto forms = HardwareIdFallbacks(hardwareId);
    // Only ids whose given form starts with "PCI\", in exactly that case, are looked up.
    if (forms.front().rfind("PCI\\", 0) != 0) return -1;
    // The devices are keyed without their revision: the id as given is not asked.
    for (std::size_t i = 1; i < forms.size(); ++i) {
        // Forms are tried in order, so for "PCI\VEN_8086&DEV_9DF0&SUBSYS_00348086&REV_30" the
        // subsystem key wins over the bare vendor and device key; matching against the upper-case
        // keys is exact.
        if (const auto found = m_realPci.find(forms[i]); found != m_realPci.end()) return found->second;
    }
    TESSEL_TRACE("drivers", hardwareId << " is not a real pci device, ignored");
    return -1;
}

bool TDrivers::IsRealDevice(std::string_view hardwareId) const {
    // Ids that are not PCI ids always count as real; a PCI id is real only if the service listed
    // it.
    if (hardwareId.substr(0, 4) == "PCI\\") return PciLookup(hardwareId) >= 0;
    return true;
}

std::uint8_t TDrivers::PciToDeviceType(std::string_view hardwareId) const {
    const int index = PciLookup(hardwareId);
    if (index < 0) return DT_UNKNOWN;
    // The map holds only indices of m_pciDevices, so a non-negative index is in range.
    return PciClassToDeviceType(m_pciDevices[static_cast<std::size_t>(index)].deviceClass);
}

}  // namespace tessel::drivers
