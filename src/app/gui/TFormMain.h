#pragma once
// The main window: borderless 800 × 570, found by a second instance through its caption, which
// hands it the restore and page messages. Its pages arrive with their subsystems; until then it
// shows the start-up hardware report.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "app/GlobalState.h"
#include "app/RecordDispatch.h"
#include "app/StartupArguments.h"
#include "hardware/HardwarePageModel.h"
#include "monitor/TGlobalData.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"
#include "settings/SettingsStore.h"

class QMenu;
class QStackedWidget;
class QSystemTrayIcon;

namespace tessel {

class PageHost;
class PowerSaveLink;
class TFramePerformance;
class TFramePowerSave;
class TFrameTemperature;
class TPopupNotifier;
class TSensorThread;
class TFrameHardware;
class TFrmProgress;

/// The page tabs in their order on the window.
enum class MainPage {
    Hardware = 0,
    Temperature,
    Performance,
    PowerSave,
    ComputerBuy,
    Optimizer,
    Drivers,
    Repair,
};

/// The settings the main window keeps for the run and writes at exit (or at the session end).
struct MainWindowSettings {
    bool showBand = false;
    bool showMonitor = true;
};

/// What the main window needs to run the hardware detection.
struct ServiceLinkSetup {
    GlobalState* state = nullptr;
    SettingsContext settings;
    std::filesystem::path programFolder;
    /// The OS profile's major version (smart cooling needs 6).
    int osMajorVersion = 6;
};

class TFormMain : public QWidget, private DispatchWindows {
    Q_OBJECT
public:
    TFormMain(platform::WindowDirectory& directory, std::optional<StartPage> startPage, ServiceLinkSetup link,
              QWidget* parent = nullptr);
    ~TFormMain() override;

    /// Starts the first hardware detection (the controller was created suspended).
    void StartDetection();
    const HardwareStores& Stores() const { return *m_stores; }
    TFrameHardware* HardwarePage() const { return m_page; }

    /// The page to open once detection completes (from "/page=" or a second instance).
    std::optional<StartPage> StartPageRequest() const { return m_startPage; }
    platform::WindowHandle Handle() const { return m_handle; }

    /// Shows the window normally and brings it to the front.
    void RestoreWindow();

    /// The session ends (the desktop is logging out): the service link stops, the settings are
    /// written now and not again at exit, and the window no longer hides in the tray.
    void EndSession();

    PageHost& Pages() const { return *m_pages; }
    /// The shared monitor block; null when it could not be mapped.
    TGlobalData* SharedBlock() const { return m_block.get(); }
    MainWindowSettings& Settings() { return m_settings; }
    PowerSaveLink& PowerSaving() const { return *m_powerSave; }
    TPopupNotifier& Popups() const { return *m_popups; }
    /// The steps of the shutdown in the order they ran.
    const std::vector<std::string>& ShutdownSteps() const { return m_shutdownSteps; }
    /// What the last memory optimisation reported.
    const std::string& LastMemoryOptimization() const { return m_lastMemoryOptimization; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void HandleBlockCommand(const platform::WindowMessage& message);
    void RunMemoryOptimization();
    void PublishStatus(const SensorStatusView& status);
    TFramePowerSave* MakePowerPage();
    TFrameTemperature* MakeTemperaturePage();
    TFramePerformance* MakePerformancePage();
    void ReadMemoryOptimisationSettings();
    void ReadSettings();
    /// Writes the settings kept for the run; false when a write failed.
    bool WriteSettings(bool driverFolders);
    void ShutDown();
    void ShutdownStep(const char* step);
    void StopServiceLink();
    std::unique_ptr<TCoreControlThread> MakeController();
    void Rescan();
    void CreateMenus();
    // The close button: into the notification area when so configured and there is one.
    void CloseOrHide();

    // DispatchWindows
    void ShowFailureAndClose(const std::string& message) override;
    void SetUiEnabled(bool enabled) override;
    bool ProgressWindowOwnsRecords() const override;
    void RunProgressWindow() override;
    void ShowInformation(const std::string& text) override;
    void HideAfterSplash() override;
    void ShowDetectionResults() override;
    void OpenStartPage() override;
    void RedrawCategory(Category category) override;

    platform::WindowDirectory& m_directory;
    platform::WindowHandle m_handle = 0;
    std::optional<StartPage> m_startPage;
    QPoint m_dragOffset;
    ServiceLinkSetup m_link;
    TFrameHardware* m_page = nullptr;
    QMenu* m_mainMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_exiting = false;
    std::unique_ptr<HardwareStores> m_stores;
    std::unique_ptr<TCoreControlThread> m_controller;
    std::unique_ptr<RecordDispatcher> m_dispatcher;
    TFrmProgress* m_progress = nullptr;
    bool m_shuttingDown = false;
    PageHost* m_pages = nullptr;
    std::unique_ptr<TGlobalData> m_block;
    MainWindowSettings m_settings;
    bool m_settingsSavedAtSessionEnd = false;
    bool m_shutDown = false;
    std::vector<std::string> m_shutdownSteps;
    std::string m_lastMemoryOptimization;
    std::unique_ptr<PowerSaveLink> m_powerSave;
    TFramePowerSave* m_powerPage = nullptr;
    bool m_powerResumed = false;
    std::unique_ptr<TPopupNotifier> m_popups;
    std::unique_ptr<TSensorThread> m_sensorThread;
    TFrameTemperature* m_temperaturePage = nullptr;
    TFramePerformance* m_performancePage = nullptr;
    bool m_temperatureAlarmAllowed = true;
};

}  // namespace tessel
