/*
 * Carries out one request that has already been checked. The device is read again, and a row is
 * built from that reading plus the offered version, INF name and type. The install and backup
 * contexts are filled from the setup and request, and TDriverInstallRun performs the run, whose
 * verdict and log are returned. Afterwards, when `giveBack` is set, either the backup folder this
 * run created or this install's backup set folder is handed over.
 */
#include "drivers/DriverHelperRun.h"

#include <system_error>

#include "drivers/DriverInstaller.h"
#include "drivers/TDriverBackup.h"
#include "drivers/TDriverInstallRun.h"

namespace tessel::drivers {

DriverHelperOutcome RunDriverHelperRequest(const DriverHelperRequest& request, DeviceEnumerator& devices, Clock& clock,
                                           const DriverHelperSetup& setup) {
    DriverHelperOutcome outcome;
    auto device = devices.GetDriverInfo(request.classGuid, request.instanceId);
    // A lookup with the class that finds nothing is retried by instance id alone, which also
    // covers a request with an empty class.
    if (!device) device = devices.GetDriverInfo("", request.instanceId);
    if (!device) {
        // The verdict keeps its defaults: result 2 (failed) and not rolled back.
        outcome.verdict.why = "找不到设备，未安装";
        return outcome;
    }
    // The device as read now, with the offer the program chose for it.
    THardwareData row = *device;
    row.ServerVersion = request.serverVersion;
    row.InfName = request.infName;
    row.DeviceType = request.deviceType;
    // The request carries no setup program, so any that the device reading supplied is dropped;
    // InstallDriverPackage refuses a row that names one.
    row.SetupCommand.clear();
    row.InnerSetupPath.clear();

    InstallRunContext context;
    context.install.locations = setup.locations;
    context.install.hasAdministratorRights = setup.hasAdministratorRights;
    context.install.stateFile = setup.stateFile;
    context.backup.locations = setup.locations;
    if (!request.systemName.empty()) context.backup.osName = request.systemName;
    context.backupDir = request.backupDir;
    context.date = request.date;

    std::error_code error;
    // Read before the run, because the run may create the folder. A failed query counts as "did
    // not exist".
    const bool backupDirExisted = std::filesystem::exists(request.backupDir, error);
    const auto setFolder = InstallBackupSetFolder(request.backupDir, request.date, request.instanceId);

    TDriverInstallRun run(devices, clock, std::move(context));
    const auto result = run.Run(row, request.package);
    outcome.verdict = {result.result, result.rolledBack, result.why};
    outcome.log = result.log;

    // If this run created the backup folder, the whole folder is handed over; otherwise only this
    // install's set folder is, and only if it exists. When neither is a directory, nothing is
    // handed over.
    if (setup.giveBack) {
        if (!backupDirExisted && std::filesystem::is_directory(request.backupDir, error)) {
            setup.giveBack(request.backupDir);
        } else if (std::filesystem::is_directory(setFolder, error)) {
            setup.giveBack(setFolder);
        }
    }
    return outcome;
}

}  // namespace tessel::drivers
