#include "drivers/TDriverInstallThread.h"

#include <system_error>

#include "base/Log.h"
#include "drivers/DriverPackage.h"
#include "drivers/TDriverQueues.h"

namespace tessel::drivers {
namespace {

constexpr std::uint8_t kDisplayDeviceType = 5;

}  // namespace

TDriverInstallThread::TDriverInstallThread(DeviceEnumerator& devices, Clock& clock, InstallRunContext context,
                                           std::filesystem::path unpackRoot, TDriverUpdateData row,
                                           InstallThreadHooks hooks)
    : m_devices(devices),
      m_clock(clock),
      m_context(std::move(context)),
      m_unpackRoot(std::move(unpackRoot)),
      m_row(std::move(row)),
      m_hooks(std::move(hooks)) {
    m_thread = std::jthread([this](const std::stop_token& stop) { Work(stop); });
}

TDriverInstallThread::~TDriverInstallThread() {
    Join();
}

void TDriverInstallThread::Join() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

void TDriverInstallThread::Work(const std::stop_token& stop) {
    const auto index = m_row.Index;
    const auto finish = [&](int result, const std::string& why) {
        if (m_hooks.finished) m_hooks.finished(index, result, why);
    };
    std::filesystem::path workPath = m_row.LocalPackage;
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
    auto context = m_context;
    context.phase = [this, index](std::int32_t state) {
        if (m_hooks.phase) m_hooks.phase(index, state);
    };
    TDriverInstallRun run(m_devices, m_clock, std::move(context));
    const auto outcome = run.Run(m_row.Device, workPath, stop);
    for (const auto& line : outcome.log) TESSEL_TRACE("drivers", line);
    finish(outcome.result, outcome.why);
}

}  // namespace tessel::drivers
