#pragma once
// One device of the inventory with its installed driver and, once the driver service was asked,
// the driver it offers. Strings are the 8-bit texts the driver library hands over.
#include <array>
#include <cstdint>
#include <string>

#include "drivers/Kestrix4Abi.h"

namespace tessel::drivers {

struct THardwareData {
    std::string HardwareId;
    std::array<std::uint8_t, kIdListBytes> IdList{};
    std::string ClassGuid;
    std::string DevId;
    std::string InstanceId;
    std::string DriverDes;
    std::string Version;
    std::string Date;
    std::uint8_t DeviceType = 0;
    std::int32_t Problem = 0;
    std::int32_t Status = 2;
    bool NotPresent = false;
    bool BackupExcluded = false;
    bool RestartRequired = false;
    std::string SourceInf;
    std::string ClassName;
    std::string Provider;
    std::string Extra2;
    std::string InfPath;
    std::string SectionName;
    std::string Extra3;
    // What the driver service offers.
    std::string ServerVersion;
    std::string DownloadUrl;
    std::int64_t DriverSize = 0;
    std::string ServerProvider;
    std::int32_t InstallType = 0;
    std::string SetupCommand;
    std::string InnerSetupPath;
    bool IsWhql = false;
    bool IsAmr = false;
    std::string ServerDate;
    std::string DisplayName;
    std::string PackageName;
    std::int32_t SkipReason = 0;
    std::string ServerDevType;
    bool IsMd = false;
    std::string InstallFailed;
    std::string InfName;
    std::string QueryCheck;
    bool SystemDefault = false;
    std::int32_t InstallerState = 0;
};

}  // namespace tessel::drivers
