#pragma once
// One install of a driver row from start to verdict, the work of the install thread without its
// messages: back up the current driver, install the package, read the device again until it is
// good or about 30 seconds have passed (a check every 5 seconds), and when the device ended up
// worse than before — a problem code where there was none, no driver bound, or the old version
// still loaded — put the backup back by itself and say why.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "drivers/DeviceEnumerator.h"
#include "drivers/DriverInstaller.h"
#include "drivers/TDriverBackup.h"

namespace tessel::drivers {

inline constexpr std::chrono::milliseconds kRecheckPause{5000};
inline constexpr std::chrono::milliseconds kRecheckLimit{30000};

/// What a helper started through the elevation tool gave back.
struct HelperRunOutcome {
    bool started = false;
    int exitCode = -1;    ///< -1 when it ended by a signal
    std::string output;   ///< its standard output
    std::string message;  ///< why it could not be started
};

/// Runs a command (the elevation tool, the helper and its arguments) and waits for its end; on the
/// install's worker, never the GUI thread, since the password prompt may stay open a long time.
using HelperRunner = std::function<HelperRunOutcome(const std::vector<std::string>& command)>;

/// Installs into the real root without the right go through the driver helper, started with the
/// system's elevation prompt.
struct ElevatedInstall {
    std::filesystem::path helper;     ///< empty: there is none
    std::function<bool()> available;  ///< whether the elevation tool is there
    HelperRunner run;
};

struct InstallRunContext {
    InstallContext install;
    ElevatedInstall elevated;
    BackupContext backup;
    std::filesystem::path backupDir;
    std::string date;  ///< "yyyymmdd" of today
    /// Told the row's state as the run moves on: backing up, then installing (on the run's thread).
    std::function<void(std::int32_t state)> phase;
};

struct InstallRunResult {
    int result = kInstallFailed;  ///< 0 installed, 1 restart needed, 2 failed
    bool rolledBack = false;
    std::string why;               ///< the words the row shows about what happened
    std::vector<std::string> log;  ///< the check lines, in order
    std::filesystem::path backupFolder;
    std::optional<THardwareData> after;
};

class TDriverInstallRun {
public:
    TDriverInstallRun(DeviceEnumerator& devices, Clock& clock, InstallRunContext context)
        : m_devices(devices), m_clock(clock), m_context(std::move(context)) {}

    InstallRunResult Run(const THardwareData& row, const std::filesystem::path& workPath,
                         const std::stop_token& stop = {});

private:
    /// One device check: 0 installed, 1 restart, 2 failed (and the device as read).
    int Check(const THardwareData& row, std::optional<THardwareData>& after, std::vector<std::string>& log);

    DeviceEnumerator& m_devices;
    Clock& m_clock;
    InstallRunContext m_context;
};

}  // namespace tessel::drivers
