#pragma once
// The hardware page: the category list, the detail list of the chosen category with its heading
// and current temperature, the feature checks, the date of the last detection with the rescan
// button, the vendor-logo strip and the live status gauges (redrawn on every sensor sample).
#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include <QWidget>

#include "hardware/CategoryRenderers.h"
#include "hardware/HardwarePageModel.h"
#include "hardware/TPowerEstimate.h"
#include "hardware/VendorLibraries.h"
#include "hardware/gui/TDiskSmartForm.h"
#include "hardware/gui/TFrmConfirmReport.h"
#include "platform/MessageLoop.h"
#include "ui/TLogPanel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessel {

/// What the driver-scan strip says.
enum class DriverStripState {
    Scanning,       ///< a driver scan runs
    Found,          ///< devices need a driver installed or updated
    NetworkFailed,  ///< the driver service could not be reached
    AllFine,        ///< nothing needs installing
    Invitation      ///< no scan yet ("-splash" starts)
};

class TFrameHardware : public QWidget {
    Q_OBJECT
public:
    struct Context {
        HardwareStores* stores = nullptr;
        platform::MessageLoop* loop = nullptr;
        std::filesystem::path programFolder;
        /// A web search for a clicked summary value.
        std::function<void(const std::string& text)> search;
        /// Opens a vendor's web address.
        std::function<void(const std::string& address)> openUrl;
        /// What the page reads from the system itself; empty: this machine's.
        std::function<LocalHardwareFacts()> localFacts;
        /// The program's version, the time and the web site for the report's header.
        std::function<ReportHeaderFacts()> reportHeader;
        /// "生成电脑配置图": the score service makes the picture from the main parts and scores and
        /// shows it on its ranking page. Empty: the choice is not offered.
        std::function<void()> makeConfigurationPicture;
        /// Asks where to save a document: `suggested` file name, the file dialog's title and
        /// filter; `chosen` gets the path, or is not called when the user cancels. Empty: a file
        /// dialog in the desktop folder.
        std::function<void(const std::string& suggested, const std::string& title, const std::string& filter,
                           std::function<void(const std::string& path)> chosen)>
            chooseSaveFile;
        /// Asks the question after a document was saved; `yes` runs when the user wants to see it.
        /// Empty: a message box.
        std::function<void(const std::string& question, std::function<void()> yes)> ask;
        /// Opens a saved document with its program.
        std::function<void(const std::filesystem::path& file)> openDocument;
        /// A modal step starts (true) or ends: the pop-ups hide while a dialog is open.
        std::function<void(bool open)> modal;
        /// "保存截屏": the main window's capture.
        std::function<void()> captureMainWindow;
        /// The disk health window's worker (null once stopped), where it keeps acknowledged
        /// warnings, and the forum site its guide link points into.
        std::function<TSmartInfoHelper*()> smartHelper;
        SmartAcknowledgements* smartAcknowledgements = nullptr;
        std::string forumSite;
        /// Whether this machine can share a connection through a hotspot: a portable machine
        /// with an adapter that can host one. Asked at start and at every category shown.
        std::function<bool()> wifiAvailable;
        /// "无线共享": shows the hotspot window; `closed` runs once it has closed.
        std::function<void(std::function<void()> closed)> openWifi;
        /// Sends a usage event ("p_wifi").
        std::function<void(const std::string& event)> usagePing;
        /// "磁盘检测": opens the benchmark page's disk-check tab. Empty: the button stays disabled.
        std::function<void()> openDiskCheck;
        /// The tips data file's lines of `section` ("PowerCaculator", "Health"), handed to `shown`
        /// on this thread when there are any; empty: no advice panel.
        std::function<void(const std::string& section, std::function<void(std::vector<LogPanelLine> lines)> shown)>
            loadAdvice;
        /// "微博分享" (the summary only): shares a picture of the page; empty: no share button.
        std::function<void()> share;
        /// "手机评测": opens the benchmark page's phone tab. Empty: the button stays disabled.
        std::function<void()> openPhoneBench;
        /// "手机VS电脑": opens the phone-versus-computer comparison. Empty: the button stays disabled.
        std::function<void()> openComparison;
        /// The driver-scan strip's link was clicked while the strip said `state`.
        std::function<void(DriverStripState state)> driverStripLink;
    };

    explicit TFrameHardware(Context context, QWidget* parent = nullptr);
    ~TFrameHardware() override;

    /// Receives the refresh message after every sensor sample.
    platform::WindowHandle Handle() const { return m_handle; }

    /// The detection is complete: the list is rebuilt for what was found, the summary shown.
    void ShowDetectionResults(std::chrono::year_month_day lastDetection);
    /// Back to the placeholders while a new detection runs.
    void ShowPlaceholders();
    /// Redraws the current category (a disk, battery or health record arrived while it is shown).
    void RedrawCategory(Category category);
    Category CurrentCategory() const { return m_current; }
    /// The driver-scan strip; `count` is the number of devices found (state Found).
    void ShowDriverStrip(DriverStripState state, int count = 0);
    DriverStripState DriverStrip() const { return m_driverStrip; }
    /// `g_SensorStatusText`: the tray tooltip reads it.
    const std::string& SensorStatusText() const { return m_statusText; }

    /// "生成报告": the dialog of the three documents.
    void OpenReportDialog();
    /// The documents, written in code page 936; false when the file could not be written.
    bool WriteDetailReport(const std::filesystem::path& file) const;
    bool WritePurchaseList(const std::filesystem::path& file) const;
    /// "复制信息": the shown category onto the clipboard.
    void CopyCategory();
    /// "查看健康状况" of the disk category: the disk health window, modal.
    TDiskSmartForm* OpenDiskHealth();
    /// "无线共享": the hotspot window, modal.
    void OpenWifi();
    /// Enables "无线共享" when the machine can share a connection through a hotspot.
    void UpdateWifiButton();

signals:
    void RescanRequested();

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void ShowCurrentCategory();
    void ShowRows(const CategoryView& view);
    void ShowLogos(const CategoryView& view);
    void RefreshStatus();
    void OnItemClicked(QTreeWidgetItem* item, int column);
    void SaveChosenDocument(ReportChoice choice);
    // The system's own facts (the network adapters' state), read when a view needs them.
    LocalHardwareFacts LocalFacts() const;
    void ShowAdvice();
    // The question (or, without `yes`, the warning) after a document was saved.
    void Ask(const std::string& question, std::function<void()> yes);
    QWidget* CreatePowerPanel();
    /// Shows the power estimate's state: the lists, their watts, the total and the headline.
    void ShowPowerEstimate();

    Context m_context;
    platform::WindowHandle m_handle = 0;
    VendorLibraries m_vendors;
    Category m_current = Category::Summary;
    bool m_detected = false;
    std::chrono::year_month_day m_lastDetection{};
    std::string m_statusText;

    QListWidget* m_categories = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_headingTemperature = nullptr;
    QTreeWidget* m_rows = nullptr;
    std::array<QLabel*, 5> m_features{};
    QLabel* m_dateLine = nullptr;
    QPushButton* m_rescan = nullptr;
    DriverStripState m_driverStrip = DriverStripState::Invitation;
    QLabel* m_driverPicture = nullptr;
    QLabel* m_driverText = nullptr;
    QPushButton* m_driverLink = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_capture = nullptr;
    QPushButton* m_diskHealth = nullptr;
    QPushButton* m_share = nullptr;
    // The advice of the power estimate and the health view, from the tips data file.
    TLogPanel* m_advice = nullptr;
    std::array<QPushButton*, 4> m_tools{};
    struct LogoWidgets {
        QLabel* picture = nullptr;
        QLabel* caption = nullptr;
        std::string address;
    };
    std::array<LogoWidgets, 4> m_logos{};
    LogoWidgets m_machine;  // slot 0: the machine's maker, on the summary and the health view
    struct GaugeWidgets {
        QLabel* caption = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* value = nullptr;
        QLabel* failure = nullptr;
    };
    std::array<GaugeWidgets, 5> m_gauges{};

    // The power estimate ("功耗估算"), shown instead of the detail list.
    TPowerCaculator m_powerTable;
    std::unique_ptr<TPowerEstimate> m_estimate;
    QWidget* m_powerPanel = nullptr;
    struct PowerRowWidgets {
        QLabel* caption = nullptr;
        QComboBox* vendors = nullptr;
        QComboBox* models = nullptr;
        QLabel* watts = nullptr;
    };
    std::array<PowerRowWidgets, kPowerRowCount> m_powerRows{};
    QLabel* m_powerHeadline = nullptr;
    QLabel* m_powerLine = nullptr;
    QLabel* m_powerTotal = nullptr;
};

}  // namespace tessel
