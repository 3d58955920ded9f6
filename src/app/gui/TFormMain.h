#pragma once
#include <atomic>
#include <thread>
// The main window: borderless 800 × 570, with the banner, the page tabs, the tray icon and the
// menus. It carries out what the program session decides (the records' windows, the sensor
// reports, the shutdown of its pages) and what the cross-process commands ask; the subsystems
// themselves belong to the session.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "app/MainWindowCommands.h"
#include "app/ProgramSession.h"
#include "app/SecuritySuite.h"
#include "app/StartupArguments.h"
#include "phone/PhoneSession.h"

namespace tessel::drivers {
class TDriverNotices;
class TDrvUpdateFrame;
}  // namespace tessel::drivers

class QBoxLayout;
class QMenu;
class QSystemTrayIcon;

namespace tessel {

class PageHost;
class TFramePerformance;
class TFramePowerSave;
class TFrameTemperature;
class TPopupNotifier;
class TFrameHardware;
class TFrmOption;
class TFrmProgress;
class TFrmTray;
class TFrame_Opti;
class TFrameComputerBuy;
class TViewScore;
class OptimizerParts;
class TLogPanel;
class TQuillonForm;
class UpdateStatusLine;

class TFormMain : public QWidget, private SessionWindows, private MainWindowActions {
    Q_OBJECT
public:
    TFormMain(ProgramSession& session, std::optional<StartPage> startPage, QWidget* parent = nullptr);
    ~TFormMain() override;

    /// Starts the first hardware detection.
    void StartDetection() { m_session.StartDetection(); }
    ProgramSession& Session() const { return m_session; }
    const HardwareStores& Stores() const { return m_session.Stores(); }
    TFrameHardware* HardwarePage() const { return m_page; }

    /// The page to open once detection completes (from "/page=" or a second instance).
    std::optional<StartPage> StartPageRequest() const { return m_commands.StartPageRequest(); }
    platform::WindowHandle Handle() const { return m_session.MainWindow(); }

    /// Shows the window normally and brings it to the front.
    void RestoreWindow() override;

    /// The session ends (the desktop is logging out): the service link stops, the settings are
    /// written now and not again at exit, and the window no longer hides in the tray.
    void EndSession();

    PageHost& Pages() const { return *m_pages; }
    /// The shared monitor block; null when it could not be mapped.
    TGlobalData* SharedBlock() const { return m_session.SharedBlock(); }
    MainWindowSettings& Settings() { return m_session.WindowSettings(); }
    PowerSaveLink& PowerSaving() const { return *m_session.PowerSaving(); }
    TPopupNotifier& Popups() const { return *m_popups; }
    /// The steps of the shutdown in the order they ran.
    const std::vector<std::string>& ShutdownSteps() const { return m_session.ShutdownSteps(); }
    /// What the last memory optimisation reported.
    const std::string& LastMemoryOptimization() const { return m_lastMemoryOptimization; }
    /// Opens "设置" on `tab` without blocking (or raises the one already open); `closed` runs when
    /// it has closed, with true after OK (whose values then have been applied).
    void OpenOptions(OptionTab tab, std::function<void(bool accepted)> closed = {});
    /// The options dialog while it is open.
    TFrmOption* OptionsDialog() const { return m_options; }
    /// The status line with the update check.
    UpdateStatusLine& UpdateLine() const { return *m_updateLine; }
    /// The monitor menu, the floating monitor and the taskbar display.
    TFrmTray& MonitorDisplays() const { return *m_displays; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QBoxLayout* BuildChrome();
    void CreatePopups();
    void CreatePages(QBoxLayout* tabs);
    void CreateMenus();
    void CreateMonitorDisplays();
    TFramePowerSave* MakePowerPage();
    // "无线共享": the hotspot window over the main window; `closed` runs once it has closed.
    void OpenWifiForm(std::function<void()> closed);
    // The promotion pop-up: made hidden at the start, shown when the offer runs.
    void CreatePromotion();
    // "微博分享": the hardware page's picture, uploaded to the forum.
    void ShareCapture();
    // "高级工具" and the security suite's answers.
    SecuritySuite Suite();
    void OpenAdvancedTools();
    void HandleSuiteOutcome(SuiteOutcome outcome);
    void ShowPromotion();
    void InstallFromPromotion(bool autoStart);
    // A log panel of the tips data file on `page`, filled with its section whenever it is selected.
    TLogPanel* AddLogPanel(QWidget* page, MainPage which, const QRect& geometry, const std::string& section);
    void CreateDriverNotices();
    TFrameTemperature* MakeTemperaturePage();
    TFramePerformance* MakePerformancePage();
    // The phone workers' facilities: the debug bridge, the phone benchmark builds and their hashes.
    PhoneContext MakePhoneContext();
    // "手机VS电脑": the comparison form over the main window.
    void OpenComparison();
    void OpenUsbDebuggingHelp();
    TFrame_Opti* MakeOptimizerPage();
    drivers::TDrvUpdateFrame* MakeDriverPage();
    /// Brings the driver page ("驱动管理") to the front.
    void OpenDriverPage();
    /// After a driver scan: when the display adapter updated in the last run looks broken and its
    /// old driver was saved, offers to put it back.
    void OfferDisplayRecovery();
    /// "%d.%d|64|maker|model": the machine as the driver failure report names it.
    std::string DriverStatisticsText() const;
    /// Asks the system to restart on a worker; a refusal is said in a message.
    void RestartComputerLater();
    TFrameComputerBuy* MakeComputerBuyPage();
    /// "生成电脑配置图": the hardware page's report of type 5, whose ranking page shows the picture.
    void MakeConfigurationPicture();
    // At close, after items that need a restart were optimised: asks whether to restart now. True
    // when the question is open (the window closes once it is answered).
    bool AskRebootBeforeClose();
    void ShutDown();
    // Before a step of the session's shutdown: the pages built on that subsystem go first.
    void TearDownBefore(std::string_view step);
    void Rescan();
    // The close button: into the notification area when so configured and there is one.
    void CloseOrHide();
    // Closes the window, close-to-tray or not, runs the shutdown and ends the application, even
    // from the notification area.
    void CloseForGood();

    // SessionWindows
    void ShowFailureAndClose(const std::string& message) override;
    void SetUiEnabled(bool enabled) override;
    bool ProgressWindowOwnsRecords() const override;
    void RunProgressWindow() override;
    void ShowInformation(const std::string& text) override;
    void HideAfterSplash() override;
    void ShowDetectionResults() override;
    void OpenStartPage() override;
    void StartFirstDriverScan(bool splashStart) override;
    void RedrawCategory(Category category) override;
    void HandleProgressRecord(const THardwareEnvelope& envelope) override;
    void OnSensorReport(const SensorReport& report) override;

    // MainWindowActions
    void RaiseWindow() override;
    bool SelectPage(MainPage page) override;
    void ExitProgram() override;
    void RunMemoryOptimization() override;
    bool RequestAwayMode() override;
    void PowerSavingStopped() override;
    void OpenUrl(const std::string& address) override;
    void ToggleTaskbarDisplay() override;
    void ToggleMonitor() override;
    void ToggleMonitorTopmost() override;
    void OpenOptionsDialog() override;

    ProgramSession& m_session;
    MainWindowCommands m_commands;
    QPoint m_dragOffset;
    TFrameHardware* m_page = nullptr;
    QMenu* m_mainMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_exiting = false;
    bool m_shutDown = false;
    TFrmProgress* m_progress = nullptr;
    PageHost* m_pages = nullptr;
    std::string m_lastMemoryOptimization;
    std::unique_ptr<TPopupNotifier> m_popups;
    TFramePowerSave* m_powerPage = nullptr;
    // The hotspot window while it is open: it goes before the helper it works with.
    QPointer<QDialog> m_wifiForm;
    TQuillonForm* m_quillon = nullptr;
    std::unique_ptr<platform::RegistryStore> m_suiteRegistry;
    TLogPanel* m_temperatureLog = nullptr;
    TLogPanel* m_powerLog = nullptr;
    TFrameTemperature* m_temperaturePage = nullptr;
    TFrmOption* m_options = nullptr;
    TFramePerformance* m_performancePage = nullptr;
    TFrmTray* m_displays = nullptr;
    // The optimizer's model outlives its page: the page (and its worker) is deleted first.
    std::unique_ptr<OptimizerParts> m_optimizer;
    /// The hardware page's score reporter, made at the first configuration picture.
    std::unique_ptr<TViewScore> m_pictureReporter;
    TFrame_Opti* m_optiPage = nullptr;
    bool m_rebootAsked = false;
    UpdateStatusLine* m_updateLine = nullptr;
    drivers::TDriverNotices* m_driverNotices = nullptr;
    drivers::TDrvUpdateFrame* m_driverPage = nullptr;
    std::atomic<bool> m_driverRestoring{false};
    std::string m_displayToCheck;
    // Asks the system to restart; joined when the window goes.
    std::jthread m_restart;
};

}  // namespace tessel
