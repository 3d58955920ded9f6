#pragma once
// The install thread of one driver row: unpacks the downloaded package, backs up the current
// driver, installs, checks the device again and rolls back when it ended up worse. Only one runs
// at a time (the queues see to that). Into the real root without the right, the install is
// handed to the driver helper through the elevation prompt and its verdict reported the same way.
// It tells its owner on its own thread; the page turns that into messages for its GUI thread.
// Destroying it stops the re-check wait and joins.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "drivers/DeviceEnumerator.h"
#include "drivers/DriverRows.h"
#include "drivers/TDriverInstallRun.h"

namespace tessel::drivers {

struct InstallThreadHooks {
    /// The row's state changed ("正在备份", "正在安装").
    std::function<void(std::int32_t index, std::int32_t state)> phase;
    /// The verdict: 0 installed, 1 restart needed, 2 failed, with the words about it.
    std::function<void(std::int32_t index, int result, const std::string& why)> finished;
    /// The display adapter's driver is about to be replaced: its instance id is kept so that the
    /// next start can offer to put the old driver back if the screen no longer works.
    std::function<void(const std::string& instanceId)> rememberDisplay;
};

/// The words for a helper run that gave no verdict of its own: pkexec's 126 (dismissed) and 127
/// (not authorised) and the helper's refusals. Nothing when the run ended normally.
std::optional<std::string> HelperFailureWords(const HelperRunOutcome& outcome);

/// The real runner: starts `command` with its standard output captured, reads it and waits.
HelperRunOutcome SpawnDriverHelper(const std::vector<std::string>& command);

class TDriverInstallThread {
public:
    /// `unpackRoot` is the private folder packages are unpacked into.
    TDriverInstallThread(DeviceEnumerator& devices, Clock& clock, InstallRunContext context,
                         std::filesystem::path unpackRoot, TDriverUpdateData row, InstallThreadHooks hooks);
    ~TDriverInstallThread();
    TDriverInstallThread(const TDriverInstallThread&) = delete;
    TDriverInstallThread& operator=(const TDriverInstallThread&) = delete;

    void Join();

private:
    void Work(const std::stop_token& stop);
    /// The install through the helper; false when it cannot be used (then the right is missing).
    bool RunThroughHelper(const std::filesystem::path& workPath) const;

    DeviceEnumerator& m_devices;
    Clock& m_clock;
    InstallRunContext m_context;
    std::filesystem::path m_unpackRoot;
    TDriverUpdateData m_row;
    InstallThreadHooks m_hooks;
    std::jthread m_thread;
};

}  // namespace tessel::drivers
