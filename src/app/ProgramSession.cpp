/*
 * Builds and tears down the program's running session. The constructor reads the settings, creates
 * the main window, maps the shared monitor block, then sets up the record stores, history,
 * warnings, sensor thread, power saving, dispatcher, core controller, disk health helper, hotspot
 * helper, usage statistics, transfers, tips and driver management, in that order. Several members
 * sit in holders that take a stopper through SetStopper; the controller's stopper marks the
 * dispatcher as shutting down before it terminates and joins the thread. Hardware records reach
 * WndProc and go to the progress window or the dispatcher. Sensor snapshots go through
 * OnSensorSnapshot to the block, history, warnings and windows. Close and EndSession write the
 * settings at most once between them.
 */
#include "app/ProgramSession.h"

#include "app/CompanionFiles.h"
#include "app/ServiceLinkFacilities.h"
#include "base/Log.h"
#include "core/FullScreenDetection.h"
#include "core/SensorModel.h"
#include "drivers/DriverHelperProtocol.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/TDriverInstallThread.h"
#include "hardware/HardwarePageModel.h"
#include "monitor/TaskbarSensor.h"
#include "net/HttpRequestOptions.h"
#include "net/WebServiceAddress.h"
#include "platform/AdminRights.h"
#include "platform/LogonStart.h"
#include "platform/RunEnvironment.h"
#include "platform/SystemFolders.h"
#include "powersave/TPowerSaveThread.h"

namespace tessel {

// The log goes to the setup's logFile when one is given, else to kLogFileName in the program
// folder, else to an empty path when no program folder is known.
ProgramSession::ProgramSession(Setup setup)
    : m_setup(std::move(setup)),
      m_logger(!m_setup.logFile.empty()        ? m_setup.logFile
               : m_setup.programFolder.empty() ? std::filesystem::path()
                                               : m_setup.programFolder / kLogFileName),
      m_stores(m_setup.directory->Loop()) {
    // A state object is created when the setup brings none, so the references taken from it below
    // always have one.
    if (!m_setup.state) m_setup.state = std::make_unique<GlobalState>();
    GlobalState& state = *m_setup.state;
    platform::MessageLoop& loop = m_setup.directory->Loop();
    state.settingsFilePath = m_setup.settings.settingsFile;
    // The setup's step observer is installed first; SetShutdownHook later keeps it in front of any
    // hook it adds.
    if (m_setup.onShutdownStep) m_shutdown.SetHook(m_setup.onShutdownStep);
    SettingsStore settings(m_setup.settings);
    // The stored options are loaded together with whether the log-on start entry is currently
    // registered.
    m_options = LoadOptionSettings(settings, platform::LogonStartRegistered(std::string(kLogonStartName)));
    state.closeToTray = m_options.closeToTask;
    ReadWindowSettings();

    m_mainWindow = m_setup.directory->CreateWindow(
        "TFormMain", m_setup.caption, [this](platform::WindowMessage& message) { return WndProc(message); });

    // The shared monitor block: the companion displays find the main window and the live values there.
    const SensorThresholds& thresholds = m_options.thresholds;
    // The block forwards its window messages through the directory that the lambda holds, so it
    // never depends on this session object. MapSharedBlock may yield nothing, and every later use
    // of m_block checks for that first.
    m_block.Reset(
        TGlobalData::MapSharedBlock([directory = m_setup.directory](std::int32_t window, std::uint32_t message,
                                                                    std::uint64_t wParam, std::int64_t lParam) {
            directory->PostMessage(static_cast<platform::WindowHandle>(window), message, wParam, lParam);
        }));
    if (m_block) {
        m_block->InitSharedBlock(static_cast<std::int32_t>(m_mainWindow), 1, BlockThresholds(thresholds));
        // The state's tray mirror calls into the block through a raw pointer, so the stopper below
        // clears the mirror before the block is released.
        state.SetMinimizedToTrayMirror(
            [block = m_block.get()](bool minimized) { block->SetMinimizedToTray(minimized); });
    }
    m_block.SetStopper([&state](TGlobalData&) { state.SetMinimizedToTrayMirror({}); });

    // The record stores: the statistics count against the thresholds, the loads between samples
    // are kept while the block shows them, and every snapshot goes to the block and the windows.
    m_stores.SetThresholds(thresholds);
    // Load updates between samples are kept only when a block exists to show them.
    m_stores.SetLoadUpdatesWanted(m_block.get() != nullptr);
    m_stores.SetSensorObserver(
        [this](const SensorSnapshot& snapshot, SensorUpdate update) { OnSensorSnapshot(snapshot, update); });

    if (!m_setup.historyFile.empty()) {
        HistoryStore::Options history;
        history.file = m_setup.historyFile;
        // If the history fails to open, m_history stays empty and the reason stays in
        // m_historyError; monitoring carries on without it.
        m_history = HistoryStore::Open(history, m_historyError);
        if (!m_history) TESSEL_TRACE("monitor", "no monitoring history: " << m_historyError);
    }

    m_warnings.Reset(std::make_unique<TemperatureWarnings>(m_options.warnWhenHot));
    // When the warnings are released, the state's popup hider is cleared so it cannot reach them.
    m_warnings.SetStopper([&state](TemperatureWarnings&) { state.SetPopupHider({}); });

    TSensorThread::Context sensor;
    sensor.loop = &loop;
    sensor.mainWindow = m_mainWindow;
    sensor.clock = m_setup.clock;
    sensor.timing = m_setup.sensorTiming;
    sensor.trimWorkingSet = m_setup.trimWorkingSet;
    // The sensor thread is created here but started only at the end of the constructor.
    m_sensorThread.Reset(std::make_unique<TSensorThread>(std::move(sensor)));

    PowerSaveLink::Context powerSave = m_setup.powerSave;
    powerSave.programFolder = m_setup.programFolder;
    powerSave.settings = m_setup.settings;
    powerSave.osMajorVersion = m_setup.osMajorVersion;
    powerSave.loop = &loop;
    powerSave.clock = m_setup.clock;
    // Power saving reads the flat-panel value from the stores each time it asks, not once here.
    powerSave.flatPanel = [this] { return static_cast<std::int32_t>(m_stores.SummaryParams().flatPanel); };
    m_powerSave.Reset(std::make_unique<PowerSaveLink>(std::move(powerSave)));

    // The dispatcher gets a getter for the controller rather than the controller itself, because
    // Rescan can replace the controller. It also reads the last detection date from the settings
    // on demand.
    m_dispatcher = std::make_unique<RecordDispatcher>(RecordDispatcher::Context{
        &state, &m_stores, m_windows, [this] { return m_controller.get(); },
        [this] { return SettingsStore(m_setup.settings).ReadDate(SettingId::LastDetectDate); }});
    m_controller.Reset(MakeController());
    // The stopper marks the dispatcher as shutting down first, so no records are handled while the
    // thread stops. It asks the service to exit only when AutoExitService is set, then terminates
    // the thread and waits for it.
    m_controller.SetStopper([this](TCoreControlThread& controller) {
        m_dispatcher->SetShuttingDown();
        if (SettingsStore(m_setup.settings).ReadBool(SettingId::AutoExitService)) controller.RequestServiceExit();
        controller.Terminate();
        controller.WaitFor();
    });

    // Disk health requests are sent on this thread: the controller may be replaced by a rescan.
    TSmartInfoHelper::Context smart;
    smart.loop = &loop;
    smart.slot = &m_stores.SmartReply();
    smart.clock = m_setup.clock;
    // m_controller is looked up on every call, so a request after a rescan goes to the new
    // controller, and a request made while there is no controller is dropped.
    smart.send = [this](std::int32_t driveNumber) {
        if (m_controller) m_controller->RequestDiskHealth(driveNumber);
    };
    m_smartHelper.Reset(std::make_unique<TSmartInfoHelper>(std::move(smart)));

    // The hotspot's library is loaded once, where the OS can run a hotspot at all; a library that
    // fails its check is not loaded.
    if (m_setup.hostedNetworkSupported) {
        const std::filesystem::path library = m_setup.programFolder / "WifiAssistDll.dll";
        // The library counts as trusted only with a known program folder and an accepted companion
        // check. Otherwise the helper is built with empty library calls, and the trace reports
        // whether it is ready.
        const bool trusted =
            !m_setup.programFolder.empty() &&
            CompanionFiles(m_setup.programFolder).CheckCompanionFile(library) == CompanionVerdict::Accepted;
        m_wifi.Reset(trusted ? TWiFiHelper::FromLibrary(
                                   m_setup.programFolder,
                                   SettingsStore(m_setup.settings).ReadString(SettingId::WifiSimulationFile))
                             : std::make_unique<TWiFiHelper>(WifiLibraryCalls{}));
        TESSEL_TRACE("wifi", "hotspot helper " << (m_wifi->Ready() ? "ready" : "without its library"));
    }

    UsageStatistics::Context statistics;
    statistics.identity = m_setup.identity;
    statistics.programVersion = state.programVersion;
    statistics.statisticsServer = settings.ReadString(SettingId::StatisticsServer);
    statistics.statisticsCollector = settings.ReadString(SettingId::StatisticsCollector);
    statistics.reportKey = m_setup.reportKey;
    statistics.proxy = settings.ReadProxySetting();
    statistics.send = m_setup.statisticsSend;
    // Start pings are sent as soon as the statistics object exists.
    m_statistics = std::make_unique<UsageStatistics>(std::move(statistics));
    m_statistics->SendStartPings();

    // The transfers' status files go beside the program, or to the user's data folder when the
    // program folder is not the user's to write.
    const std::filesystem::path dataFolder =
        m_setup.settings.defaultDataFolder.empty() ? m_setup.programFolder : m_setup.settings.defaultDataFolder;
    TCommManager::Context comm;
    comm.loop = &loop;
    comm.statusFolder = dataFolder / "StatsFiles";
    std::error_code ignored;
    // Errors from creating the folder are ignored; a folder that already exists is not an error.
    std::filesystem::create_directories(comm.statusFolder, ignored);
    comm.defaultThreadCount = 5;
    comm.options.proxy = settings.ReadProxySetting();
    // The certificate authorities file is resolved from the options' environment.
    comm.options.certificateAuthorities = TrustedAuthoritiesFile(comm.options.environment);
    comm.clock = m_setup.clock;
    m_comm = std::make_unique<TCommManager>(std::move(comm));
    // Two candidate tip files are given: the data folder's Log.dat first, then the one beside the
    // program.
    m_tips = std::make_unique<TipsWorkers>(
        loop, m_setup.programFolder,
        std::vector<std::filesystem::path>{dataFolder / "Log.dat", m_setup.programFolder / "Log.dat"});

    // Driver management loads its library (after the manifest check) for each enumeration.
    drivers::DriverManagement::Setup driverSetup;
    if (!m_setup.programFolder.empty()) {
        // Without a program folder no opener is set. With one, the library is loaded through the
        // companion check on each enumeration, not once.
        driverSetup.opener = [folder = m_setup.programFolder] {
            return CompanionFiles(folder).LoadCompanionLibrary(folder / drivers::kDriverLibraryName);
        };
    }
    driverSetup.transport = drivers::HttpDriverQueryTransport(TrustedAuthoritiesFile(platform::ProcessEnvironment()));
    driverSetup.serviceBase = SettingsStore(m_setup.settings).ReadString(SettingId::DriverServer);
    // The default save directory ends in "/" here, just as DriverSaveDirectory guarantees for its
    // result.
    driverSetup.saveDirectory = (m_setup.programFolder / "DriverUpdate").string() + "/";
    driverSetup.clock = m_setup.clock;
    m_drivers.Reset(std::make_unique<drivers::DriverManagement>(std::move(driverSetup)));

    // The options are applied before the sensor thread starts, so its first samples already see
    // the configured thresholds and memory settings.
    ApplySensorOptions();
    m_sensorThread->Start();
}

// Uses the SavePath setting, or DriverUpdate beside the program when it is empty; the result is
// never empty. A missing trailing slash is added, so "/data/drv" becomes "/data/drv/".
std::string ProgramSession::DriverSaveDirectory() const {
    std::string folder = SettingsStore(m_setup.settings).ReadString(SettingId::SavePath);
    if (folder.empty()) folder = (m_setup.programFolder / "DriverUpdate").string();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::filesystem::path ProgramSession::DriverBackupDirectory() const {
    const std::string folder = SettingsStore(m_setup.settings).ReadString(SettingId::BackupPath);
    // An empty BackupPath setting means DriverBackup beside the program.
    return folder.empty() ? m_setup.programFolder / "DriverBackup" : std::filesystem::path(folder);
}

std::filesystem::path ProgramSession::DriverUnpackFolder() const {
    const auto data =
        m_setup.settings.defaultDataFolder.empty() ? m_setup.programFolder : m_setup.settings.defaultDataFolder;
    // Uses the user's data folder when one is set, else the program folder, the same choice the
    // constructor makes for the status files.
    return data / "_KX";
}

drivers::InstallRunContext ProgramSession::DriverInstallContext() const {
    const auto environment = platform::ProcessEnvironment();
    drivers::InstallRunContext context;
    const auto root = environment("TESSEL_DRIVER_INSTALL_ROOT");
    // TESSEL_DRIVER_INSTALL_ROOT redirects installs, and an unset or empty value means the real
    // root "/".
    context.install.locations.installRoot = root && !root->empty() ? *root : std::string("/");
    context.install.locations.kernelRelease = platform::ReadRunEnvironmentFacts().kernelRelease;
    context.install.hasAdministratorRights = [] { return platform::HasAdministratorRights(); };
    // Without the right, the real root is installed into by the helper of the program folder,
    // started only while its bytes are the ones the build wrote.
    context.elevated.helper = m_setup.programFolder / std::string(drivers::kDriverHelperName);
    context.elevated.available = [] { return platform::ElevationAvailable(); };
    context.elevated.run = [folder = m_setup.programFolder,
                            helper = context.elevated.helper](const std::vector<std::string>& command) {
        // The helper is checked again each time it is started, so a helper file that changed after
        // startup is refused with the verdict's description.
        const auto verdict = CompanionFiles(folder).CheckCompanionFile(helper);
        if (verdict != CompanionVerdict::Accepted) {
            drivers::HelperRunOutcome refused;
            refused.message = std::string(DescribeVerdict(verdict));
            return refused;
        }
        return drivers::SpawnDriverHelper(command);
    };
    // A fixture tree of devices remembers its installs in its state file.
    const auto sysRoot = environment("TESSEL_DRIVER_SYSROOT");
    const auto stateFile = environment("TESSEL_DRIVER_STATE");
    // The state file is used only when a fixture root other than "/" is set together with a
    // non-empty state file.
    if (sysRoot && !sysRoot->empty() && *sysRoot != "/" && stateFile && !stateFile->empty()) {
        context.install.stateFile = *stateFile;
    }
    context.backup.locations = context.install.locations;
    // Sets name the system they were saved from ("Debian GNU/Linux 12 (bookworm)").
    const std::string system = m_stores.SummaryParams().operatingSystem.Text();
    // An empty operating-system text leaves osName at its default.
    if (!system.empty()) context.backup.osName = system;
    context.backupDir = DriverBackupDirectory();
    return context;
}

bool ProgramSession::RegisterLogonStart() {
    // The program itself, started into the tray a minute after the log-on.
    const platform::LogonStartEntry entry{std::string(kLogonStartName),
                                          m_setup.programFolder / "Tessel",
                                          {std::string(kLogonStartArgument)},
                                          std::string(kLogonStartDescription),
                                          kLogonStartDelaySeconds};
    // Registration is told whether the program runs as root.
    return platform::RegisterLogonStart(entry, platform::RunningAsRoot());
}

void ProgramSession::StartPromotion(std::function<void()> onOffer, std::chrono::milliseconds delay) {
    // The previous promotion thread object is destroyed before the new one is made, so at most one
    // exists.
    m_promotion.reset();
    TQuillonThread::Context context;
    context.loop = &Loop();
    SettingsStore settings(m_setup.settings);
    context.url = WebServiceUrl(settings.ReadString(SettingId::FileHost), "/quillon_3.cab");
    context.options.proxy = settings.ReadProxySetting();
    context.options.certificateAuthorities = TrustedAuthoritiesFile(context.options.environment);
    context.clock = m_setup.clock;
    context.delay = delay;
    context.onOffer = std::move(onOffer);
    m_promotion = std::make_unique<TQuillonThread>(std::move(context));
}

void ProgramSession::DownloadTips() {
    // A forced, single-threaded download of the tips file into the tips workers' target; its
    // outcome is only traced.
    auto task = std::make_shared<TTaskParams>();
    task->kind = TTaskParams::Download;
    task->URL = WebServiceUrl(SettingsStore(m_setup.settings).ReadString(SettingId::FileHost), "/Log.dat");
    task->destination = m_tips->DownloadTarget().string();
    task->force = true;
    task->threadCount = 1;
    task->onDone = [](bool success, std::int32_t code, const std::string&) {
        TESSEL_TRACE("tips", "tips data file " << (success ? "fetched" : "not fetched") << " (" << code << ")");
    };
    m_comm->AddTask(std::move(task));
}

ProgramSession::~ProgramSession() {
    // Everything in the shutdown list is released while the hook is still set, so the hook sees
    // each step. The hook is then cleared, and the window is destroyed last.
    m_shutdown.ReleaseAll();
    m_shutdown.SetHook({});
    m_setup.directory->DestroyWindow(m_mainWindow);
}

void ProgramSession::SetWindows(SessionWindows* windows) {
    // A null pointer selects m_noWindows, so m_windows is never null and the code that uses it
    // needs no check.
    m_windows = windows != nullptr ? windows : &m_noWindows;
    m_dispatcher->SetWindows(m_windows);
}

void ProgramSession::SetShutdownHook(std::function<void(std::string_view step)> hook) {
    // Replaces any earlier hook. The setup's observer runs first and the new hook second; either
    // one may be empty.
    m_shutdown.SetHook([hook = std::move(hook), observer = m_setup.onShutdownStep](std::string_view step) {
        if (observer) observer(step);
        if (hook) hook(step);
    });
}

std::unique_ptr<TCoreControlThread> ProgramSession::MakeController() {
    TCoreControlThread::Context context;
    context.loop = &m_setup.directory->Loop();
    context.directory = m_setup.directory;
    context.programFolder = m_setup.programFolder;
    context.setupPath = InstalledSetupPath;
    // A startService from the setup replaces StartServiceProcess.
    context.startService = m_setup.startService ? m_setup.startService : StartServiceProcess;
    context.clock = m_setup.clock;
    auto controller = std::make_unique<TCoreControlThread>(std::move(context));
    // Records go to the main window until SendRecordsTo names another window.
    controller->SetOwnerWindow(m_mainWindow);
    return controller;
}

void ProgramSession::StartDetection() {
    if (m_controller) m_controller->Resume();
}

void ProgramSession::Rescan() {
    if (!m_controller) return;
    // The hardware stores are cleared before either path, so records from the new scan start from
    // empty stores.
    m_stores.ResetHardwareStores();
    if (m_controller->IsServiceReady()) {
        m_controller->RequestRescan();
        return;
    }
    // The service had gone: a new link starts it and waits for it on its own thread (a service that
    // does not come up is reported as "not started" and ends the program), then asks for the
    // detection once the service is free.
    TESSEL_TRACE("link", "rescan: the service has gone; a new link starts it");
    // The old controller is stopped and joined before the holder is reset. The pending flag lets
    // the new controller request the rescan after its service comes up.
    m_controller->Terminate();
    m_controller->WaitFor();
    m_controller.Reset(MakeController());
    m_controller->SetRescanPending(true);
    m_controller->Resume();
}

void ProgramSession::DispatchRecord(const THardwareEnvelope& envelope) {
    m_dispatcher->OnHardwareRecord(envelope);
}

bool ProgramSession::RecordsGoTo(platform::WindowHandle window) const {
    // A zero handle never matches.
    return m_controller && window != 0 && m_controller->OwnerWindow() == window;
}

void ProgramSession::SendRecordsTo(platform::WindowHandle window) {
    // Zero hands the records back to the main window.
    if (m_controller) m_controller->SetOwnerWindow(window != 0 ? window : m_mainWindow);
}

std::int64_t ProgramSession::WndProc(platform::WindowMessage& message) {
    if (message.message == kHardwareRecordMessage) {
        const auto* envelope = message.Parameter<THardwareEnvelope>();
        // Once any shutdown step has been taken, records are ignored.
        if (envelope == nullptr || m_shutdown.Steps().size() > 0) return 0;
        // Reports posted before the progress window took them over still belong to it.
        if (m_windows->ProgressWindowOwnsRecords()) {
            m_windows->HandleProgressRecord(*envelope);
        } else {
            DispatchRecord(*envelope);
        }
        return 0;
    }
    // Every other message goes to the command handler, or returns 0 when no handler is set.
    return m_commands ? m_commands(message) : 0;
}

void ProgramSession::OnSensorSnapshot(const SensorSnapshot& snapshot, SensorUpdate update) {
    // After a sample the battery and tray texts follow, and the monitor is told once they are in.
    if (m_block) m_block->PublishSnapshot(snapshot, update, update != SensorUpdate::Sample);
    SensorReport report;
    report.snapshot = m_stores.Snapshot();
    report.update = update;
    if (update == SensorUpdate::Sample) {
        const SensorStatusView status = BuildSensorStatus(snapshot);
        report.trayTip = "Tessel";
        // The tray tip is "Tessel", then the status text after "\r" when there is one, then each
        // forecast line added by WatchSample.
        if (!status.statusText.empty()) report.trayTip += "\r" + status.statusText;
        WatchSample(snapshot, report);
        if (m_powerSave) m_powerSave->SetCoolingReadings(CoolingReadingsFrom(m_stores));
        if (m_sensorThread) m_sensorThread->SetReadings({snapshot.memoryLoad, snapshot.cpuUsage});
        // A benchmark heats the machine on purpose: no warnings while it runs.
        if (m_warnings && m_temperatureAlarmAllowed) {
            SettingsStore settings(m_setup.settings);
            const PowerSaveValues power = m_powerSave ? m_powerSave->Status().Get() : PowerSaveValues{};
            // The power scheme counts only while power saving is on; otherwise 0 is passed.
            const WarningConditions conditions = ReadWarningConditions(
                settings,
                m_setup.fullScreenActive ? m_setup.fullScreenActive : std::function<bool()>(IsFullScreenAppActive),
                power.on ? power.scheme : 0);
            for (const HotPart& part : status.hotParts) {
                // Each hot part may produce a warning request, and Raise returns nothing when the
                // conditions hold it back.
                if (auto request = m_warnings->Raise(part.sensor, conditions)) report.warnings.push_back(*request);
            }
        }
        if (m_block) {
            const BatteryStatus& battery = snapshot.battery;
            m_block->SetBatteryLevel(battery.chargeLevel);
            m_block->SetBatteryTexts(battery.powerState.Text(), battery.timeToFull.Text(),
                                     battery.remainingTime.Text());
            // The tip without its first character, as the companions expect it.
            m_block->SetTrayText(std::string_view(report.trayTip).substr(1));
            m_block->NotifyMonitor();
        }
    } else {
        // Between samples, the last sample's tray tip and forecasts are carried over, so every
        // report sent to the windows has both.
        report.trayTip = m_lastReport.trayTip;
        report.forecasts = m_lastReport.forecasts;
    }
    m_lastReport = report;
    m_windows->OnSensorReport(report);
}

bool ProgramSession::ResumePowerSaving() {
    // Runs once per session; a second call returns false without touching power saving.
    if (m_powerResumed || !m_powerSave) return false;
    m_powerResumed = true;
    // True only when startup found another saver and the program was not started with "-splash".
    return m_powerSave->ResumeAtStartup() == PowerSaveLink::ResumeOutcome::OtherSaver &&
           State().splashArgument != "-splash";
}

std::int64_t ProgramSession::WallClockMs() const {
    // A wallClockMs hook from the setup replaces the system clock for history timestamps.
    if (m_setup.wallClockMs) return m_setup.wallClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ProgramSession::WatchSample(const SensorSnapshot& snapshot, SensorReport& report) {
    if (m_history) m_history->Append(HistorySamplesOf(snapshot, WallClockMs()));
    SensorWatch::Readings readings{};
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        const auto sensor = static_cast<WarningSensor>(i);
        // The shared fourth value is the board's only while the samples say so.
        const bool batteryInPlace =
            sensor == WarningSensor::Board && snapshot.boardOrBatteryMode == BoardOrBatteryMode::Battery;
        // The fourth slot is zeroed while it holds the battery, so battery figures are never
        // judged against the board's threshold.
        readings[i] = batteryInPlace ? 0 : snapshot.Value(sensor);
    }
    // The watch uses the setup's clock when given, else DefaultClock, in milliseconds.
    Clock& clock = m_setup.clock ? *m_setup.clock : DefaultClock();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch()).count();
    const WatchOutcome outcome = m_watch.Feed(readings, snapshot.thresholds, now, m_options.trendForecast);
    // A benchmark heats the machine on purpose, and the warning switch silences every alert.
    if (m_temperatureAlarmAllowed && m_warnings && m_warnings->WarningSwitch()) {
        for (const WarningSensor sensor : outcome.alerts) {
            report.alerts.push_back(AlertTextOf(sensor, snapshot.Value(sensor), snapshot.Threshold(sensor)));
        }
    }
    report.forecasts = ForecastLines(outcome.forecasts);
    // Each forecast line is appended to the tray tip after a "\r".
    for (const std::string& line : report.forecasts) report.trayTip += "\r" + line;
}

void ProgramSession::ApplySensorOptions() {
    // New options are pushed to each consumer that exists: the watch margin, the stores' and
    // block's thresholds, the warning switch and the sensor thread's memory settings.
    m_watch.SetAlertMargin(m_options.alertMargin);
    m_stores.SetThresholds(m_options.thresholds);
    if (m_block) m_block->SetThresholds(BlockThresholds(m_options.thresholds));
    if (m_warnings) m_warnings->SetWarningSwitch(m_options.warnWhenHot);
    if (m_sensorThread) {
        m_sensorThread->SetSettings({m_options.autoMemDefrag, m_options.memDefragPercent, m_options.memDefragWhenIdle});
    }
}

OptionSettings ProgramSession::Options() const {
    OptionSettings options = m_options;
    // The warnings object holds the live warning switch, so its value replaces the one kept in
    // m_options.
    if (m_warnings) options.warnWhenHot = m_warnings->WarningSwitch();
    return options;
}

OptionFacts ProgramSession::OptionFactsOfMachine() const {
    OptionFacts facts;
    facts.osMajorVersion = m_setup.osMajorVersion;
    facts.autoStartAllowed = !platform::RunningAsRoot();
    facts.dataFolder = m_setup.settings.defaultDataFolder;
    if (m_powerSave && m_powerSave->Wrapper().Loaded()) {
        // Brightness is offered only when the power-save library is loaded, the machine form is
        // nonzero and the library supports brightness; otherwise the default value stays.
        const bool portable = m_stores.SummaryParams().machineForm != 0;
        facts.brightnessAvailable = portable && m_powerSave->Wrapper().BrightnessSupported();
    }
    return facts;
}

bool ProgramSession::ApplyOptions(const AppliedOptions& applied) {
    m_options = applied.settings;
    State().closeToTray = m_options.closeToTask;
    m_windowSettings.showMonitor = applied.floatingMonitor;
    m_windowSettings.showBand = applied.taskbarBar;
    bool written = false;
    {
        SettingsStore settings(m_setup.settings);
        // The file is written before the log-on entry changes, so a failed registration turns
        // autoStart off in memory only. The return value reflects just this write.
        written = WriteOptionSettings(settings, m_options, m_windowSettings.showBand, m_windowSettings.showMonitor);
    }
    if (m_options.autoStart) {
        m_options.autoStart = RegisterLogonStart();
    } else {
        platform::RemoveLogonStart(std::string(kLogonStartName));
    }
    ApplySensorOptions();
    if (m_powerSave) m_powerSave->Wrapper().ApplySettings(applied.scheme);
    return written;
}

ProgramSession::MemoryReport ProgramSession::OptimizeMemory() {
    MemoryReport report;
    // Nothing runs while a full-screen program is active, and the returned report keeps ran false.
    const bool fullScreen = m_setup.fullScreenActive ? m_setup.fullScreenActive() : IsFullScreenAppActive();
    if (fullScreen) return report;
    State().HideAllPopups();
    const MemoryOptimizationResult result =
        tessel::OptimizeMemory(m_setup.memory ? *m_setup.memory : SystemMemoryFacilities());
    TESSEL_TRACE("messages", "memory optimisation: " << result.message);
    SettingsStore settings(m_setup.settings);
    report.ran = true;
    report.message = result.message;
    // freed needs a nonzero difference; a negative difference also counts.
    report.freed = result.reclaimed && result.freedKilobytes != 0;
    // The report is optional when memory was freed; when nothing could be, the user learns why.
    report.show = !result.reclaimed || settings.ReadBool(SettingId::ShowMemDefragInfo);
    report.clearClipboard = settings.ReadBool(SettingId::AutoClearClipboard);
    return report;
}

int ProgramSession::ApplyTaskbarSensor() {
    // Returns 0 when there is no block.
    if (!m_block) return 0;
    SettingsStore settings(m_setup.settings);
    int kind = static_cast<int>(TaskbarValueOf(settings.ReadString(SettingId::SensorInTaskbarType)));
    // Kind 0 means no choice is stored. A default is picked from the current snapshot and summary,
    // written back to the setting, and the band is told about the change.
    if (kind == 0) {
        const auto snapshot = m_stores.Snapshot();
        TaskbarSensorFacts facts;
        facts.batteryPresent = m_stores.SummaryParams().batteryPresent != 0;
        facts.cpuTemperature = snapshot->values[SensorIndex::CpuTemperature];
        facts.graphicsTemperature = snapshot->values[SensorIndex::GraphicsTemperature];
        facts.diskTemperature = snapshot->values[SensorIndex::DiskTemperature];
        facts.fourthValue = snapshot->values[SensorIndex::BoardOrBattery];
        facts.fourthSensor = snapshot->boardOrBatteryMode == BoardOrBatteryMode::Board     ? FourthSensor::Board
                             : snapshot->boardOrBatteryMode == BoardOrBatteryMode::Battery ? FourthSensor::Battery
                                                                                           : FourthSensor::None;
        const std::string name = SelectDefaultTaskbarSensor(
            facts,
            [&](std::string_view, std::string_view, std::string_view value) {
                settings.WriteString(SettingId::SensorInTaskbarType, value);
            },
            [this] { m_block->NotifyBandSensorChanged(); });
        kind = static_cast<int>(TaskbarValueOf(name));
    }
    // Whichever kind is chosen, the block always receives it.
    m_block->SetTaskbarSensorKind(kind);
    return kind;
}

void ProgramSession::ReadWindowSettings() {
    SettingsStore settings(m_setup.settings);
    m_windowSettings.showMonitor = settings.ReadBool(SettingId::ShowMonitor);
    m_windowSettings.showBand = settings.ReadBool(SettingId::ShowBand);
}

bool ProgramSession::WriteSettings(bool driverFolders) {
    SettingsStore settings(m_setup.settings);
    // One rewrite of the file. The values do not depend on each other: one that cannot be written
    // back (a folder whose stored bytes are not valid text) stays as the file has it, and the
    // others are written all the same.
    std::vector<std::string> skipped;
    bool written = settings.WriteEach(
        [&] {
            if (m_block) {
                settings.WriteBool(SettingId::ShowBand, m_windowSettings.showBand);
                settings.WriteBool(SettingId::ShowMonitor, m_windowSettings.showMonitor);
            }
            if (driverFolders) {
                // Both paths are read and written back unchanged. A value that cannot be written
                // back is named in skipped, and the rest are still written.
                settings.WriteString(SettingId::SavePath, settings.ReadString(SettingId::SavePath));
                settings.WriteString(SettingId::BackupPath, settings.ReadString(SettingId::BackupPath));
            }
        },
        skipped);
    for (const std::string& value : skipped) {
        TESSEL_WARN("settings", value << " cannot be written back; the file keeps what it had");
    }
    // The power-save values (the total saved, the scheme, whether it runs) as their own group.
    if (m_block && m_powerSave) written = m_powerSave->SaveSettings() && written;
    // Reports success only when every write succeeded and nothing was skipped.
    return written && skipped.empty();
}

void ProgramSession::EndSession() {
    TESSEL_TRACE("messages", "session: the desktop session ends");
    // The controller is released before the settings are written. The driver folders are not
    // rewritten here, and m_settingsSaved keeps Close from writing a second time.
    m_controller.Release();
    WriteSettings(false);
    m_settingsSaved = true;
    // closeToTray is cleared for the rest of the session.
    State().closeToTray = false;
}

void ProgramSession::Close() {
    // Writes the settings, driver folders included, only if EndSession has not already written
    // them, then releases everything on the shutdown list.
    if (!m_settingsSaved) WriteSettings(true);
    m_settingsSaved = true;
    m_shutdown.ReleaseAll();
}

}  // namespace tessel
