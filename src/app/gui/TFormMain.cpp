#include "app/gui/TFormMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/FullScreenDetection.h"
#include "app/InstanceHandOver.h"
#include "app/MemoryOptimization.h"
#include "app/ProductInfo.h"
#include "app/ServiceLinkFacilities.h"
#include "app/UrlOpener.h"
#include "app/WebSearch.h"
#include "app/gui/CaptureMainWindow.h"
#include "app/gui/HideToTray.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/PageHost.h"
#include "app/gui/TFrmProgress.h"
#include "base/Log.h"
#include "benchmark/gui/TFramePerformance.h"
#include "hardware/gui/TFrameHardware.h"
#include "monitor/TSensorThread.h"
#include "monitor/gui/TFrameTemperature.h"
#include "monitor/gui/TPopupNotifier.h"
#include "powersave/PowerSaveLink.h"
#include "powersave/gui/TFramePowerSave.h"
#include "powersave/gui/TFrmConfirmAwayMode.h"
#include "ui/TKXSwitchButton.h"
#include "ui/TShadowForm.h"

namespace tessel {
namespace {

// The window's background, Windows colour 7619363 (0x00BBGGRR).
constexpr QRgb kBackground = qRgb(0x23, 0x43, 0x74);

}  // namespace

TFormMain::TFormMain(platform::WindowDirectory& directory, std::optional<StartPage> startPage, ServiceLinkSetup link,
                     QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      m_directory(directory),
      m_startPage(startPage),
      m_link(std::move(link)) {
    setWindowTitle(QString::fromStdString(MainWindowCaption()));
    setFixedSize(800, 570);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    setWindowIcon(QIcon(":/skin/MAINICON.png"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The banner, with the window's own minimise and close buttons on it.
    auto* banner = new QLabel(this);
    banner->setPixmap(QPixmap(":/skin/topbanner.png"));
    banner->setFixedSize(800, 64);
    auto* bannerButtons = new QHBoxLayout(banner);
    bannerButtons->setContentsMargins(0, 4, 6, 0);
    bannerButtons->addStretch();
    auto* options = new QPushButton(QString::fromUtf8("≡"), banner);
    options->setObjectName("btnOption");
    auto* minimise = new QPushButton(QString::fromUtf8("—"), banner);
    auto* close = new QPushButton(QString::fromUtf8("×"), banner);
    for (auto* button : {options, minimise, close}) {
        button->setFixedSize(28, 24);
        button->setFlat(true);
        button->setStyleSheet("color: white; font-size: 16px; border: none;");
        bannerButtons->addWidget(button, 0, Qt::AlignTop);
    }
    connect(minimise, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(close, &QPushButton::clicked, this, &TFormMain::CloseOrHide);
    CreateMenus();
    connect(options, &QPushButton::clicked, this, [this, options] {
        if (!m_link.state->busy) m_mainMenu->popup(options->mapToGlobal(QPoint(0, options->height())));
    });
    layout->addWidget(banner);

    // The page tabs; the pages join them below, each with its subsystem.
    auto* tabs = new QHBoxLayout();
    tabs->setContentsMargins(10, 0, 10, 0);
    tabs->setSpacing(2);
    layout->addLayout(tabs);
    auto* pageArea = new QStackedWidget(this);
    pageArea->setAutoFillBackground(true);
    QPalette pagePalette = pageArea->palette();
    pagePalette.setColor(QPalette::Window, Qt::white);
    pageArea->setPalette(pagePalette);
    m_pages = new PageHost(*m_link.state, tabs, pageArea, this);
    if (TShadowForm::Supported()) new TShadowForm(this);

    m_handle = m_directory.CreateWindow("TFormMain", MainWindowCaption(),
                                        [this](platform::WindowMessage& message) { return WndProc(message); });

    ReadSettings();
    // The shared monitor block: the companion displays find this window and the live values there.
    m_block = TGlobalData::MapSharedBlock(
        [this](std::int32_t window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
            m_directory.PostMessage(static_cast<platform::WindowHandle>(window), message, wParam, lParam);
        });
    if (m_block) {
        SettingsStore settings(m_link.settings);
        m_block->InitSharedBlock(
            static_cast<std::int32_t>(m_handle), 1,
            {settings.ReadInteger(SettingId::CPUWarnning), settings.ReadInteger(SettingId::GPUWarnning),
             settings.ReadInteger(SettingId::HardDiskWarnning), settings.ReadInteger(SettingId::MotherboardWarnning),
             0});
        m_link.state->SetMinimizedToTrayMirror(
            [block = m_block.get()](bool minimized) { block->SetMinimizedToTray(minimized); });
    }

    // The service link: the stores, the hardware page, the controller (created suspended) and the
    // dispatcher.
    platform::MessageLoop& loop = m_directory.Loop();
    m_stores = std::make_unique<HardwareStores>(loop);
    m_stores->SetSharedMonitor(m_block.get());
    {
        // The warning thresholds travel with the statistics: the chart's status, the pop-ups'
        // hide rule and the over-threshold counts read them there.
        SettingsStore settings(m_link.settings);
        const SettingId thresholds[] = {SettingId::CPUWarnning, SettingId::GPUWarnning, SettingId::HardDiskWarnning,
                                        SettingId::MotherboardWarnning};
        for (std::size_t i = 0; i < std::size(thresholds); ++i) {
            m_stores->g_SensorStats[i].threshold = settings.ReadInteger(thresholds[i]);
        }
    }
    PowerSaveLink::Context powerSave;
    powerSave.programFolder = m_link.programFolder;
    powerSave.settings = m_link.settings;
    powerSave.osMajorVersion = m_link.osMajorVersion;
    powerSave.loop = &loop;
    powerSave.flatPanel = [this] { return static_cast<std::int32_t>(m_stores->g_SummaryParams.flatPanel); };
    m_powerSave = std::make_unique<PowerSaveLink>(std::move(powerSave));

    // The five pop-ups, hidden until a part runs hot or memory was optimised.
    TPopupNotifier::Context popups;
    popups.state = m_link.state;
    popups.loop = &loop;
    popups.stores = m_stores.get();
    popups.settings = m_link.settings;
    popups.osMajorVersion = m_link.osMajorVersion;
    popups.powerSavingMode = [this] {
        const PowerSaveValues values = m_powerSave->Status().Get();
        return values.on ? values.scheme : 0;
    };
    popups.enableSmartCooling = [this] {
        RestoreWindow();
        if (m_pages->Select(static_cast<int>(MainPage::PowerSave)) && m_powerPage != nullptr) {
            m_powerPage->StartFromOthers(SchemeWhileOn(1, m_link.osMajorVersion));
        }
        m_popups->RefreshSmartCoolingLinks();
    };
    popups.openWebPage = [this](const std::string& path, const std::string& query) {
        OpenUrl(std::string(kProductSiteUrl) + (path.starts_with('/') ? path.substr(1) : path) +
                    (query.empty() ? "" : "?" + query),
                m_link.state->browserPath);
    };
    m_popups = std::make_unique<TPopupNotifier>(std::move(popups));
    TFrameHardware::Context page;
    page.stores = m_stores.get();
    page.loop = &loop;
    page.programFolder = m_link.programFolder;
    page.thresholds = [this] {
        SettingsStore settings(m_link.settings);
        return SensorThresholds{
            settings.ReadInteger(SettingId::CPUWarnning), settings.ReadInteger(SettingId::GPUWarnning),
            settings.ReadInteger(SettingId::HardDiskWarnning), settings.ReadInteger(SettingId::MotherboardWarnning)};
    };
    page.search = [this](const std::string& text) {
        OpenUrl(WebSearchUrl(text, m_link.state->chineseUi), m_link.state->browserPath);
    };
    page.openUrl = [this](const std::string& address) {
        if (address.find("http://") != std::string::npos || address.find("https://") != std::string::npos) {
            OpenUrl(address, m_link.state->browserPath);
        } else {
            OpenUrl(WebSearchUrl(address, m_link.state->chineseUi), m_link.state->browserPath);
        }
    };
    page.statusRefreshed = [this](const SensorStatusView& status) { PublishStatus(status); };
    m_page = new TFrameHardware(std::move(page), this);
    m_pages->AddPage(
        QString::fromUtf8("硬件检测"), [this] { return m_page; }, true);
    m_pages->AddPage(
        QString::fromUtf8("温度监测"), [this] { return MakeTemperaturePage(); }, false);
    m_pages->AddPage(
        QString::fromUtf8("性能测试"), [this] { return MakePerformancePage(); }, true);
    // The pages of subsystems this build does not have yet keep their tabs, disabled.
    m_pages->AddPage(
        QString::fromUtf8("节能降温"), [this] { return MakePowerPage(); }, false);
    for (const char* caption : {"新机推荐", "电脑优化", "驱动管理", "电脑维修"}) {
        m_pages->AddPage(QString::fromUtf8(caption), nullptr, false);
    }
    tabs->addStretch();
    m_pages->Select(static_cast<int>(MainPage::Hardware));
    layout->addWidget(pageArea, 1);
    // The status line: the versions.
    auto* status = new QLabel(QString::fromStdString(m_link.state->versionStatusText), this);
    status->setStyleSheet("color: #cfd8e6; padding: 3px 10px;");
    layout->addWidget(status);
    m_stores->SetHardwarePage(m_page->Handle());
    connect(m_page, &TFrameHardware::RescanRequested, this, &TFormMain::Rescan);

    m_controller = MakeController();
    // The sensor thread: the automatic memory optimisation and the working-set trim.
    TSensorThread::Context sensor;
    sensor.loop = &loop;
    sensor.mainWindow = m_handle;
    m_sensorThread = std::make_unique<TSensorThread>(std::move(sensor));
    ReadMemoryOptimisationSettings();
    m_sensorThread->Start();
    m_dispatcher = std::make_unique<RecordDispatcher>(RecordDispatcher::Context{
        m_link.state, m_stores.get(), this, [this] { return m_controller.get(); },
        [this] { return SettingsStore(m_link.settings).ReadDate(SettingId::LastDetectDate); }});
    m_progress = new TFrmProgress(
        loop, [this](const THardwareEnvelope& envelope) { m_dispatcher->OnHardwareRecord(envelope); }, this);
}

void TFormMain::CreateMenus() {
    m_mainMenu = new QMenu(this);
    // The options, the update check and the advanced tools come with their subsystems.
    for (const char* caption : {"设置", "检查更新", "高级工具"})
        m_mainMenu->addAction(QString::fromUtf8(caption))->setEnabled(false);
    m_mainMenu->addSeparator();
    const std::string site = "https://" + std::string(kSiteHost) + "/";
    connect(m_mainMenu->addAction(QString::fromUtf8("官方网站")), &QAction::triggered, this,
            [this, site] { OpenUrl(site, m_link.state->browserPath); });
    connect(m_mainMenu->addAction(QString::fromUtf8("隐私保护")), &QAction::triggered, this,
            [this, site] { OpenUrl(site + "privacy", m_link.state->browserPath); });
    connect(m_mainMenu->addAction(QString::fromUtf8("关于我们")), &QAction::triggered, this, [this] {
        ShowMessageBox(*m_link.state, "Tessel " + m_link.state->programVersion + "\r" + m_link.state->versionStatusText,
                       true, this);
    });

    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(QIcon(":/skin/TrayIcon.png"), this);
    m_tray->setToolTip("Tessel");
    auto* trayMenu = new QMenu(this);
    trayMenu->addActions(m_mainMenu->actions());
    trayMenu->addSeparator();
    connect(trayMenu->addAction(QString::fromUtf8("退出")), &QAction::triggered, this, [this] {
        m_exiting = true;
        close();
    });
    m_tray->setContextMenu(trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        RestoreFromTray(*this, *m_link.state, reason == QSystemTrayIcon::Trigger);
    });
    m_tray->show();
}

void TFormMain::CloseOrHide() {
    if (m_link.state->closeToTray && m_tray != nullptr && !m_exiting) {
        HideToTray(*this, *m_link.state);
        return;
    }
    close();
}

std::unique_ptr<TCoreControlThread> TFormMain::MakeController() {
    TCoreControlThread::Context context;
    context.loop = &m_directory.Loop();
    context.directory = &m_directory;
    context.programFolder = m_link.programFolder;
    context.setupPath = InstalledSetupPath;
    context.startService = StartServiceProcess;
    auto controller = std::make_unique<TCoreControlThread>(std::move(context));
    controller->SetOwnerWindow(m_handle);
    return controller;
}

void TFormMain::Rescan() {
    if (!m_controller) return;
    m_stores->ResetHardwareStores();
    m_page->ShowPlaceholders();
    SetUiEnabled(false);
    if (m_controller->IsServiceReady()) {
        m_controller->RequestRescan();
        return;
    }
    // The service had gone: start it, then a new link asks for the detection once it is free.
    bool ready = false;
    for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
        ready = m_controller->StartService();
        if (!ready) QThread::msleep(500);
    }
    if (!ready) {
        ShowFailureAndClose(FailureMessage(EnvelopeStatus::ServiceNotStarted));
        return;
    }
    m_controller->Terminate();
    m_controller->WaitFor();
    m_controller = MakeController();
    m_controller->SetRescanPending(true);
    m_controller->Resume();
}

TFormMain::~TFormMain() {
    ShutDown();
    if (m_handle != 0) m_directory.DestroyWindow(m_handle);
}

void TFormMain::ReadSettings() {
    SettingsStore settings(m_link.settings);
    m_settings.showMonitor = settings.ReadBool(SettingId::ShowMonitor);
    m_settings.showBand = settings.ReadBool(SettingId::ShowBand);
}

bool TFormMain::WriteSettings(bool driverFolders) {
    SettingsStore settings(m_link.settings);
    // One rewrite of the file: a failed write leaves the rest unwritten.
    bool written = true;
    settings.WriteGroup([&] {
        if (m_block) {
            written = settings.WriteBool(SettingId::ShowBand, m_settings.showBand) &&
                      settings.WriteBool(SettingId::ShowMonitor, m_settings.showMonitor);
        }
        if (written && driverFolders) {
            written = settings.WriteString(SettingId::SavePath, settings.ReadString(SettingId::SavePath)) &&
                      settings.WriteString(SettingId::BackupPath, settings.ReadString(SettingId::BackupPath));
        }
    });
    // The power-save values (the total saved, the scheme, whether it runs) as their own group.
    if (written && m_block && m_powerSave) written = m_powerSave->SaveSettings();
    return written;
}

void TFormMain::EndSession() {
    TESSEL_TRACE("messages", "main window: the session ends");
    StopServiceLink();
    WriteSettings(false);
    m_settingsSavedAtSessionEnd = true;
    if (m_tray != nullptr) m_tray->hide();
    m_link.state->closeToTray = false;
}

void TFormMain::ShutdownStep(const char* step) {
    TESSEL_TRACE("shutdown", step);
    m_shutdownSteps.emplace_back(step);
}

// Every worker stops, and is waited for, in this order; the shared block goes last so the companion
// displays see the program's values until it has really ended.
void TFormMain::ShutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_shuttingDown = true;
    if (!m_settingsSavedAtSessionEnd) WriteSettings(true);
    if (m_tray != nullptr) m_tray->hide();
    ShutdownStep("service link");
    StopServiceLink();
    // A benchmark still running stops (and hands power saving back) before the engine goes.
    ShutdownStep("benchmark");
    if (m_performancePage != nullptr) {
        m_performancePage->SetCancelMark();
        delete m_performancePage;
        m_performancePage = nullptr;
    }
    // The page goes before the engine it drives; the engine restores the machine's own scheme.
    ShutdownStep("power saving");
    if (m_powerPage != nullptr) {
        m_powerSave->SetPageWindow(0);
        delete m_powerPage;
        m_powerPage = nullptr;
    }
    m_powerSave.reset();
    ShutdownStep("sensor thread");
    m_sensorThread->Terminate();
    m_sensorThread->WaitFor();
    ShutdownStep("pop-ups");
    m_link.state->SetPopupHider({});
    if (m_temperaturePage != nullptr) {
        m_stores->SetTemperaturePage(0);
        delete m_temperaturePage;
        m_temperaturePage = nullptr;
    }
    m_popups.reset();
    ShutdownStep("shared block");
    m_link.state->SetMinimizedToTrayMirror({});
    if (m_stores) m_stores->SetSharedMonitor(nullptr);
    m_block.reset();
}

void TFormMain::StartDetection() {
    if (m_controller) m_controller->Resume();
}

void TFormMain::StopServiceLink() {
    if (!m_controller) return;
    m_dispatcher->SetShuttingDown();
    if (SettingsStore(m_link.settings).ReadBool(SettingId::AutoExitService)) m_controller->RequestServiceExit();
    m_controller->Terminate();
    m_controller->WaitFor();
    m_controller.reset();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // With close-to-tray the window goes to the notification area instead of closing.
    if (m_link.state->closeToTray && m_tray != nullptr && !m_exiting) {
        event->ignore();
        HideToTray(*this, *m_link.state);
        return;
    }
    ShutDown();
    QWidget::closeEvent(event);
}

void TFormMain::ShowFailureAndClose(const std::string& message) {
    ShowMessageBox(*m_link.state, message, true, this);
    // The progress window may be running its modal loop below the message: it ends too, and the
    // program with both windows.
    if (m_progress != nullptr) m_progress->Abort();
    m_link.state->closeToTray = false;
    close();
}

void TFormMain::SetUiEnabled(bool enabled) {
    if (m_page != nullptr) m_page->setEnabled(enabled);
    if (m_pages != nullptr) m_pages->SetEnabled(enabled);
}

bool TFormMain::ProgressWindowOwnsRecords() const {
    return m_controller && m_progress != nullptr && m_controller->OwnerWindow() == m_progress->Handle();
}

void TFormMain::RunProgressWindow() {
    // Reports go to the progress window from now on. Its modal loop starts from Qt's own loop,
    // not inside this report's handler: a loop nested in the message pump would hold back the
    // pump's later wake-ups and with them the report that closes the window.
    m_controller->SetOwnerWindow(m_progress->Handle());
    m_progress->Prepare();
    QTimer::singleShot(0, this, [this] {
        if (!ProgressWindowOwnsRecords()) return;
        m_progress->RunModal();
        if (m_controller) m_controller->SetOwnerWindow(m_handle);
        SetUiEnabled(true);
    });
}

void TFormMain::ShowInformation(const std::string& text) {
    ShowMessageBox(*m_link.state, text, true, this);
}

void TFormMain::HideAfterSplash() {
    HideToTray(*this, *m_link.state);
    setWindowOpacity(1.0);
}

void TFormMain::ShowDetectionResults() {
    m_page->ShowDetectionResults(m_dispatcher->LastDetectionDate());
    if (m_block) m_block->SetDataReady();
    // Power saving that was on at the last exit runs again once the machine is known.
    if (!m_powerResumed && m_powerSave) {
        m_powerResumed = true;
        if (m_powerSave->ResumeAtStartup() == PowerSaveLink::ResumeOutcome::OtherSaver &&
            m_link.state->splashArgument != "-splash") {
            ShowNoticeBox(*m_link.state, this, kOtherSaverAtStartupTitle, kOtherSaverAtStartupText);
        }
        if (m_powerPage != nullptr) m_powerPage->RefreshState();
    }
}

void TFormMain::ReadMemoryOptimisationSettings() {
    SettingsStore settings(m_link.settings);
    m_sensorThread->SetSettings({settings.ReadBool(SettingId::AutoMemDefrag),
                                 settings.ReadInteger(SettingId::AutoMemDefragPercent),
                                 settings.ReadBool(SettingId::MemDefragWhenIdle)});
}

TFrameTemperature* TFormMain::MakeTemperaturePage() {
    TFrameTemperature::Context context;
    context.stores = m_stores.get();
    context.loop = &m_directory.Loop();
    context.warnings = &m_popups->Warnings();
    context.settings = m_link.settings;
    context.totalPhysicalMemoryMegabytes = m_link.state->totalPhysicalMemoryMegabytes;
    context.optimizeMemory = [this] { RunMemoryOptimization(); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, *m_link.state); };
    m_temperaturePage = new TFrameTemperature(std::move(context));
    m_stores->SetTemperaturePage(m_temperaturePage->Handle());
    return m_temperaturePage;
}

TFramePerformance* TFormMain::MakePerformancePage() {
    TFramePerformance::Context context;
    context.loop = &m_directory.Loop();
    context.programFolder = m_link.programFolder;
    BenchmarkRun::Context& run = context.run;
    run.settings = m_link.settings;
    run.confirmNotice = [this] {
        return TFrmConfirmAwayMode::Execute("ConfirmPerformance", m_link.settings, this, m_link.state);
    };
    run.askQuestion = [this](const std::string& text) { return ShowMessageBox(*m_link.state, text, false, this); };
    run.showMessage = [this](const std::string& text) { ShowMessageBox(*m_link.state, text, true, this); };
    // Power saving pauses for the run and comes back however the run ends.
    run.stopPowerSaving = [this] { return m_powerSave->HoldForBenchmark(); };
    run.restartPowerSaving = [this] {
        m_powerSave->ReleaseAfterBenchmark();
        if (m_powerPage != nullptr) m_powerPage->RefreshState();
    };
    run.setBusy = [this](bool busy) { m_link.state->busy = busy; };
    run.allowTemperatureAlarm = [this](bool allowed) { m_temperatureAlarmAllowed = allowed; };
    context.lockNavigation = [this](bool locked) { m_pages->SetEnabled(!locked); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, *m_link.state); };
    m_performancePage = new TFramePerformance(std::move(context));
    return m_performancePage;
}

TFramePowerSave* TFormMain::MakePowerPage() {
    TFramePowerSave::Context context;
    context.link = m_powerSave.get();
    context.loop = &m_directory.Loop();
    context.directory = &m_directory;
    context.state = m_link.state;
    context.showMessageBox = [this](std::string_view text) { ShowMessageBox(*m_link.state, text, true, this); };
    context.showNoticeBox = [this](std::string_view title, std::string_view text) {
        ShowNoticeBox(*m_link.state, this, title, text);
    };
    context.hideToTray = [this] { HideToTray(*this, *m_link.state); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, *m_link.state); };
    m_powerPage = new TFramePowerSave(std::move(context));
    m_powerSave->SetPageWindow(m_powerPage->Handle());
    return m_powerPage;
}

void TFormMain::RedrawCategory(Category category) {
    m_page->RedrawCategory(category);
}

namespace {

// The tab of a start page; the advanced tools are a menu, not a tab.
std::optional<MainPage> TabOfStartPage(StartPage page) {
    switch (page) {
        case StartPage::Hardware:
            return MainPage::Hardware;
        case StartPage::Temperature:
            return MainPage::Temperature;
        case StartPage::Benchmark:
            return MainPage::Performance;
        case StartPage::PowerSave:
            return MainPage::PowerSave;
        case StartPage::Optimizer:
            return MainPage::Optimizer;
        case StartPage::ComputerBuy:
            return std::nullopt;
        case StartPage::Drivers:
            return MainPage::Drivers;
    }
    return std::nullopt;
}

}  // namespace

void TFormMain::OpenStartPage() {
    if (!m_startPage) return;
    TESSEL_TRACE("messages", "start page " << static_cast<int>(*m_startPage) << " opened");
    if (const auto tab = TabOfStartPage(*m_startPage)) m_pages->Select(static_cast<int>(*tab));
}

void TFormMain::RestoreWindow() {
    ShowRestored(*this);
}

std::int64_t TFormMain::WndProc(platform::WindowMessage& message) {
    switch (message.message) {
        case kRestoreMainWindowMessage:
            TESSEL_TRACE("messages", "main window: restore");
            RestoreWindow();
            return 0;
        case kHardwareRecordMessage:
            if (const auto* envelope = message.Parameter<THardwareEnvelope>(); envelope && !m_shuttingDown) {
                // Reports posted before the progress window took them over still belong to it.
                if (ProgressWindowOwnsRecords()) {
                    m_progress->HandleRecord(*envelope);
                } else {
                    m_dispatcher->OnHardwareRecord(*envelope);
                }
            }
            return 0;
        case kOpenPageMessage:
            // A second instance's page: at once when the first detection is done, else when it is.
            if (message.wParam <= static_cast<std::uint64_t>(StartPage::Drivers)) {
                m_startPage = static_cast<StartPage>(message.wParam);
                TESSEL_TRACE("messages", "main window: start page " << message.wParam);
                if (m_link.state->detectionComplete) OpenStartPage();
            }
            return 0;
        case kBlockCommandMessage:
            HandleBlockCommand(message);
            return 0;
        case kStopPowerSaveMessage:
            // The engine stopped power saving (only this user's processes may say so).
            if (m_powerSave && m_powerSave->HandleStopMessage(message) && m_powerPage != nullptr) {
                m_powerPage->ResetToStopped();
            }
            return 0;
        default:
            return 0;
    }
}

// Commands of the companion displays and the tray menu. Other processes reach this window only
// through the window directory, whose host accepts connections of this user alone; what the
// command carries (the sensor kind in the block) is checked before it acts.
void TFormMain::HandleBlockCommand(const platform::WindowMessage& message) {
    if (!m_block) return;
    TESSEL_TRACE("messages", "main window: command " << message.wParam << " from process " << message.senderPid);
    switch (static_cast<BlockCommand>(message.wParam)) {
        case BlockCommand::ShowMainWindow:
            if (message.lParam != 0) {
                raise();
                activateWindow();
                m_link.state->SetMinimizedToTray(false);
            } else {
                RestoreWindow();
            }
            return;
        case BlockCommand::OpenProductSite:
            OpenUrl(std::string(m_link.state->chineseUi ? kProductSiteUrl : kEnglishProductSiteUrl),
                    m_link.state->browserPath);
            return;
        case BlockCommand::OpenForum:
            OpenUrl(std::string(kForumUrl), m_link.state->browserPath);
            return;
        case BlockCommand::ComposeFeedback:
            OpenUrl("mailto:" + std::string(kFeedbackAddress) + "?subject=Tessel%20" + m_link.state->programVersion,
                    m_link.state->browserPath);
            return;
        case BlockCommand::Exit:
            if (m_performancePage != nullptr) m_performancePage->SetCancelMark();
            m_link.state->closeToTray = false;
            m_exiting = true;
            close();
            return;
        case BlockCommand::OptimizeMemory:
            RunMemoryOptimization();
            return;
        case BlockCommand::ShowPowerPage:
            RestoreWindow();
            m_pages->Select(static_cast<int>(MainPage::PowerSave));
            return;
        case BlockCommand::EnterAwayMode:
            if (m_link.state->busy) return;
            RestoreWindow();
            if (m_pages->Select(static_cast<int>(MainPage::PowerSave)) && m_powerPage != nullptr &&
                !m_powerSave->Wrapper().AwayModeOn()) {
                m_powerPage->RequestAwayMode();
            }
            return;
        default:
            // The taskbar display, the floating monitor, away mode and the options dialog answer
            // with their subsystems; unknown numbers are ignored.
            return;
    }
}

// After the hardware page's status refresh: the tray tip, and the values the companion displays
// read from the shared block.
void TFormMain::PublishStatus(const SensorStatusView& status) {
    std::string tip = "Tessel";
    if (!status.statusText.empty()) tip += "\r" + status.statusText;
    if (m_tray != nullptr) {
        QString text = QString::fromStdString(tip);
        text.replace('\r', '\n');
        m_tray->setToolTip(text);
    }
    if (m_powerSave) m_powerSave->SetCoolingReadings(CoolingReadingsFrom(*m_stores));
    m_sensorThread->SetReadings({m_stores->g_MemoryLoad, m_stores->g_CpuUsage});
    for (const HotPart& part : status.hotParts) {
        const std::optional<WarningSensor> sensor = part.name == "处理器" ? std::optional(WarningSensor::Cpu)
                                                    : part.name == "显卡" ? std::optional(WarningSensor::Graphics)
                                                    : part.name == "硬盘" ? std::optional(WarningSensor::Disk)
                                                    : part.name == "主板" ? std::optional(WarningSensor::Board)
                                                                          : std::nullopt;
        // A benchmark heats the machine on purpose: no warnings while it runs.
        if (sensor && m_temperatureAlarmAllowed) m_popups->RaiseTemperatureWarning(*sensor);
    }
    for (int window = 0; window < static_cast<int>(kPopupSlotCount); ++window) {
        m_directory.Loop().PostMessage(m_popups->Popup(window).Handle(), kPopupRefreshMessage);
    }
    if (!m_block) return;
    const BatteryStatus& battery = m_stores->g_BatteryStatus;
    m_block->SetBatteryLevel(battery.chargeLevel);
    m_block->SetBatteryTexts(battery.powerState.Text(), battery.timeToFull.Text(), battery.remainingTime.Text());
    // The tip without its first character, as the companions expect it.
    m_block->SetTrayText(std::string_view(tip).substr(1));
    m_block->NotifyMonitor();
}

void TFormMain::RunMemoryOptimization() {
    if (IsFullScreenAppActive()) return;
    m_link.state->HideAllPopups();
    const MemoryOptimizationResult result = OptimizeMemory(SystemMemoryFacilities());
    TESSEL_TRACE("messages", "memory optimisation: " << result.message);
    m_lastMemoryOptimization = result.message;
    SettingsStore settings(m_link.settings);
    // The report is optional when memory was freed; when nothing could be, the user learns why.
    if (!result.reclaimed || settings.ReadBool(SettingId::ShowMemDefragInfo))
        m_popups->ShowMemoryReport(result.message);
    if (settings.ReadBool(SettingId::AutoClearClipboard)) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
    }
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void TFormMain::mouseMoveEvent(QMouseEvent* event) {
    // The window has no frame: it is dragged by its body.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

}  // namespace tessel
