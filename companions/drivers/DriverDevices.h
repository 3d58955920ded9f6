#pragma once
// The devices of a machine tree and the drivers bound to them, in the shape the program's device
// inventory takes: PCI functions, USB devices (and the interfaces of composite ones), ACPI
// devices, HD-audio codecs and monitors. Identifiers follow the forms the driver service knows
// ("PCI\VEN_8086&DEV_9DF0&SUBSYS_00348086&REV_30", "USB\VID_18D1&PID_4EE7&REV_0440&MI_01").
//
// A device has problem 28 (no driver) only when nothing is bound to it and one is expected: a
// module alias of the running kernel matches it, or its class is one that always has a driver
// (storage, network, display, sound, USB controllers, input). An unbound host bridge has none.
#include <string>
#include <vector>

#include "DriverState.h"
#include "probe/HardwareProbe.h"

namespace tessel::drivers {

inline constexpr int kProblemNoDriver = 28;

struct DriverDevice {
    std::string driverDes;
    std::string sourceInf;
    std::string className;
    std::string date;
    std::string version;
    std::string provider;
    std::string extra2;  // the bound driver's name
    std::string infPath;
    std::string classGuid;
    std::string instanceId;
    std::string hardwareId;
    std::vector<std::string> ids;  // hardware ids, then compatible ids
    std::string sectionName;       // the driver's module
    std::string devId;             // the device's sysfs path
    std::string extra3;            // the kernel's modalias
    bool notPresent = false;
    bool backupExcluded = false;
    int problem = 0;
    bool restartRequired = false;
};

/// Every device below `root`, with the changes `state` records applied.
std::vector<DriverDevice> ReadDriverDevices(const probe::SysRoot& root, const DriverState& state);

/// The 1024-byte id list block: as many ids as fit whole, each NUL-terminated, then an empty one.
std::vector<unsigned char> IdListBlock(const std::vector<std::string>& ids);

}  // namespace tessel::drivers
