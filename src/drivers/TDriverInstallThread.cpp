/*
 * Runs one driver row's install on its own jthread and reports through the hooks on that thread.
 * Work checks and unpacks downloaded packages and records the display adapter when needed. When
 * the install root is the real one and the right is missing, it hands the install to the driver
 * helper through the elevation prompt. Otherwise it runs TDriverInstallRun locally, with the row's
 * index bound into the phase hook. Helper runs are judged by HelperFailureWords and by the verdict
 * parsed from the helper's output.
 */
#include "drivers/TDriverInstallThread.h"

#include <system_error>

#include "base/Log.h"
#include "drivers/DriverHelperProtocol.h"
#include "drivers/DriverPackage.h"
#include "drivers/TDriverQueues.h"
#include "platform/AdminRights.h"
#include "platform/Process.h"

namespace tessel::drivers {
namespace {

constexpr std::uint8_t kDisplayDeviceType = 5;
// pkexec's own exit codes: the user dismissed the prompt, or may not do this.
constexpr int kElevationDismissed = 126;
constexpr int kElevationNotAuthorised = 127;
// Caps the helper output read into memory at 1 MiB.
constexpr std::size_t kMaxHelperOutput = std::size_t{1024} * 1024;

}  // namespace

std::optional<std::string> HelperFailureWords(const HelperRunOutcome& outcome) {
    if (!outcome.started) return "无法启动驱动安装助手";
    // Codes not listed get the unexpected-end words.
    switch (outcome.exitCode) {
        case static_cast<int>(DriverHelperExit::Done):
            return std::nullopt;
        case kElevationDismissed:
        case kElevationNotAuthorised:
        case static_cast<int>(DriverHelperExit::NoRight):
            return std::string(kNeedAdministrator);
        case static_cast<int>(DriverHelperExit::Refused):
            return "驱动安装助手拒绝了此次安装";
        default:
            return "驱动安装助手意外结束";
    }
}

HelperRunOutcome SpawnDriverHelper(const std::vector<std::string>& command) {
    HelperRunOutcome outcome;
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    auto started = platform::Spawn(command, options);
    if (!started) {
        outcome.message = started.message;
        return outcome;
    }
    outcome.started = true;
    outcome.output = started.child->ReadOutput(std::nullopt, kMaxHelperOutput).output;
    const auto status = started.child->Wait();
    // exitCode stays -1 when Wait fails or the child did not exit normally.
    if (status && status->kind == platform::ExitStatus::Kind::Exited) outcome.exitCode = status->code;
    return outcome;
}

TDriverInstallThread::TDriverInstallThread(DeviceEnumerator& devices, Clock& clock, InstallRunContext context,
                                           std::filesystem::path unpackRoot, TDriverUpdateData row,
                                           InstallThreadHooks hooks)
    : m_devices(devices),
      m_clock(clock),
      m_context(std::move(context)),
      m_unpackRoot(std::move(unpackRoot)),
      m_row(std::move(row)),
      m_hooks(std::move(hooks)) {
    // Started last in the body, after every member is set, since Work runs on the new thread and
    // reads them through this.
    m_thread = std::jthread([this](const std::stop_token& stop) { Work(stop); });
}

TDriverInstallThread::~TDriverInstallThread() {
    Join();
}

void TDriverInstallThread::Join() {
    if (!m_thread.joinable()) return;
    // The stop request reaches the run's re-check wait, so joining does not sit out the remaining
    // wait. A thread already joined is left alone.
    m_thread.request_stop();
    m_thread.join();
}

void TDriverInstallThread::Work(const std::stop_token& stop) {
    const auto index = m_row.Index;
    const auto finish = [&](int result, const std::string& why) {
        if (m_hooks.finished) m_hooks.finished(index, result, why);
    };
    std::filesystem::path workPath = m_row.LocalPackage;
    // Only install types 0 and 1 are checked for size and unpacked. Other types use LocalPackage
    // as it is.
    if (m_row.InstallType == 0 || m_row.InstallType == 1) {
        std::error_code error;
        const auto size = std::filesystem::file_size(workPath, error);
        if (error || !DownloadSizeMatches(size, m_row.DriverSize)) {
            TESSEL_WARN("drivers", "package " << m_row.LocalPackage << " is not whole");
            finish(kInstallFailed, "下载的驱动包不完整");
            return;
        }
        TESSEL_TRACE("drivers", "解压文件:" << m_row.LocalPackage << "到:" << m_unpackRoot.string());
        const auto unpacked = UnpackDriverPackage(workPath, m_unpackRoot);
        if (!unpacked.ok) {
            TESSEL_WARN("drivers", "解压失败 " << unpacked.message);
            finish(kInstallFailed, "解压失败：" + unpacked.message);
            return;
        }
        workPath = unpacked.folder;
    }
    if (m_row.Kind == 2 && m_row.DeviceType == kDisplayDeviceType && !m_row.Device.InfPath.empty() &&
        m_hooks.rememberDisplay) {
        m_hooks.rememberDisplay(m_row.Device.InstanceId);
    }
    if (IsRealRoot(m_context.install.locations.installRoot) &&
        !(m_context.install.hasAdministratorRights && m_context.install.hasAdministratorRights())) {
        // Either way the local install is not tried. A helper that cannot be used ends as a
        // failure needing the right, and a helper run reports its own verdict.
        if (!RunThroughHelper(workPath)) finish(kInstallFailed, kNeedAdministrator);
        return;
    }
    // A copy, so binding the row's index into phase leaves the member context as it was.
    auto context = m_context;
    context.phase = [this, index](std::int32_t state) {
        if (m_hooks.phase) m_hooks.phase(index, state);
    };
    TDriverInstallRun run(m_devices, m_clock, std::move(context));
    const auto outcome = run.Run(m_row.Device, workPath, stop);
    for (const auto& line : outcome.log) TESSEL_TRACE("drivers", line);
    finish(outcome.result, outcome.why);
}

bool TDriverInstallThread::RunThroughHelper(const std::filesystem::path& workPath) const {
    const auto& elevated = m_context.elevated;
    // Returns false before reporting anything, which leaves Work to report the failure.
    if (elevated.helper.empty() || !elevated.run || !(elevated.available && elevated.available())) return false;
    const auto& device = m_row.Device;
    DriverHelperRequest request;
    std::error_code error;
    // Paths are made absolute and normalised because the helper is a separate process started
    // through the elevation tool.
    request.package = std::filesystem::absolute(workPath, error).lexically_normal();
    request.instanceId = device.InstanceId;
    request.classGuid = device.ClassGuid;
    request.serverVersion = device.ServerVersion;
    request.infName = device.InfName;
    request.deviceType = device.DeviceType;
    request.backupDir = std::filesystem::absolute(m_context.backupDir, error).lexically_normal();
    request.date = m_context.date;
    request.systemName = m_context.backup.osName;

    // Only the installing phase is reported on this path.
    if (m_hooks.phase) m_hooks.phase(m_row.Index, kRowInstalling);
    TESSEL_TRACE("drivers", "installing " << device.InstanceId << " through " << elevated.helper.string());
    const auto outcome =
        elevated.run(platform::ElevatedCommand(elevated.helper.string(), DriverHelperArguments(request)));
    const auto finish = [&](int result, const std::string& why) {
        if (m_hooks.finished) m_hooks.finished(m_row.Index, result, why);
    };
    if (auto words = HelperFailureWords(outcome)) {
        TESSEL_WARN("drivers", "driver helper: " << *words << " (exit " << outcome.exitCode << ") " << outcome.message);
        finish(kInstallFailed, *words);
        return true;
    }
    // A helper that exited normally but printed no readable verdict is still a failure.
    const auto verdict = ParseDriverHelperVerdict(outcome.output);
    if (!verdict) {
        TESSEL_WARN("drivers", "driver helper gave no verdict");
        finish(kInstallFailed, "驱动安装助手没有给出安装结果");
        return true;
    }
    finish(verdict->result, verdict->why);
    return true;
}

}  // namespace tessel::drivers
