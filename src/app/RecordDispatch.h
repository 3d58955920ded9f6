#pragma once
// What the program does with every report of the service link: the failures that end the
// program, registration and progress, the hand-over to the record stores, and the steps that
// follow a completed detection. The program session owns the dispatcher and hands it the reports
// of the main window and those the progress window passes back; the windows implement
// DispatchWindows. Everything here runs on the GUI thread.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/GlobalState.h"
#include "hardware/CategoryRenderers.h"
#include "service/HardwareEnvelope.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"

namespace tessel {

/// What the dispatcher asks of the windows.
class DispatchWindows {
public:
    virtual ~DispatchWindows() = default;
    /// Shows `message` (information) and closes the main window for good, close-to-tray or not.
    virtual void ShowFailureAndClose(const std::string& message) = 0;
    virtual void SetUiEnabled(bool enabled) = 0;
    /// True while the progress window receives the reports.
    virtual bool ProgressWindowOwnsRecords() const = 0;
    /// Makes the progress window the reports' owner at once, resets it and shows it modally; when it
    /// closes the reports go back to the main window and the UI is unlocked. The modal loop may
    /// start after this call returns (it must not run inside the handler of a report).
    virtual void RunProgressWindow() = 0;
    virtual void ShowInformation(const std::string& text) = 0;
    /// After a detection of a "-splash" start: hides the main window in the tray and makes it opaque.
    virtual void HideAfterSplash() = 0;
    /// The pages show the results of the detection.
    virtual void ShowDetectionResults() = 0;
    /// Opens the start page asked for on the command line or by a second instance.
    virtual void OpenStartPage() = 0;
    /// After the first detection of a run: the first driver scan (or, for "-splash" starts, the
    /// strip's invitation to one).
    virtual void StartFirstDriverScan(bool /*splashStart*/) {}
    /// A disk, battery or health record arrived: the page redraws that category when it shows it.
    virtual void RedrawCategory(Category category) = 0;
};

/// The messages of the failure statuses ("%s" is the product name).
std::string FailureMessage(EnvelopeStatus status);
inline constexpr char kDriverWarningText[] =
    "Tessel硬件检测驱动没有正常加载，建议退出后重新运行。\r提示：如果您正在使用Orvex安全卫士或者Orvex杀毒进行查杀，"
    "请在查杀完毕后再次运行Tessel！";
inline constexpr char kProgressStartStatus[] = "Tessel正在检测您的硬件信息";
inline constexpr char kProgressDescription[] = "整个检测过程需要30秒钟左右，请耐心等待...";

class RecordDispatcher {
public:
    struct Context {
        GlobalState* state = nullptr;
        HardwareStores* stores = nullptr;
        DispatchWindows* windows = nullptr;
        /// The link controller; null while there is none.
        std::function<TCoreControlThread*()> controller;
        /// "General"/"LastDetectDate" of the settings.
        std::function<std::chrono::year_month_day()> lastDetectDate;
    };

    explicit RecordDispatcher(Context context);

    /// The main window's handler of one report.
    void OnHardwareRecord(const THardwareEnvelope& envelope);
    /// The windows that carry out what a report means (the session's current windows).
    void SetWindows(DispatchWindows* windows) { m_context.windows = windows; }
    /// From now on reports are ignored (the main window is closing).
    void SetShuttingDown() { m_shuttingDown = true; }

    bool DetectionUiLock() const { return m_detectionUiLock; }
    bool DriverWarningPending() const { return m_driverWarningPending; }
    bool DetectionDoneOnce() const { return m_detectionDoneOnce; }
    std::chrono::year_month_day LastDetectionDate() const { return m_lastDetectionDate; }

private:
    void OnRecord(const THardwareEnvelope& envelope);
    void DetectionComplete();

    Context m_context;
    bool m_shuttingDown = false;
    bool m_detectionUiLock = false;
    bool m_driverWarningPending = false;
    bool m_driverScanStarted = false;
    bool m_detectionDoneOnce = false;
    std::chrono::year_month_day m_lastDetectionDate{};
};

/// The progress window while it owns the reports.
struct ProgressView {
    static constexpr int kStages = 13;
    int position = 0;
    int maximum = kStages;
    std::string status = kProgressStartStatus;
    std::string description = kProgressDescription;
};

enum class ProgressOutcome {
    Updated,  // a progress record moved the bar
    Closed,   // the service is no longer busy: the reports go back to the main window
    Forward,  // for the main window's handler
};

/// The status line for a stage; nothing where the line stays as it is (stage 6, beyond 12).
std::optional<std::string> ProgressStatusText(int position);

/// The progress window's handler of one report. A progress record too short for its two numbers
/// changes nothing.
ProgressOutcome HandleProgressRecord(const THardwareEnvelope& envelope, ProgressView& view);

}  // namespace tessel
