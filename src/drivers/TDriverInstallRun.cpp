/*
 * Carries out one driver install and judges it. Run backs up the device as it is now, installs the
 * package, re-reads the device through Check until it passes or the time limit ends, and compares
 * before and after with Worse. When the install failed after changing something, or the device is
 * worse, Run restores the saved entry, deletes the files the install created, purges the packages
 * it added and writes the state file back.
 */
#include "drivers/TDriverInstallRun.h"

#include <system_error>

#include "base/Log.h"
#include "drivers/DebianPackages.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/DriverVersions.h"
#include "drivers/TDriverQueues.h"
#include "platform/AtomicFile.h"

namespace tessel::drivers {
namespace {

constexpr int kProblemRestartNeeded = 14;

// Why the device is worse after the install than before it, if it is.
std::optional<std::string> Worse(const THardwareData& before, const std::optional<THardwareData>& after,
                                 const THardwareData& row) {
    // The checks run in order and the first reason found is the one given. A device that still
    // needs a restart is not judged, and an old version only counts when a driver was loaded
    // before and the unchanged version is not the server's.
    if (!after) return "安装后找不到设备";
    if (after->RestartRequired) return std::nullopt;  // the change is not in effect yet
    if (after->Problem != 0 && before.Problem == 0) {
        return "安装后设备出现问题（问题代码" + std::to_string(after->Problem) + "）";
    }
    if (after->Extra2.empty()) return "安装后设备没有加载驱动";
    if (!before.Extra2.empty() && after->Version == before.Version &&
        CompareVersions(after->Version, row.ServerVersion) != 0) {
        return "安装后仍在使用旧版本驱动" + before.Version;
    }
    return std::nullopt;
}

}  // namespace

int TDriverInstallRun::Check(const THardwareData& row, std::optional<THardwareData>& after,
                             std::vector<std::string>& log) {
    after = m_devices.GetDriverInfo(row.ClassGuid, row.InstanceId);
    // A second lookup without the class GUID is tried when the first finds nothing.
    if (!after) after = m_devices.GetDriverInfo("", row.InstanceId);
    if (!after) {
        log.push_back("设备" + row.DriverDes + "安装完毕，获取设备状态失败");
        return kInstallFailed;
    }
    if (after->RestartRequired) {
        log.push_back("设备" + row.DriverDes + "安装完毕，需要重新启动");
        return kInstalledRestart;
    }
    const int problem = after->Problem;
    int verdict = kInstalled;
    if (problem != 0) {
        // A problem code equal to the row's old one, unless it is kProblemRestartNeeded, means
        // nothing changed and fails; any other code is taken as needing a restart. With no
        // problem, a row that had none fails when its version differs from the server's, while a
        // row whose problem is gone passes.
        verdict = (problem == row.Problem && problem != kProblemRestartNeeded) ? kInstallFailed : kInstalledRestart;
    } else if (row.Problem == 0 && CompareVersions(after->Version, row.ServerVersion) != 0) {
        verdict = kInstallFailed;
    }
    // Indexed by the verdict, which is 0, 1 or 2.
    static const char* const kEndings[] = {" 安装结果：成功", " 安装结果：需要重新启动", " 安装结果：失败"};
    log.push_back("设备" + row.DriverDes + "安装完毕，本地版本" + after->Version + " 服务器版本" + row.ServerVersion +
                  " 安装前问题代码:" + std::to_string(row.Problem) + " 安装后问题代码:" + std::to_string(problem) +
                  kEndings[verdict]);
    return verdict;
}

InstallRunResult TDriverInstallRun::Run(const THardwareData& row, const std::filesystem::path& workPath,
                                        const std::stop_token& stop) {
    InstallRunResult run;
    auto before = m_devices.GetDriverInfo(row.ClassGuid, row.InstanceId).value_or(row);
    // A fresh reading has the enumerator's values only; the record's type names the saved entry.
    before.DeviceType = row.DeviceType;

    // Every install is preceded by a backup of what the device has now.
    const auto setFolder = InstallBackupSetFolder(m_context.backupDir, m_context.date, row.InstanceId);
    if (m_context.phase) m_context.phase(kRowBackingUp);
    TDriverBackup backup(before, setFolder, m_context.backup);
    const auto saved = backup.Backup();
    run.backupFolder = saved.deviceFolder;
    // Without a written backup nothing is installed, and the result stays the default failure.
    if (!saved.written) {
        run.why = "安装前备份失败，未安装";
        return run;
    }
    std::optional<std::string> stateBefore;
    // The state file is read before the install so a rollback can write it back.
    if (m_context.install.stateFile) stateBefore = platform::ReadWholeFile(*m_context.install.stateFile);

    if (m_context.phase) m_context.phase(kRowInstalling);
    const auto installed = InstallDriverPackage(row, workPath, m_context.install);
    if (installed.code != kInstalled && installed.code != kInstalledRestart) {
        run.why = installed.message;
        if (!installed.changedSomething) return run;
    } else {
        // Re-read the device until it is good or the time is up.
        const auto start = m_clock.Now();
        int verdict = Check(row, run.after, run.log);
        // With exact waits the checks come at 0, 5, 10 and so on up to 30 seconds, seven at most.
        // A stop during a wait ends the loop with the last verdict.
        while (verdict == kInstallFailed && m_clock.Now() - start < kRecheckLimit) {
            if (!m_clock.WaitFor(kRecheckPause, stop)) break;
            verdict = Check(row, run.after, run.log);
        }
        // An install that asked for a restart reports a restart when the checks passed, and
        // failure when they did not.
        run.result = installed.code == kInstalledRestart
                         ? (verdict == kInstallFailed ? kInstallFailed : kInstalledRestart)
                         : verdict;
        const auto worse = Worse(before, run.after, row);
        if (!worse) {
            // No rollback here, even when the result is failure, because the device is no worse
            // than before.
            run.why = run.result == kInstallFailed ? "安装后设备状态没有改善" : installed.message;
            return run;
        }
        run.result = kInstallFailed;
        run.why = *worse;
    }

    // Roll back: the saved driver goes back, files the install added go away.
    std::string restored;
    bool ok = true;
    if (const auto set = ReadBackupSet(setFolder)) {
        for (const auto& entry : set->Entries) {
            // Only the entry saved for this device is restored. The values ok and restored keep
            // the outcome of the last entry matched.
            if (entry.Folder != saved.deviceFolder) continue;
            const auto outcome = RestoreBackupEntry(entry, m_context.install.locations);
            ok = outcome.ok;
            restored = outcome.message;
        }
    }
    std::error_code error;
    for (const auto& file : installed.createdFiles) std::filesystem::remove(file, error);
    // A package the root did not have before goes again.
    const DebianPackages packages(m_context.install.locations.installRoot);
    for (const auto& name : installed.newPackages) {
        const auto purged = packages.Purge(name);
        if (!purged.ok) {
            ok = false;
            restored = "无法移除 " + name + "：" + purged.message;
        }
    }
    if (m_context.install.stateFile) {
        const auto stateText = stateBefore;
        platform::UpdateFileLocked(*m_context.install.stateFile, [&](const std::optional<std::string>&) {
            // The earlier text is written back, or an empty file when there was none to read.
            return std::optional<std::string>(stateText.value_or(std::string()));
        });
    }
    run.rolledBack = true;
    run.why += ok ? "，已自动恢复安装前的驱动" : "，自动恢复失败：" + restored;
    TESSEL_WARN("drivers", "install of " << row.InstanceId << " rolled back: " << restored);
    run.after = m_devices.GetDriverInfo(row.ClassGuid, row.InstanceId);
    return run;
}

}  // namespace tessel::drivers
