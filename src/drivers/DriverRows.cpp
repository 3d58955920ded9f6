/*
 * Turns each scan candidate into one page row and copies its device facts into it. A device with
 * status 1 becomes a missing-driver row (kind 1, state 0); any other device becomes an update row
 * (kind 2, state 1). A row is changed into a problem row (kind 3, state 10, size 0) if it has no
 * download URL, has a nonzero skip reason, or has no plain package file name. Problem rows go to
 * the problems list. All other rows go to offers and are counted by kind. Index keeps the
 * candidate's position in both lists.
 */
#include "drivers/DriverRows.h"

#include "base/Log.h"
#include "drivers/DriverPackage.h"

namespace tessel::drivers {

DriverRows BuildDriverRows(const std::vector<THardwareData>& candidates, const std::string& saveDirectory) {
    DriverRows rows;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const THardwareData& device = candidates[i];
        TDriverUpdateData row;
        row.Index = static_cast<std::int32_t>(i);
        // ScanKind starts equal to Kind, and the problem branch below sets both to 3.
        row.Kind = device.Status == 1 ? 1 : 2;
        row.ScanKind = row.Kind;
        row.RowState = device.Status == 1 ? 0 : 1;
        row.DeviceType = device.DeviceType;
        // The title falls back from display name to driver description to hardware id. For
        // example, a device that has only a hardware id shows that id. When all three are empty, a
        // fixed placeholder title is used.
        row.Title = !device.DisplayName.empty()  ? device.DisplayName
                    : !device.DriverDes.empty()  ? device.DriverDes
                    : !device.HardwareId.empty() ? device.HardwareId
                                                 : "未知设备";
        row.DriverSize = device.DriverSize;
        row.InstalledVersion = device.Version;
        row.ServerVersion = device.ServerVersion;
        row.DownloadUrl = device.DownloadUrl;
        row.InstallType = device.InstallType;
        row.SetupCommand = device.SetupCommand;
        row.InnerSetupPath = device.InnerSetupPath;
        // Only a plain file name joins the save folder; a row without one cannot be downloaded.
        const auto packageFile = PackageFileName(device.PackageName, device.DownloadUrl);
        row.LocalPackage = packageFile ? saveDirectory + *packageFile : std::string();
        row.ClassGuid = device.ClassGuid;
        row.HardwareId = device.HardwareId;
        row.DevId = device.DevId;
        row.Device = device;
        // A problem row keeps its URL, versions and package path, but its size is set to zero.
        const bool problem = device.DownloadUrl.empty() || device.SkipReason != 0 || !packageFile;
        if (problem) {
            row.Kind = row.ScanKind = 3;
            row.RowState = 10;
            row.DriverSize = 0;
            TESSEL_TRACE("drivers", "URL为空/双显卡问题,添加到ProblemList");
        }
        TESSEL_TRACE("drivers", "添加结果: ClassGUID:["
                                    << row.ClassGuid << "] HardwareID:[" << row.HardwareId << "] DevID:[" << row.DevId
                                    << "] Size:[" << row.DriverSize << "] InstalledVersion:[" << row.InstalledVersion
                                    << "] Type:[" << row.Kind << "] URL:[" << row.DownloadUrl << "] InstallType:["
                                    << row.InstallType << "] SetupCommand:[" << row.SetupCommand << "] InnerSetupPath:["
                                    << row.InnerSetupPath << "] LocalDate:[" << device.Date << "] ServerDate:["
                                    << device.ServerDate << "]");
        if (problem) {
            rows.problems.push_back(std::move(row));
        } else {
            (row.Kind == 1 ? rows.missingCount : rows.updateCount) += 1;
            rows.offers.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace tessel::drivers
