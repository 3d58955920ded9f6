/*
 * Turns each report of the service link into actions on the windows, the global state and the
 * record stores. OnHardwareRecord sorts reports by envelope status: link failures end the program
 * with a message, a driver warning is held back, and records go to OnRecord, which switches on
 * record type. The dispatcher keeps flags across reports: a detection UI lock set by registration
 * and released by the first sensor sample, a pending driver warning shown at DetectionComplete,
 * and one-time marks for the first detection and the first driver scan. ProgressStatusText and
 * HandleProgressRecord serve the progress window while it owns the reports.
 */
#include "app/RecordDispatch.h"

#include "base/ByteOrder.h"
#include "base/Log.h"

namespace tessel {
namespace {

constexpr char kProductName[] = "Tessel";

}  // namespace

std::string FailureMessage(EnvelopeStatus status) {
    std::string text;
    switch (status) {
        case EnvelopeStatus::ServiceNotStarted:
            text = "无法启动硬件检测服务，点击确定按钮退出%s。";
            break;
        case EnvelopeStatus::ServiceNotReached:
            text = "无法连接到硬件检测服务，点击确定按钮退出%s。";
            break;
        case EnvelopeStatus::DetectionTimedOut:
            text = "无法从硬件检测服务获取硬件信息，点击确定按钮退出%s。";
            break;
        default:
            return {};
    }
    // Each of the three messages holds one "%s", and other statuses return before this line, so
    // find always succeeds.
    text.replace(text.find("%s"), 2, kProductName);
    return text;
}

RecordDispatcher::RecordDispatcher(Context context) : m_context(std::move(context)) {}

void RecordDispatcher::OnHardwareRecord(const THardwareEnvelope& envelope) {
    // After SetShuttingDown, every report is dropped, link failures included.
    if (m_shuttingDown) return;
    switch (envelope.status) {
        case EnvelopeStatus::Record:
            OnRecord(envelope);
            return;
        case EnvelopeStatus::ServiceNotStarted:
        case EnvelopeStatus::ServiceNotReached:
        case EnvelopeStatus::DetectionTimedOut:
            TESSEL_TRACE("link", "link failure " << static_cast<int>(envelope.status) << "; the program ends");
            m_context.state->closeToTray = false;
            m_context.windows->ShowFailureAndClose(FailureMessage(envelope.status));
            return;
        case EnvelopeStatus::DriverNotLoaded:
            // Only remembered here; the warning is shown at DetectionComplete, after the results.
            m_driverWarningPending = true;
            return;
    }
}

void RecordDispatcher::OnRecord(const THardwareEnvelope& envelope) {
    DispatchWindows& windows = *m_context.windows;
    // An empty controller function gives null, which blocks both the progress window and the
    // rescan.
    TCoreControlThread* controller = m_context.controller ? m_context.controller() : nullptr;
    switch (static_cast<RecordType>(envelope.type)) {
        case RecordType::Registration: {
            // A little-endian int32 read at offset 8. A record of the wrong length, or one too
            // short to read, sets the lock without disabling the UI here.
            const auto readyFlag = ReadLe<std::int32_t>(envelope.Bytes(), 8);
            if (envelope.Length() == sizeof(RegistrationRecord) && readyFlag) {
                m_detectionUiLock = *readyFlag != 0;
                if (m_detectionUiLock) windows.SetUiEnabled(false);
            } else {
                m_detectionUiLock = true;
            }
            return;
        }
        case RecordType::Progress:
            // The progress window opens only with a controller, while it does not already own the
            // reports, the state is not busy and no detection lock holds.
            if (controller != nullptr && !windows.ProgressWindowOwnsRecords() && !m_context.state->busy &&
                !m_detectionUiLock) {
                windows.SetUiEnabled(false);
                windows.RunProgressWindow();
            }
            return;
        case RecordType::SensorSample:
            // The first sensor sample releases the registration lock and enables the UI before the
            // record is stored.
            if (m_detectionUiLock) {
                m_detectionUiLock = false;
                windows.SetUiEnabled(true);
            }
            m_context.stores->StoreHardwareRecord(envelope);
            return;
        case RecordType::ServiceNotBusy:
            // A rescan asked for while the service was busy is sent once it reports not busy; the
            // pending mark is cleared first.
            if (controller != nullptr && controller->RescanPending()) {
                controller->SetRescanPending(false);
                controller->RequestRescan();
            }
            return;
        case RecordType::DetectionFinished:
            DetectionComplete();
            return;
        case RecordType::Harddisks:
        case RecordType::Battery:
        case RecordType::Health: {
            m_context.stores->StoreHardwareRecord(envelope);
            const Category category = envelope.Is(RecordType::Harddisks) ? Category::Disks
                                      : envelope.Is(RecordType::Battery) ? Category::Battery
                                                                         : Category::Health;
            windows.RedrawCategory(category);
            return;
        }
        default:
            // The hardware records, the disk-health reply (handed to its waiting requester) and
            // the types the stores ignore.
            m_context.stores->StoreHardwareRecord(envelope);
            return;
    }
}

void RecordDispatcher::DetectionComplete() {
    TESSEL_TRACE("link", "detection complete" << (m_detectionDoneOnce ? " (again)" : ""));
    GlobalState& state = *m_context.state;
    DispatchWindows& windows = *m_context.windows;
    state.detectionComplete = true;
    if (m_context.lastDetectDate) m_lastDetectionDate = m_context.lastDetectDate();
    // The start's own argument decides the first driver scan, though the splash mark is cleared below.
    const bool splashStart = state.splashArgument == "-splash";
    // Only the first detection of a "-splash" start hides into the tray; clearing the argument
    // keeps later detections from hiding it again.
    if (!m_detectionDoneOnce && state.splashArgument == "-splash") {
        windows.HideAfterSplash();
        state.splashArgument.clear();
    }
    m_detectionDoneOnce = true;
    windows.ShowDetectionResults();
    // While the registration lock holds, the UI stays disabled even after the results show.
    if (!m_detectionUiLock) windows.SetUiEnabled(true);
    if (m_driverWarningPending) {
        windows.ShowInformation(kDriverWarningText);
        m_driverWarningPending = false;
    }
    windows.OpenStartPage();
    // The first driver scan starts once per dispatcher, however many detections complete.
    if (!m_driverScanStarted) {
        m_driverScanStarted = true;
        windows.StartFirstDriverScan(splashStart);
    }
}

std::optional<std::string> ProgressStatusText(int position) {
    // Every stage of 3 or below, negatives included, shows the start status.
    if (position <= 3) return kProgressStartStatus;
    switch (position) {
        case 4:
        case 5:
            return "Tessel正在检测温度传感器";
        case 7:
            return "Tessel正在检测PCI设备";
        case 8:
            return "Tessel正在检测主板";
        case 9:
            return "Tessel正在检测内存";
        case 10:
            return "Tessel正在检测显卡";
        case 11:
            return "Tessel正在检测处理器";
        case 12:
            return "Tessel正在汇总分析您的电脑配置";
        default:
            return std::nullopt;
    }
}

ProgressOutcome HandleProgressRecord(const THardwareEnvelope& envelope, ProgressView& view) {
    if (envelope.status != EnvelopeStatus::Record) return ProgressOutcome::Forward;
    if (envelope.Is(RecordType::ServiceNotBusy)) return ProgressOutcome::Closed;
    if (!envelope.Is(RecordType::Progress)) return ProgressOutcome::Forward;
    // A record that cannot be decoded still counts as Updated, with the view unchanged.
    const auto progress = DecodeRecord<ProgressRecord>(envelope.Bytes());
    if (!progress) return ProgressOutcome::Updated;
    view.position = progress->stage;
    view.maximum = progress->maximum;
    // Stage 7 sets the PCI text; stage 6, or any stage past 12, keeps the previous status line.
    if (auto text = ProgressStatusText(view.position)) view.status = std::move(*text);
    return ProgressOutcome::Updated;
}

}  // namespace tessel
