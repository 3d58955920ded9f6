/*
 * Test helpers that build device records and a fake enumerator. Device fills a THardwareData whose
 * instance id and description follow from the hardware id. SetIds packs extra ids into its IdList.
 * FakeEnumerator hands the list given to Set to the code under test in place of DeviceEnumerator,
 * and counts each full enumeration.
 */
#pragma once
// Devices and a fake enumerator for the driver engine's tests.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/DeviceTypes.h"

namespace tessel::drivers::test {

// The instance id is the hardware id plus "\1", so "PCI\VEN_10DE" gives "PCI\VEN_10DE\1", the id
// GetDriverInfo matches against.
inline THardwareData Device(std::string hardwareId, std::string classGuid, int problem = 0,
                            std::string version = "1.0") {
    THardwareData device;
    device.HardwareId = std::move(hardwareId);
    device.InstanceId = device.HardwareId + "\\1";
    device.ClassGuid = std::move(classGuid);
    device.Problem = problem;
    device.Version = std::move(version);
    device.DriverDes = "device " + device.HardwareId;
    return device;
}

inline void SetIds(THardwareData& device, const std::vector<std::string>& ids) {
    std::size_t at = 0;
    for (const auto& id : ids) {
        // Ids are laid end to end, with one untouched element after each as its separator: "AB"
        // and "C" land at 0 and 3. All of them must fit in IdList.
        std::copy(id.begin(), id.end(), device.IdList.begin() + static_cast<std::ptrdiff_t>(at));
        at += id.size() + 1;
    }
}

class FakeEnumerator final : public DeviceEnumerator {
public:
    void Set(std::vector<THardwareData> devices) {
        std::lock_guard lock(m_mutex);
        m_devices = std::move(devices);
    }
    int Enumerations() const {
        std::lock_guard lock(m_mutex);
        return m_enumerations;
    }
    // Each call hands out a copy of the current list and counts one enumeration; GetDriverInfo is
    // not counted.
    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override {
        std::lock_guard lock(m_mutex);
        ++m_enumerations;
        devices = m_devices;
        return true;
    }
    std::optional<THardwareData> GetDriverInfo(std::string_view, std::string_view instanceId) override {
        std::lock_guard lock(m_mutex);
        for (const auto& device : m_devices) {
            if (device.InstanceId == instanceId) return device;
        }
        return std::nullopt;
    }

private:
    // Every member locks it, so the fake may be used from several threads at once.
    mutable std::mutex m_mutex;
    std::vector<THardwareData> m_devices;
    int m_enumerations = 0;
};

inline const std::string kOtherGuid{DeviceTypeGuid(DT_UNKNOWN)};
inline const std::string kNetGuid{DeviceTypeGuid(DT_NET)};
inline const std::string kDisplayGuid{DeviceTypeGuid(DT_DISPLAY)};
inline const std::string kMediaGuid{DeviceTypeGuid(DT_MEDIA)};

}  // namespace tessel::drivers::test
