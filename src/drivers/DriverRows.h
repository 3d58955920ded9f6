#pragma once
// The rows of the driver page, built from the candidates after a scan: devices with an offered
// driver (install or update) and devices with a problem for which nothing can be offered.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/THardwareData.h"

namespace tessel::drivers {

struct TDriverUpdateData {
    std::int32_t Index = 0;
    std::int32_t Kind = 0;      // 1 missing, 2 update, 3 problem without an offer; 0 once installed
    std::int32_t ScanKind = 0;  // the kind the scan gave: the row's group on the page
    std::uint8_t DeviceType = 0;
    std::string Title;
    std::string PackageLabel;
    std::int64_t DriverSize = 0;
    std::string InstalledVersion;
    std::string ServerVersion;
    std::int32_t RowState = 0;
    std::string DownloadUrl;
    std::int32_t InstallType = 0;
    std::string SetupCommand;
    std::string InnerSetupPath;
    std::string LocalPackage;
    std::string ClassGuid;
    std::string HardwareId;
    std::string DevId;
    std::int32_t Progress = 0;
    std::string SpeedText;
    std::int32_t Reported = 0;
    THardwareData Device;
};

struct DriverRows {
    std::vector<TDriverUpdateData> offers;
    std::vector<TDriverUpdateData> problems;
    int missingCount = 0;  // kind 1 offers
    int updateCount = 0;   // kind 2 offers
};

/// `saveDirectory` is the driver save folder with its trailing separator.
DriverRows BuildDriverRows(const std::vector<THardwareData>& candidates, const std::string& saveDirectory);

}  // namespace tessel::drivers
