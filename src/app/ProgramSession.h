#pragma once
// The program session: the composition root below the windows. It owns the process-wide state,
// the program's log and settings, the record stores, the shared monitor block, the temperature warnings, the sensor
// thread, the power-save link, the record dispatcher and the service link controller, and the
// program's main window as other processes and the workers see it (its entry in the window
// directory). No Qt: an integration test drives a whole session against the hardware service
// without a single widget.
//
// The subsystems are shutdown stages declared in the shutdown order's reverse, so destroying the
// session stops them in that order: the service link, (the benchmark page), power saving, the
// sensor thread, the pop-ups' warnings, the shared block; the stores and the log go last. Close
// runs the same steps earlier, telling the window before each one.
//
// Everything here runs on the thread of the message loop (the GUI thread).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MachineIdentity.h"
#include "app/MemoryOptimization.h"
#include "app/RecordDispatch.h"
#include "app/ShutdownStages.h"
#include "app/TLogger.h"
#include "app/TQuillonThread.h"
#include "app/TipsWorkers.h"
#include "app/UsageStatistics.h"
#include "core/Clock.h"
#include "core/GlobalState.h"
#include "core/NotificationPlanner.h"
#include "drivers/DriverManagement.h"
#include "drivers/TDriverInstallRun.h"
#include "hardware/SmartAcknowledgements.h"
#include "hardware/TSmartInfoHelper.h"
#include "history/SensorWatch.h"
#include "monitor/TGlobalData.h"
#include "monitor/TSensorThread.h"
#include "monitor/TemperatureWarnings.h"
#include "net/TCommManager.h"
#include "options/OptionSettings.h"
#include "platform/WindowDirectory.h"
#include "powersave/PowerSaveLink.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"
#include "settings/RegistrySettings.h"
#include "settings/SettingsStore.h"
#include "tools/TWiFiHelper.h"

namespace tessel {

/// The settings the main window keeps for the run and writes at exit (or at the session end).
struct MainWindowSettings {
    bool showBand = false;
    bool showMonitor = true;
};

/// What a new sensor snapshot means for the windows.
struct SensorReport {
    std::shared_ptr<const SensorSnapshot> snapshot;
    SensorUpdate update = SensorUpdate::Sample;
    /// The tray tooltip: "Tessel", then the status lines, separated by "\r" (after samples only).
    std::string trayTip;
    /// The temperature pop-ups the warning policy asks for (after samples only).
    std::vector<PopupRequest> warnings;
    /// Desktop notifications of parts that went above their thresholds (after samples only).
    std::vector<AlertText> alerts;
    /// "CPU温度约3分钟后达到85°C": the parts expected at their thresholds within ten minutes (also
    /// at the end of the tray tooltip).
    std::vector<std::string> forecasts;
};

/// What the session asks of the windows, besides what the record dispatcher asks.
class SessionWindows : public DispatchWindows {
public:
    /// A report arrived while the progress window owns the reports.
    virtual void HandleProgressRecord(const THardwareEnvelope& envelope) = 0;
    /// A new sensor snapshot was stored and published to the shared block.
    virtual void OnSensorReport(const SensorReport& report) = 0;
};

/// The messages of the main window that other processes and the workers post, besides the
/// service link's reports (the session's own): restore, open page, block commands, stop power
/// saving. The window handles them; the session hands them on.
using MainWindowCommandHandler = std::function<std::int64_t(platform::WindowMessage& message)>;

class ProgramSession {
public:
    struct Setup {
        /// The process-wide state, filled with the start-up facts; the session owns it from now
        /// on (null: a fresh one).
        std::unique_ptr<GlobalState> state;
        platform::WindowDirectory* directory = nullptr;
        std::filesystem::path programFolder;
        /// The log file; empty: "Kestrix.log" in the program folder (none without a folder).
        std::filesystem::path logFile;
        SettingsContext settings;
        /// The OS profile's major version (smart cooling needs 6).
        int osMajorVersion = 6;
        /// The OS can run a hotspot (version 6.1 or later, not a server edition): the Wi-Fi
        /// helper is made only then.
        bool hostedNetworkSupported = true;
        /// The main window's caption, by which a second instance finds it.
        std::string caption;
        /// The clock of the link controller, the sensor thread and power saving; null: the steady
        /// clock.
        Clock* clock = nullptr;
        /// Starts the hardware service; empty: StartServiceProcess.
        std::function<bool(const std::filesystem::path&)> startService;
        /// Whether a full-screen program is in front; empty: the desktop is asked.
        std::function<bool()> fullScreenActive;
        /// Memory reclaiming for the one-click optimisation; empty: the machine's.
        std::optional<MemoryOptimizationFacilities> memory;
        /// The power-save link's library and its thread's timing (tests hand in their own).
        PowerSaveLink::Context powerSave;
        /// The sensor thread's timing and working-set trim.
        TSensorThread::Timing sensorTiming;
        std::function<void()> trimWorkingSet;
        /// The monitoring history's file; empty: no history is kept.
        std::filesystem::path historyFile;
        /// Milliseconds since the Unix epoch, the history's time; empty: the system clock.
        std::function<std::int64_t()> wallClockMs;
        /// Where acknowledged disk health warnings are kept; empty: for this run only.
        std::filesystem::path smartAcknowledgementFile;
        /// Who sends the statistics (read at start-up: MachineIdentity.h).
        MachineIdentity identity;
        /// The report cipher's key text (the registry's "ReportKey").
        std::string reportKey{RegistrySettings::Definition(RegistryValueId::ReportKey).defaultValue};
        /// Sends one statistics GET; empty: a reader on the network. Tests watch the URLs here.
        std::function<void(const std::string& url)> statisticsSend;
        /// Shutdown steps as they run (besides Steps()); tests watch a session that is gone.
        std::function<void(std::string_view step)> onShutdownStep;
    };

    explicit ProgramSession(Setup setup);
    /// Runs whatever of the shutdown has not run yet.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    /// The windows that carry out the dispatcher's and the sensors' decisions; null: none (the
    /// session then keeps the records and decisions to itself).
    void SetWindows(SessionWindows* windows);
    void SetCommandHandler(MainWindowCommandHandler handler) { m_commands = std::move(handler); }
    /// Told before each shutdown step runs (the window tears down its pages of that step).
    void SetShutdownHook(std::function<void(std::string_view step)> hook);

    /// The main window's handle in the window directory (published in the shared block).
    platform::WindowHandle MainWindow() const { return m_mainWindow; }

    /// Starts the first hardware detection (the controller was created suspended).
    void StartDetection();
    /// "重新检测": the stores are emptied and the service asked for a new detection; when the
    /// service has gone, a new link starts it (waiting for it on its own thread) and asks then.
    void Rescan();
    /// A report of the service link, or from a progress window that handed it back.
    void DispatchRecord(const THardwareEnvelope& envelope);
    /// Whether the link's reports go to `window` at the moment.
    bool RecordsGoTo(platform::WindowHandle window) const;
    /// Sends the link's reports to `window` (the progress window) or back to the main window (0).
    void SendRecordsTo(platform::WindowHandle window);

    /// The end of the first detection: power saving that was on at the last exit resumes. True
    /// when the start-up notice about another power saver is to be shown.
    bool ResumePowerSaving();
    /// Sets the shared block's taskbar sensor from "SensorInTaskbarType" at each completed
    /// detection; a name that is not one of the eight (the empty one too) makes the default
    /// choice for this machine, which is stored and told to the band. Returns the kind set.
    int ApplyTaskbarSensor();
    /// Warnings are held back while a benchmark heats the machine on purpose.
    void SetTemperatureAlarmAllowed(bool allowed) { m_temperatureAlarmAllowed = allowed; }
    /// The options as the program uses them: loaded at start-up, changed by the options dialog;
    /// the warning switch is the one the temperature page also sets.
    OptionSettings Options() const;
    /// The facts of this machine the options dialog depends on.
    OptionFacts OptionFactsOfMachine() const;
    /// "确定" of the options dialog: every option key is written, the log-on start registered or
    /// removed, the close behaviour, thresholds and memory optimisation take effect, and the power
    /// scheme values go to the power-save engine. False when the settings could not be written.
    bool ApplyOptions(const AppliedOptions& applied);

    struct MemoryReport {
        bool ran = false;  ///< false: a full-screen program is in front
        std::string message;
        bool show = false;            ///< the report pop-up is to be shown
        bool freed = false;           ///< memory was reclaimed and some became available
        bool clearClipboard = false;  ///< "AutoClearClipboard"
    };
    /// The one-click memory optimisation (the pop-ups are hidden first).
    MemoryReport OptimizeMemory();

    /// The session ends (the desktop logs out): the link stops and the settings are written now,
    /// not again at exit; close-to-tray is off.
    void EndSession();
    /// The window closes: the settings are written (unless the session end did), then every
    /// shutdown step runs.
    void Close();
    /// The shutdown steps that ran so far, in order.
    const std::vector<std::string>& ShutdownSteps() const { return m_shutdown.Steps(); }

    GlobalState& State() const { return *m_setup.state; }
    platform::WindowDirectory& Directory() const { return *m_setup.directory; }
    platform::MessageLoop& Loop() const { return m_setup.directory->Loop(); }
    const std::filesystem::path& ProgramFolder() const { return m_setup.programFolder; }
    const SettingsContext& Settings() const { return m_setup.settings; }
    /// Who sends the statistics and the score reports.
    const MachineIdentity& Identity() const { return m_setup.identity; }
    /// The report cipher's key text.
    const std::string& ReportKey() const { return m_setup.reportKey; }
    MainWindowSettings& WindowSettings() { return m_windowSettings; }
    TLogger& Logger() { return m_logger; }
    HardwareStores& Stores() { return m_stores; }
    const HardwareStores& Stores() const { return m_stores; }
    /// The shared monitor block; null when it could not be mapped (or after the shutdown).
    TGlobalData* SharedBlock() const { return m_block.get(); }
    TemperatureWarnings& Warnings() { return *m_warnings; }
    TSensorThread& SensorThread() { return *m_sensorThread; }
    /// Null after the shutdown.
    PowerSaveLink* PowerSaving() const { return m_powerSave.get(); }
    TCoreControlThread* Controller() const { return m_controller.get(); }
    /// The disk health worker; null once the shutdown has stopped it.
    TSmartInfoHelper* SmartHelper() const { return m_smartHelper.get(); }
    SmartAcknowledgements& SmartAcknowledged() { return m_smartAcknowledged; }
    /// The Wi-Fi hotspot helper (not ready without its library); null where the OS has no
    /// hotspots, and after the shutdown, which stops a hotspot this program started.
    TWiFiHelper* WifiHelper() const { return m_wifi.get(); }
    /// Driver management: the inventory, the driver scan and the new-device watch.
    drivers::DriverManagement* Drivers() const { return m_drivers.get(); }
    /// The driver download folder ("Driver"/"SavePath") with its trailing separator.
    std::string DriverSaveDirectory() const;
    /// The driver backup folder ("Driver"/"BackupPath").
    std::filesystem::path DriverBackupDirectory() const;
    /// The private folder packages are unpacked into.
    std::filesystem::path DriverUnpackFolder() const;
    /// How driver packages are installed here: into TESSEL_DRIVER_INSTALL_ROOT ("/" when unset,
    /// written only with administrator rights), recording into the simulated machine's state file
    /// when the devices are a fixture tree, with a backup first into the backup folder.
    drivers::InstallRunContext DriverInstallContext() const;
    const RecordDispatcher& Dispatcher() const { return *m_dispatcher; }
    /// The usage statistics (pings, user and disk reports); lives until the session ends.
    UsageStatistics& Statistics() { return *m_statistics; }
    /// The task manager of the program's transfers (status files in "StatsFiles").
    TCommManager& CommManager() { return *m_comm; }
    /// The tips workers and the tip lists of the tips data file.
    TipsWorkers& Tips() { return *m_tips; }
    /// Fetches a fresh tips data file from the product's file host (the installed one serves
    /// until it has arrived).
    void DownloadTips();
    /// Starts the promotion worker: `onOffer` runs on this thread when the offer file says the offer
    /// runs (a few minutes from now). `delay` is the worker's wait.
    void StartPromotion(std::function<void()> onOffer, std::chrono::milliseconds delay = std::chrono::minutes(3));
    /// Ends the promotion worker (its wait or its request) and waits for it.
    void StopPromotion() { m_promotion.reset(); }
    /// Registers the log-on start "Kestrix" as the options dialog does; false when it could not be.
    bool RegisterLogonStart();
    /// The monitoring history; null when none is kept or its file could not be used.
    const HistoryStore* History() const { return m_history.get(); }
    /// Why there is no history (empty while there is one, or none was asked for).
    const std::string& HistoryError() const { return m_historyError; }
    std::int64_t WallClockMs() const;
    /// The latest sensor report (empty before the first snapshot).
    const SensorReport& LastSensorReport() const { return m_lastReport; }

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    std::unique_ptr<TCoreControlThread> MakeController();
    void OnSensorSnapshot(const SensorSnapshot& snapshot, SensorUpdate update);
    // The alerts and forecasts of a sample, into its report and the tray tooltip.
    void WatchSample(const SensorSnapshot& snapshot, SensorReport& report);
    void ReadWindowSettings();
    // The thresholds, the warning switch and memory optimisation of the options take effect.
    void ApplySensorOptions();
    bool WriteSettings(bool driverFolders);

    // Windows that do nothing: a session without windows keeps its decisions to itself.
    class NoWindows final : public SessionWindows {
    public:
        void ShowFailureAndClose(const std::string&) override {}
        void SetUiEnabled(bool) override {}
        bool ProgressWindowOwnsRecords() const override { return false; }
        void RunProgressWindow() override {}
        void ShowInformation(const std::string&) override {}
        void HideAfterSplash() override {}
        void ShowDetectionResults() override {}
        void OpenStartPage() override {}
        void RedrawCategory(Category) override {}
        void HandleProgressRecord(const THardwareEnvelope&) override {}
        void OnSensorReport(const SensorReport&) override {}
    };

    Setup m_setup;
    NoWindows m_noWindows;
    ShutdownLog m_shutdown;
    TLogger m_logger;
    MainWindowSettings m_windowSettings;
    bool m_settingsSaved = false;
    SessionWindows* m_windows = &m_noWindows;
    MainWindowCommandHandler m_commands;
    platform::WindowHandle m_mainWindow = 0;
    HardwareStores m_stores;
    bool m_temperatureAlarmAllowed = true;
    bool m_powerResumed = false;
    SensorReport m_lastReport;
    SensorWatch m_watch;
    // Declared before the stages: it commits its last samples after the service link has stopped.
    std::unique_ptr<HistoryStore> m_history;
    std::string m_historyError;
    OptionSettings m_options;
    std::unique_ptr<RecordDispatcher> m_dispatcher;
    // Outlives the shutdown stages, so pings sent while they stop still have their sender.
    std::unique_ptr<UsageStatistics> m_statistics;
    std::unique_ptr<TCommManager> m_comm;
    std::unique_ptr<TipsWorkers> m_tips;
    std::unique_ptr<TQuillonThread> m_promotion;

    // The shutdown stages, in the reverse of the shutdown order.
    ShutdownStage<TGlobalData> m_block{"shared block", m_shutdown};
    ShutdownStage<TemperatureWarnings> m_warnings{"pop-ups", m_shutdown};
    ShutdownStage<TSensorThread> m_sensorThread{"sensor thread", m_shutdown};
    ShutdownStage<PowerSaveLink> m_powerSave{"power saving", m_shutdown};
    // A running benchmark stops (handing power saving back) before the engine goes: the window's.
    ShutdownStage<void> m_benchmark{"benchmark", m_shutdown};
    ShutdownStage<TCoreControlThread> m_controller{"service link", m_shutdown};
    // Stops before the link it asks through.
    ShutdownStage<TSmartInfoHelper> m_smartHelper{"disk health", m_shutdown};
    SmartAcknowledgements m_smartAcknowledged{m_setup.smartAcknowledgementFile};
    ShutdownStage<TWiFiHelper> m_wifi{"wifi hotspot", m_shutdown};
    // The watch and a running driver scan stop first: they report to the window.
    ShutdownStage<drivers::DriverManagement> m_drivers{"drivers", m_shutdown};
};

}  // namespace tessel
