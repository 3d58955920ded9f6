#pragma once
// The device inventory: every present device of the driver library, classified into a device
// type, with the display facts the driver query needs and the list of genuine PCI devices the
// hardware service found.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/THardwareData.h"

namespace tessel::drivers {

/// One PCI device as the hardware service lists it.
struct PciDeviceItem {
    std::string vendorId;     // hexadecimal digits, "8086"
    std::string deviceId;     // "9DF0"
    std::string subsystemId;  // "00348086", may be empty
    std::string deviceClass;  // "Network / Other"
};

class TDrivers {
public:
    TDrivers(DeviceEnumerator& enumerator, std::vector<PciDeviceItem> pciDevices);

    /// Reads the devices afresh.
    void Enumerate();
    /// A device record as the inventory keeps it: trimmed texts, status, type, system default.
    THardwareData MakeRecord(const THardwareData& values) const;
    /// Records one device (skipped when its hardware id is empty or it is not present).
    void Record(const THardwareData& values);

    bool IsRealDevice(std::string_view hardwareId) const;
    /// The index of the service's PCI device the id names, trying it without "&REV_" and then
    /// without "&SUBSYS_"; -1 when none.
    int PciLookup(std::string_view hardwareId) const;
    std::uint8_t PciToDeviceType(std::string_view hardwareId) const;

    std::vector<THardwareData>& Devices() { return m_devices; }
    const std::vector<THardwareData>& Devices() const { return m_devices; }
    int DisplayCount() const { return m_displayCount; }
    bool IntelDisplay() const { return m_intelDisplay; }
    bool DisplayWorking() const { return m_displayWorking; }
    bool HasSeveralDisplays() const { return m_displayCount > 1; }

private:
    DeviceEnumerator& m_enumerator;
    std::vector<PciDeviceItem> m_pciDevices;
    std::unordered_map<std::string, int> m_realPci;  // upper-case id → PCI device index
    std::vector<THardwareData> m_devices;
    int m_displayCount = 0;
    bool m_intelDisplay = false;
    bool m_displayWorking = false;
};

/// Text without blanks, tabs or line ends at either end.
std::string TrimText(std::string_view text);

}  // namespace tessel::drivers
