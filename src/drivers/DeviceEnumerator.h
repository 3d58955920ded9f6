#pragma once
// Where the device inventory comes from: the driver library in the program, a fake in tests.
#include <optional>
#include <string_view>
#include <vector>

#include "drivers/THardwareData.h"

namespace tessel::drivers {

class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;

    /// Every device the system reports, present or not, with the enumerator's 19 values filled in
    /// (the rest of each record is default). False, with no devices, when the enumerator is
    /// unavailable.
    virtual bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) = 0;

    /// One device's values again; nothing when it is gone or the enumerator is unavailable.
    virtual std::optional<THardwareData> GetDriverInfo(std::string_view classGuid, std::string_view instanceId) = 0;
};

}  // namespace tessel::drivers
