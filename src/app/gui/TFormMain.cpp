/*
 * Builds the program's frameless main window and ties it to the ProgramSession: the banner and its
 * menu, the tab row and page stack handed to a PageHost, the update status line, the pop-ups, the
 * tray icon and the monitor menu. Every page and dialog gets a Context of callbacks that lead back
 * into the session or into this window. The temperature, power, new-machine and optimizer pages
 * are made when their tab is first selected, so their member pointers may be null and their uses
 * check them. The constructor installs the session's command handler and shutdown hook; ShutDown
 * and TearDownBefore remove pages before the subsystems they use, and the destructor removes the
 * hooks again.
 */
#include "app/gui/TFormMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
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
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

#include "app/CompanionFiles.h"
#include "app/InstanceHandOver.h"
#include "app/OsProfile.h"
#include "app/ProductInfo.h"
#include "app/Promotion.h"
#include "app/ScoreReportFacts.h"
#include "app/SecuritySuite.h"
#include "app/SystemHelpers.h"
#include "app/TWomOSInfo.h"
#include "app/UrlOpener.h"
#include "app/WebSearch.h"
#include "app/gui/CaptureMainWindow.h"
#include "app/gui/HideToTray.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/PageHost.h"
#include "app/gui/TFrmAdvTools.h"
#include "app/gui/TFrmConfirmOrvex.h"
#include "app/gui/TFrmProgress.h"
#include "app/gui/TQuillonForm.h"
#include "app/gui/UpdateStatusLine.h"
#include "base/Log.h"
#include "base/TextCodec.h"
#include "benchmark/BenchmarkRun.h"
#include "benchmark/CompanionBenchmarkLibraries.h"
#include "benchmark/ScoreReport.h"
#include "benchmark/StressTestProcesses.h"
#include "benchmark/TViewScore.h"
#include "benchmark/gui/TFrameComputerBuy.h"
#include "benchmark/gui/TFramePerformance.h"
#include "core/FullScreenDetection.h"
#include "core/GlobalDataLayout.h"
#include "drivers/DisplayRecovery.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/DriverRows.h"
#include "drivers/DriverScanFacts.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/gui/TDriverNotices.h"
#include "drivers/gui/TDrvHelpForm.h"
#include "drivers/gui/TDrvReportForm.h"
#include "drivers/gui/TDrvUpdateFrame.h"
#include "hardware/gui/TFrameHardware.h"
#include "monitor/gui/TFrameTemperature.h"
#include "monitor/gui/TFrmTray.h"
#include "monitor/gui/TPopupNotifier.h"
#include "net/FormEncoding.h"
#include "net/WebServiceAddress.h"
#include "optimizer/OptiPrivileges.h"
#include "optimizer/OptimizerParts.h"
#include "optimizer/gui/TFrame_Opti.h"
#include "options/gui/TFrmOption.h"
#include "phone/UsbPhonePresence.h"
#include "phone/gui/TPKForm.h"
#include "platform/LogonStart.h"
#include "platform/OpenClDevices.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/SystemFolders.h"
#include "platform/Volumes.h"
#include "powersave/gui/TFramePowerSave.h"
#include "powersave/gui/TFrmConfirmAwayMode.h"
#include "settings/RegistrySettings.h"
#include "tools/gui/TWIFIForm.h"
#include "ui/TKXSwitchButton.h"
#include "ui/TLogPanel.h"
#include "ui/TShadowForm.h"

namespace tessel {
namespace {

// The window's background, Windows colour 7619363 (0x00BBGGRR).
constexpr QRgb kBackground = qRgb(0x23, 0x43, 0x74);

// The tips worker's lines as a log panel shows them.
std::vector<LogPanelLine> LogLines(const std::vector<TipsLogNode>& nodes) {
    // Each tips node becomes one panel line of its label, value and third text, in the same order;
    // an empty list gives no lines.
    std::vector<LogPanelLine> lines;
    for (const auto& node : nodes) lines.push_back({node.label, node.value, node.thirdText});
    return lines;
}

// Where the security suite's installer is downloaded from.
constexpr std::string_view kSuiteInstallerUrl = "https://tessel.example/orvex/OrvexSetup.exe";

// Where the log panels sit on their pages.
const QRect kTemperatureLogGeometry(550, 345, 240, 100);
// Positions within each page; AddLogPanel also takes a width of 400 or more as the mark of a wide
// panel.
const QRect kPowerLogGeometry(12, 230, 530, 200);

}  // namespace

// m_commands is built in the initializer, before the body runs; BuildChrome must come first
// because it makes m_pages, which CreatePages fills, and m_updateLine, which the command handler
// consults.
TFormMain::TFormMain(ProgramSession& session, std::optional<StartPage> startPage, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_session(session), m_commands(session, *this, startPage) {
    QBoxLayout* tabs = BuildChrome();
    CreatePopups();
    CreatePages(tabs);
    // The progress window passes every record it receives back to the session's dispatcher.
    m_progress = new TFrmProgress(
        m_session.Loop(), [this](const THardwareEnvelope& envelope) { m_session.DispatchRecord(envelope); }, this);
    m_session.SetWindows(this);
    // Installed only once the window is complete, so a message the session forwards finds the
    // pages, pop-ups and status line in place.
    m_session.SetCommandHandler([this](platform::WindowMessage& message) -> std::int64_t {
        // The update status line sees each message first; one it takes answers 0 and never reaches
        // the command table.
        if (m_updateLine->HandleMessage(message.message)) return 0;
        return m_commands.Handle(message);
    });
    // The session names each shutdown step; TearDownBefore removes the window's part that depends
    // on that step's subsystem.
    m_session.SetShutdownHook([this](std::string_view step) { TearDownBefore(step); });
}

// The window's frame: banner with its buttons, the tab row, the page area and the status line.
QBoxLayout* TFormMain::BuildChrome() {
    setWindowTitle(QString::fromStdString(MainWindowCaption()));
    setFixedSize(800, 570);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred on the primary screen's available area; without a screen the window stays where
        // Qt places it.
        move(screen->availableGeometry().center() - rect().center());
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kBackground));
    setPalette(palette);
    // Without this the frameless window would not fill its background with the palette's window
    // colour.
    setAutoFillBackground(true);

    setWindowIcon(QIcon(":/skin/MAINICON.png"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The banner, with the window's own minimise and close buttons on it.
    auto* banner = new QLabel(this);
    banner->setPixmap(QPixmap(":/skin/topbanner.png"));
    banner->setFixedSize(800, 64);
    // The banner label carries its own layout: the stretch pushes the three buttons to the right
    // edge, 4 pixels from the top and 6 from the right.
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
    // Closing from the banner goes through CloseOrHide, so close-to-tray applies here as it does
    // in closeEvent.
    connect(close, &QPushButton::clicked, this, &TFormMain::CloseOrHide);
    // CreateMenus also makes m_displays and the tray icon.
    CreateMenus();
    connect(options, &QPushButton::clicked, this, [this, options] {
        // The menu opens with its top-left at the button's bottom-left, and not at all while the
        // busy flag is set.
        if (!m_session.State().busy) m_mainMenu->popup(options->mapToGlobal(QPoint(0, options->height())));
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
    // The host reads the session's busy flag, so tab selection is refused while any worker has it
    // set.
    m_pages = new PageHost(m_session.State(), tabs, pageArea, this);
    // Stretch factor 1 gives the page area all the height the banner, tabs and status line leave.
    layout->addWidget(pageArea, 1);
    // The status line: the versions and the update check.
    UpdateCheckContext update;
    update.programFolder = m_session.ProgramFolder();
    update.programVersion = m_session.State().programVersion;
    // The status line's posted messages come back to this window, where the command handler lets
    // m_updateLine take them first.
    update.postToWindow = [this](std::uint32_t message) { m_session.Loop().PostMessage(Handle(), message); };
    update.machineIdentifier = [this] { return m_session.Statistics().Identity().machineId; };
    update.usagePing = [this](const std::string& kind, const std::string& action) {
        m_session.Statistics().SendStatPing(kind, action);
    };
    update.clock = &DefaultClock();
    update.loadLibrary = [folder = m_session.ProgramFolder()](const std::filesystem::path& path) {
        return CompanionFiles(folder).LoadCompanionLibrary(path);
    };
    // The close hook ends the program through CloseForGood, past close-to-tray.
    UpdateStatusLine::Hooks updateHooks{&m_session.State(), [this] { CloseForGood(); },
                                        [this](const std::string& address) { OpenUrl(address); },
                                        std::string(kProductSiteUrl)};
    m_updateLine = new UpdateStatusLine(m_session.State().versionStatusText, std::move(update), updateHooks, this);
    layout->addWidget(m_updateLine);
    TShadowForm::Attach(this);
    // Returned so that CreatePages can fill the row with the page tabs.
    return tabs;
}

// The five pop-ups, hidden until a part runs hot or memory was optimised.
void TFormMain::CreatePopups() {
    TPopupNotifier::Context popups;
    popups.state = &m_session.State();
    popups.loop = &m_session.Loop();
    popups.stores = &m_session.Stores();
    popups.warnings = &m_session.Warnings();
    popups.settings = m_session.Settings();
    popups.osMajorVersion = m_session.PowerSaving()->OsMajorVersion();
    // 0 when there is no power link or power saving is off, else the current scheme number.
    popups.powerSavingMode = [this] {
        PowerSaveLink* link = m_session.PowerSaving();
        if (link == nullptr) return 0;
        const PowerSaveValues values = link->Status().Get();
        return values.on ? values.scheme : 0;
    };
    // Select makes the power page if needed; when it refuses, for example while busy, nothing
    // starts and only the links are refreshed.
    popups.enableSmartCooling = [this] {
        RestoreWindow();
        if (m_pages->Select(static_cast<int>(MainPage::PowerSave)) && m_powerPage != nullptr) {
            m_powerPage->StartFromOthers(SchemeWhileOn(1, m_session.PowerSaving()->OsMajorVersion()));
        }
        m_popups->RefreshSmartCoolingLinks();
    };
    popups.openWebPage = [this](const std::string& path, const std::string& query) {
        // A leading slash is dropped and a query added only when present: path "/help" with query
        // "a=1" gives the product site followed by "help?a=1".
        OpenUrl(std::string(kProductSiteUrl) + (path.starts_with('/') ? path.substr(1) : path) +
                (query.empty() ? "" : "?" + query));
    };
    popups.usagePing = [this](const std::string& event) { m_session.Statistics().SendUsageEvent(event); };
    m_popups = std::make_unique<TPopupNotifier>(std::move(popups));
}

// The hardware page at once, the others when their tab is first selected.
void TFormMain::CreatePages(QBoxLayout* tabs) {
    TFrameHardware::Context page;
    page.stores = &m_session.Stores();
    page.loop = &m_session.Loop();
    page.programFolder = m_session.ProgramFolder();
    page.search = [this](const std::string& text) { OpenUrl(WebSearchUrl(text, m_session.State().chineseUi)); };
    page.openUrl = [this](const std::string& address) {
        if (address.find("http://") != std::string::npos || address.find("https://") != std::string::npos) {
            OpenUrl(address);
        } else {
            OpenUrl(WebSearchUrl(address, m_session.State().chineseUi));
        }
    };
    // Built at each call, so the time is that of the report being made.
    page.reportHeader = [this] {
        return ReportHeaderFacts{m_session.State().programVersion,
                                 QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(),
                                 std::string(kSiteHost)};
    };
    page.openDocument = [](const std::filesystem::path& file) { OpenDocument(file); };
    // Opening hides the pop-ups before setting the modal flag; closing only clears the flag.
    page.modal = [this](bool open) {
        if (open) m_session.State().HideAllPopups();
        m_session.State().modalDialog = open;
    };
    page.captureMainWindow = [this] { CaptureMainWindow(*this, m_session.State()); };
    page.smartHelper = [this] { return m_session.SmartHelper(); };
    page.smartAcknowledgements = &m_session.SmartAcknowledged();
    page.forumSite = std::string(kForumUrl);
    // At most one trailing slash is removed, so "x/" becomes "x".
    if (page.forumSite.ends_with('/')) page.forumSite.pop_back();
    // A hotspot is offered on portable machines whose adapter can host one.
    page.wifiAvailable = [this] {
        TWiFiHelper* wifi = m_session.WifiHelper();
        // The && chain stops early: with no helper or a machineForm of 0, Refresh is never called.
        return wifi != nullptr && m_session.Stores().SummaryParams().machineForm != 0 && wifi->Refresh() &&
               wifi->HasHostingAdapter(false);
    };
    page.openWifi = [this](std::function<void()> closed) { OpenWifiForm(std::move(closed)); };
    page.usagePing = [this](const std::string& event) { m_session.Statistics().SendUsageEvent(event); };
    // The tips worker's answer is turned into panel lines before the page's callback sees it.
    page.loadAdvice = [this](const std::string& section, std::function<void(std::vector<LogPanelLine>)> shown) {
        m_session.Tips().Start(
            section, [shown = std::move(shown)](const std::vector<TipsLogNode>& nodes) { shown(LogLines(nodes)); });
    };
    page.openDiskCheck = [this] {
        // Select makes the page if needed and may refuse; the disk check opens only after it
        // succeeded.
        if (m_pages->Select(static_cast<int>(MainPage::Performance)) && m_performancePage != nullptr) {
            m_performancePage->OpenDiskCheck();
        }
    };
    page.openPhoneBench = [this] {
        if (m_pages->Select(static_cast<int>(MainPage::Performance)) && m_performancePage != nullptr) {
            m_performancePage->OpenPhoneBench();
        }
    };
    page.openComparison = [this] { OpenComparison(); };
    page.share = [this] { ShareCapture(); };
    page.makeConfigurationPicture = [this] { MakeConfigurationPicture(); };
    page.driverStripLink = [this](DriverStripState state) {
        // "查看详情" opens the driver page; "重新扫描" and, after a network failure, "查看详情"
        // scan again.
        if (state == DriverStripState::Found) {
            // Found opens the driver page; every other state starts a new scan when the notices
            // exist.
            OpenDriverPage();
        } else if (m_driverNotices != nullptr) {
            m_driverNotices->StartScan();
        }
    };
    // Made before the driver notices, whose callbacks draw the driver strip on it.
    m_page = new TFrameHardware(std::move(page), this);
    // Made before the driver page, whose startScan callback and scan results go through
    // m_driverNotices.
    CreateDriverNotices();
    // The overview counts once per run, unless the program started hidden in the tray.
    if (m_session.State().splashArgument != "-splash") m_session.Statistics().SendStatPing("open", "p_main");
    // The order of these calls fixes each tab's index, and Select and the PageSelected checks
    // address tabs by static_cast<int> of MainPage values, so those values follow this order. The
    // hardware factory only returns the page already made.
    m_pages->AddPage(
        QString::fromUtf8("硬件检测"), [this] { return m_page; }, true);
    m_pages->AddPage(
        QString::fromUtf8("温度监测"), [this] { return MakeTemperaturePage(); }, false);
    m_pages->AddPage(
        QString::fromUtf8("性能测试"), [this] { return MakePerformancePage(); }, true);
    // The pages of subsystems this build does not have yet keep their tabs, disabled.
    m_pages->AddPage(
        QString::fromUtf8("节能降温"), [this] { return MakePowerPage(); }, false);
    m_pages->AddPage(
        QString::fromUtf8("新机推荐"), [this] { return MakeComputerBuyPage(); }, false);
    m_pages->AddPage(
        QString::fromUtf8("电脑优化"), [this] { return MakeOptimizerPage(); }, false);
    m_pages->AddPage(
        QString::fromUtf8("驱动管理"), [this] { return MakeDriverPage(); }, true);
    // A null factory: this tab is painted disabled and every Select of it is refused.
    m_pages->AddPage(QString::fromUtf8("电脑维修"), nullptr, false);
    // Each activation of the optimizer's tab detects, unless its tree is filled already.
    connect(m_pages, &PageHost::PageSelected, this, [this](int index) {
        // Runs on each selection of the optimizer tab, but only once its page exists.
        if (index == static_cast<int>(MainPage::Optimizer) && m_optiPage != nullptr) m_optiPage->RequestDetection();
    });
    // The stretch after the last tab keeps the row left-aligned.
    tabs->addStretch();
    // Makes the hardware tab current; if the busy flag were already set this would be refused and
    // no tab would be marked.
    m_pages->Select(static_cast<int>(MainPage::Hardware));
    // The stores receive the hardware page's handle so they can address it.
    m_session.Stores().SetHardwarePage(m_page->Handle());
    // The page's rescan request goes to Rescan, which locks the UI before starting.
    connect(m_page, &TFrameHardware::RescanRequested, this, &TFormMain::Rescan);
}

void TFormMain::CreateMenus() {
    m_mainMenu = new QMenu(this);
    connect(m_mainMenu->addAction(QString::fromUtf8("设置")), &QAction::triggered, this,
            [this] { OpenOptions(OptionTab::General); });
    connect(m_mainMenu->addAction(QString::fromUtf8("检查更新")), &QAction::triggered, this,
            [this] { m_updateLine->CheckForUpdate(0); });
    connect(m_mainMenu->addAction(QString::fromUtf8("高级工具")), &QAction::triggered, this,
            [this] { OpenAdvancedTools(); });
    m_mainMenu->addSeparator();
    // Built once and captured by value by both site actions; the privacy page is the site plus
    // "privacy".
    const std::string site = "https://" + std::string(kSiteHost) + "/";
    connect(m_mainMenu->addAction(QString::fromUtf8("官方网站")), &QAction::triggered, this,
            [this, site] { OpenUrl(site); });
    connect(m_mainMenu->addAction(QString::fromUtf8("隐私保护")), &QAction::triggered, this,
            [this, site] { OpenUrl(site + "privacy"); });
    connect(m_mainMenu->addAction(QString::fromUtf8("关于我们")), &QAction::triggered, this, [this] {
        // "\r" separates the version line from the status text; message texts use it as their line
        // break.
        tessel::ShowInformation(
            m_session.State(),
            "Tessel " + m_session.State().programVersion + "\r" + m_session.State().versionStatusText, this);
    });

    // The displays come before the tray icon, whose context menu is m_displays->Menu().
    CreateMonitorDisplays();
    CreatePromotion();
    // Without a notification area m_tray stays null; balloons, tooltips and close-to-tray all
    // check it, so closing then really closes.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        TESSEL_TRACE("messages", "main window: no notification area; the monitor menu opens from the taskbar bar");
        return;
    }
    m_tray = new QSystemTrayIcon(QIcon(":/skin/TrayIcon.png"), this);
    m_tray->setToolTip("Tessel");
    m_tray->setContextMenu(m_displays->Menu());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click (Trigger) is passed as true, any other activation as false.
        RestoreFromTray(*this, m_session.State(), reason == QSystemTrayIcon::Trigger);
    });
    m_tray->show();
}

// The monitor menu shared by the tray icon and the taskbar display, and the companions' switches.
void TFormMain::CreateMonitorDisplays() {
    TFrmTray::Context displays;
    displays.block = m_session.SharedBlock();
    displays.windows = &m_session.Directory();
    displays.programFolder = m_session.ProgramFolder();
    displays.settings = m_session.Settings();
    // A menu command is dressed as the block command message from the main window, command in
    // wParam, and handled at once by the command table.
    displays.command = [this](BlockCommand command) {
        // The menu's commands are the companions' ones, carried out here without a round trip.
        platform::WindowMessage message;
        message.window = m_session.MainWindow();
        message.message = kBlockCommandMessage;
        message.wParam = static_cast<std::uint64_t>(command);
        m_commands.Handle(message);
    };
    displays.facts = [this] {
        MonitorMenuFacts facts;
        facts.progressShown = m_progress != nullptr && m_progress->isVisible();
        facts.modalOpen = m_session.State().modalDialog;
        // Detection counts as running until it is complete and also while the busy flag is set.
        facts.detectionRunning = !m_session.State().detectionComplete || m_session.State().busy;
        return facts;
    };
    displays.trustedCompanion = [folder = m_session.ProgramFolder()](const std::filesystem::path& path) {
        // A companion counts only when the companion check accepts it; every other verdict gives
        // false.
        return CompanionFiles(folder).CheckCompanionFile(path) == CompanionVerdict::Accepted;
    };
    // Empty until the hardware page exists.
    displays.sensorStatusText = [this] { return m_page != nullptr ? m_page->SensorStatusText() : std::string(); };
    displays.hideAllPopups = [this] { m_session.State().HideAllPopups(); };
    displays.showBalloon = [this](const std::string& title, const std::string& text) {
        // Without a tray icon the balloon is dropped; "\r" in its text becomes a line break.
        if (m_tray == nullptr) return;
        m_tray->showMessage(QString::fromStdString(title), QString::fromStdString(text).replace('\r', '\n'),
                            QSystemTrayIcon::Warning);
    };
    displays.fullScreenActive = [] { return IsFullScreenAppActive(); };
    // ShowBand sets showBand, any other id showMonitor; the same value is written to the settings
    // file.
    displays.remember = [this](SettingId id, bool on) {
        (id == SettingId::ShowBand ? Settings().showBand : Settings().showMonitor) = on;
        SettingsStore(m_session.Settings()).WriteBool(id, on);
    };
    m_displays = new TFrmTray(std::move(displays), this);
}

// These three forward to the monitor displays made in CreateMonitorDisplays.
void TFormMain::ToggleTaskbarDisplay() {
    m_displays->ToggleTaskbarDisplay();
}

void TFormMain::ToggleMonitor() {
    m_displays->ToggleMonitor();
}

void TFormMain::ToggleMonitorTopmost() {
    m_displays->ToggleMonitorTopmost();
}

void TFormMain::OpenOptionsDialog() {
    // The options dialog does not open while the progress window is on screen.
    if (m_progress != nullptr && m_progress->isVisible()) return;
    OpenOptions(OptionTab::General);
}

void TFormMain::CloseOrHide() {
    // The same condition as in closeEvent: m_exiting, set by CloseForGood, makes both close for
    // real.
    if (m_session.State().closeToTray && m_tray != nullptr && !m_exiting) {
        HideToTray(*this, m_session.State());
        return;
    }
    close();
}

void TFormMain::Rescan() {
    // Nothing happens without a detection controller.
    if (m_session.Controller() == nullptr) return;
    // The detection that follows shows the displays as they are now, not as they were at start.
    if (const TGlobalData* block = m_session.SharedBlock()) {
        // The displays' present visibility goes into the settings that ShowDetectionResults
        // applies after detection.
        Settings().showMonitor = block->MonitorShown();
        Settings().showBand = block->BandShown();
    }
    m_page->ShowPlaceholders();
    // SetUiEnabled(true) comes back in RunProgressWindow, after the progress window's modal run.
    SetUiEnabled(false);
    m_session.Rescan();
}

TFormMain::~TFormMain() {
    // ShutDown returns at once if closeEvent already ran it; the hooks are then cleared so the
    // session no longer calls into this window.
    ShutDown();
    m_session.SetShutdownHook({});
    m_session.SetCommandHandler({});
    m_session.SetWindows(nullptr);
}

void TFormMain::EndSession() {
    TESSEL_TRACE("messages", "main window: the session ends");
    m_session.EndSession();
    // The tray icon is hidden once the session has ended, so none is left behind.
    if (m_tray != nullptr) m_tray->hide();
}

// Every worker stops, and is waited for, in the session's order; the window's pages go just before
// the subsystem they are built on. The shared block goes last so the companion displays see the
// program's values until it has really ended.
void TFormMain::ShutDown() {
    // Runs once, from closeEvent or from the destructor, whichever comes first.
    if (m_shutDown) return;
    m_shutDown = true;
    // The promotion worker ends (its wait or its request) before its pop-up goes.
    m_session.StopPromotion();
    // Each pointer is nulled after its delete so later checks skip the deleted object.
    delete m_quillon;
    m_quillon = nullptr;
    // The optimizer's page waits for its worker, which uses the model.
    delete m_optiPage;
    m_optiPage = nullptr;
    if (m_tray != nullptr) m_tray->hide();
    // The floating monitor and the taskbar display go before the block they read.
    if (m_displays != nullptr) {
        // Both displays are switched off here, before the session closes.
        m_displays->SetMonitorVisible(false);
        m_displays->SetTaskbarDisplay(false);
    }
    // The stress tests end with the program: asked to, not waited for; only this folder's own of
    // this user, never a program of the same name of someone else's.
    for (const int pid : FindOwnStressTests(m_session.ProgramFolder(), platform::CurrentUserId())) {
        // The terminate signal with a zero wait: each process is asked to end and not waited for.
        platform::TerminateProcess(pid, {platform::TerminateSignals::Term, std::chrono::milliseconds(0)});
    }
    m_session.Close();
}

void TFormMain::TearDownBefore(std::string_view step) {
    // Steps are matched by exact name; any other step leaves the window as it is.
    if (step == "wifi hotspot") {
        // An open hotspot window finishes its start or stop and goes before the helper does.
        delete m_wifiForm.data();
    } else if (step == "drivers") {
        // The driver page pauses its downloads and waits for an install before the library goes.
        delete m_driverPage;
        // Nulled so the driver callbacks, which check m_driverPage, stop reaching the page.
        m_driverPage = nullptr;
    } else if (step == "benchmark") {
        // A benchmark still running stops (and hands power saving back) before the engine goes.
        if (m_performancePage != nullptr) {
            // The cancel mark is set before the delete, so a run in progress sees it while the
            // page is destroyed.
            m_performancePage->SetCancelMark();
            delete m_performancePage;
            m_performancePage = nullptr;
        }
        // The alarm is allowed again, since a run may have switched it off through
        // allowTemperatureAlarm.
        m_session.SetTemperatureAlarmAllowed(true);
    } else if (step == "power saving") {
        // The page goes before the engine it drives; the engine restores the machine's own scheme.
        if (m_powerPage != nullptr) {
            // The engine forgets the page's handle before the page goes, so it posts nothing to a
            // deleted window.
            m_session.PowerSaving()->SetPageWindow(0);
            delete m_powerPage;
            m_powerPage = nullptr;
        }
    } else if (step == "pop-ups") {
        if (m_temperaturePage != nullptr) {
            // The stores forget the temperature page's handle before it is deleted, for the same
            // reason.
            m_session.Stores().SetTemperaturePage(0);
            delete m_temperaturePage;
            m_temperaturePage = nullptr;
        }
        // After this m_popups is null; OnSensorReport and RunMemoryOptimization check it before
        // use.
        m_popups.reset();
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // With close-to-tray the window goes to the notification area instead of closing.
    if (m_session.State().closeToTray && m_tray != nullptr && !m_exiting) {
        event->ignore();
        HideToTray(*this, m_session.State());
        return;
    }
    // While the question is open the close is ignored; the answer calls CloseForGood, and that
    // second close passes because m_rebootAsked is then set.
    if (AskRebootBeforeClose()) {
        event->ignore();
        return;
    }
    // ShutDown runs before Qt's own close handling, while the window is still whole.
    ShutDown();
    QWidget::closeEvent(event);
}

void TFormMain::ShowFailureAndClose(const std::string& message) {
    // The program ends once the user has read why: this message waits.
    ShowMessageBox(m_session.State(), message, true, this);
    // The progress window may be running its modal loop below the message: it ends too, and the
    // program with both windows.
    if (m_progress != nullptr) m_progress->Abort();
    // CloseForGood clears close-to-tray, so the window really closes here.
    CloseForGood();
}

void TFormMain::SetUiEnabled(bool enabled) {
    // The hardware page is disabled along with the tabs.
    if (m_page != nullptr) m_page->setEnabled(enabled);
    if (m_pages != nullptr) m_pages->SetEnabled(enabled);
}

bool TFormMain::ProgressWindowOwnsRecords() const {
    // True only while the session sends records to the progress window's handle.
    return m_progress != nullptr && m_session.RecordsGoTo(m_progress->Handle());
}

void TFormMain::HandleProgressRecord(const THardwareEnvelope& envelope) {
    m_progress->HandleRecord(envelope);
}

void TFormMain::RunProgressWindow() {
    // Reports go to the progress window from now on. Its modal loop starts from Qt's own loop,
    // not inside this report's handler: a loop nested in the message pump would hold back the
    // pump's later wake-ups and with them the report that closes the window.
    m_session.SendRecordsTo(m_progress->Handle());
    // Prepared now, while records already flow to it; the modal run follows on a later turn of the
    // loop.
    m_progress->Prepare();
    QTimer::singleShot(0, this, [this] {
        // If the records were sent elsewhere before the timer fired, the modal run is skipped and
        // the UI stays locked.
        if (!ProgressWindowOwnsRecords()) return;
        m_progress->RunModal();
        // After the modal run records go back to the default target 0, and the tabs and hardware
        // page unlock.
        m_session.SendRecordsTo(0);
        SetUiEnabled(true);
    });
}

void TFormMain::ShowInformation(const std::string& text) {
    tessel::ShowInformation(m_session.State(), text, this);
}

void TFormMain::HideAfterSplash() {
    HideToTray(*this, m_session.State());
    // Full opacity again, so the window is visible the next time it comes out of the tray.
    setWindowOpacity(1.0);
}

void TFormMain::ShowDetectionResults() {
    // The hardware page shows its results with the dispatcher's last detection date.
    m_page->ShowDetectionResults(m_session.Dispatcher().LastDetectionDate());
    if (TGlobalData* block = m_session.SharedBlock()) {
        // Only with a shared block are the companions told the data is ready and the displays
        // restored.
        block->SetDataReady();
        m_session.ApplyTaskbarSensor();
        // The floating monitor and the taskbar display as they were left at the last exit.
        m_displays->SetMonitorVisible(Settings().showMonitor);
        // These settings are the ones Rescan refreshes from the block before a new detection.
        m_displays->SetTaskbarDisplay(Settings().showBand);
    }
    // The automatic update check, once per run.
    m_updateLine->OnDetectionComplete(SettingsStore(m_session.Settings()).ReadBool(SettingId::AutoUpdate));
    // Power saving that was on at the last exit runs again once the machine is known.
    if (m_session.ResumePowerSaving()) {
        ShowNoticeBox(m_session.State(), this, kOtherSaverAtStartupTitle, kOtherSaverAtStartupText);
    }
    // The power page, if made, redraws the state that resuming may have changed.
    if (m_powerPage != nullptr) m_powerPage->RefreshState();
}

void TFormMain::OnSensorReport(const SensorReport& report) {
    // Only sample updates change the tooltip, forecasts and pop-ups; every other update is ignored
    // here.
    if (report.update != SensorUpdate::Sample) return;
    if (m_tray != nullptr) {
        // Qt tells of no hover over a tray icon: the hint is the icon's tooltip.
        std::string tip = "Tessel" + m_displays->HintText();
        // With hint "X" and forecasts "a" and "b" the tip is "TesselX\ra\rb", which the replace
        // below turns into three lines.
        for (const std::string& line : report.forecasts) tip += "\r" + line;
        QString text = QString::fromStdString(tip);
        text.replace('\r', '\n');
        m_tray->setToolTip(text);
        // A part that went above its threshold: a desktop notification besides the pop-up.
        for (const AlertText& alert : report.alerts) {
            // One desktop notification per alert, in the report's order.
            m_tray->showMessage(QString::fromStdString(alert.title), QString::fromStdString(alert.text),
                                QSystemTrayIcon::Warning);
        }
    }
    if (m_temperaturePage != nullptr) m_temperaturePage->SetForecast(report.forecasts);
    // The pop-ups are gone after the "pop-ups" shutdown step.
    if (!m_popups) return;
    for (const PopupRequest& request : report.warnings) m_popups->ShowNotification(request);
    // Every pop-up slot gets the refresh message, whether or not it is shown.
    for (int window = 0; window < static_cast<int>(kPopupSlotCount); ++window) {
        m_session.Loop().PostMessage(m_popups->Popup(window).Handle(), kPopupRefreshMessage);
    }
}

TFrameTemperature* TFormMain::MakeTemperaturePage() {
    TFrameTemperature::Context context;
    context.stores = &m_session.Stores();
    context.loop = &m_session.Loop();
    context.warnings = &m_session.Warnings();
    context.settings = m_session.Settings();
    context.totalPhysicalMemoryMegabytes = m_session.State().totalPhysicalMemoryMegabytes;
    context.optimizeMemory = [this] { RunMemoryOptimization(); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, m_session.State()); };
    context.history = m_session.History();
    context.wallClockMs = [this] { return m_session.WallClockMs(); };
    context.openTemperatureOptions = [this](std::function<void()> closed) {
        // The options dialog's accepted flag is dropped; the page learns only that it closed.
        OpenOptions(OptionTab::Warnings, [closed = std::move(closed)](bool) { closed(); });
    };
    // "进行温度压力测试": only this folder's own stress test of this user counts as running, the one
    // the benchmark page would end.
    StressTestSteps& stress = context.stressTest;
    stress.programFolder = m_session.ProgramFolder();
    // Searched at each call, so a test started or ended outside the page is seen.
    stress.running = [folder = stress.programFolder] {
        return !FindOwnStressTests(folder, platform::CurrentUserId()).empty();
    };
    stress.confirm = [this] {
        return TFrmConfirmAwayMode::Execute("ContirmTemp", m_session.Settings(), this, &m_session.State());
    };
    stress.captureMainWindow = [this](const std::filesystem::path& file) {
        m_session.State().HideAllPopups();
        // Pop-ups are hidden before the grab; the result is whether saving the BMP succeeded.
        return GrabWindowImage(*this, false).save(QString::fromStdString(file.string()), "BMP");
    };
    // A replaced stress program or library is not started; the start-up check has already vouched
    // for the program itself, so the program runs on.
    stress.checkCompanionFile = [folder = stress.programFolder](const std::filesystem::path& file) {
        return CompanionFiles(folder).CheckCompanionFile(file) == CompanionVerdict::Accepted;
    };
    // Started and left to run on its own; the platform's reaper collects it when it ends.
    stress.start = [](const std::filesystem::path& program, const std::string& parameter) {
        // The program and its one parameter form the argument list; a failure is traced and gives
        // false.
        const auto started = platform::Spawn({program.string(), parameter});
        if (!started) TESSEL_TRACE("monitor", started.message);
        return static_cast<bool>(started);
    };
    m_temperaturePage = new TFrameTemperature(std::move(context));
    // TearDownBefore clears this handle again before deleting the page.
    m_session.Stores().SetTemperaturePage(m_temperaturePage->Handle());
    // The temperature page's narrow log panel fills from the "Sensor" tips section.
    m_temperatureLog = AddLogPanel(m_temperaturePage, MainPage::Temperature, kTemperatureLogGeometry, "Sensor");
    return m_temperaturePage;
}

TFramePerformance* TFormMain::MakePerformancePage() {
    TFramePerformance::Context context;
    context.loop = &m_session.Loop();
    context.programFolder = m_session.ProgramFolder();
    BenchmarkRun::Context& run = context.run;
    run.settings = m_session.Settings();
    // The busy flag set through the callbacks below is the one PageHost::Select and the options
    // menu check, so a running test blocks tab changes.
    GlobalState& state = m_session.State();
    run.confirmNotice = [this] {
        return TFrmConfirmAwayMode::Execute("ConfirmPerformance", m_session.Settings(), this, &m_session.State());
    };
    run.askQuestion = [this](const std::string& text) { return ShowMessageBox(m_session.State(), text, false, this); };
    run.showMessage = [this](const std::string& text) { tessel::ShowInformation(m_session.State(), text, this); };
    // Power saving pauses for the run and comes back however the run ends.
    run.stopPowerSaving = [this] { return m_session.PowerSaving()->HoldForBenchmark(); };
    // Power saving is released, and the power page, if made, redraws its state.
    run.restartPowerSaving = [this] {
        m_session.PowerSaving()->ReleaseAfterBenchmark();
        if (m_powerPage != nullptr) m_powerPage->RefreshState();
    };
    run.setBusy = [&state](bool busy) { state.busy = busy; };
    run.allowTemperatureAlarm = [this](bool allowed) { m_session.SetTemperatureAlarmAllowed(allowed); };
    // Locked is the inverse of the host's enabled flag.
    context.lockNavigation = [this](bool locked) { m_pages->SetEnabled(!locked); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, m_session.State()); };
    context.screenTestPhase = [this](std::int64_t phase) {
        TGlobalData* block = m_session.SharedBlock();
        // The band window's handle comes from the shared block; without a block it is 0 and
        // nothing is posted.
        const std::int32_t band = block ? block->View().Int(GlobalDataLayout::kBandWindow) : 0;
        if (band > 0) {
            // The monitor close command carries the test phase as the message's last parameter.
            m_session.Directory().PostMessage(static_cast<platform::WindowHandle>(band), kBlockCommandMessage,
                                              kMonitorCloseCommand, phase);
        }
    };
    TFrmDiskCheck::Context& disk = context.diskCheck;
    // Loop devices are included only when the environment variable holds a nonzero integer.
    disk.includeLoopDevices = qEnvironmentVariableIntValue("TESSEL_DISKCHECK_LOOP") != 0;
    // The scan maps are the user's own, beside their monitoring history.
    if (const auto userData = platform::SpecialFolderPath(platform::SpecialFolder::Data); !userData.empty()) {
        // With no user data folder the scan map folder keeps the context's default.
        disk.scanMapFolder = userData / "tessel" / "DiskScans";
    }
    disk.setBusy = [&state](bool busy) { state.busy = busy; };
    disk.lockNavigation = [this](bool locked) { m_pages->SetEnabled(!locked); };
    disk.ping = [this](const std::string& action) { m_session.Statistics().SendUsageEvent(action); };
    disk.sendDiskReport = [this](const ClassCounts& counts) { m_session.Statistics().SendDiskReport(counts); };
    disk.adviseBackup = [this](const std::string& text) { tessel::ShowInformation(m_session.State(), text, this); };
    disk.openDiskHealth = [this] {
        if (m_page != nullptr) m_page->OpenDiskHealth();
    };
    context.openComparison = [this] { OpenComparison(); };
    context.usagePing = [this](const std::string& event) { m_session.Statistics().SendUsageEvent(event); };
    // The score report goes to the score service through the main window's task manager.
    BenchmarkRanking::Context& ranking = context.ranking;
    // The score server and proxy are read once, when the page is made.
    SettingsStore settings(m_session.Settings());
    ranking.reporter.comm = &m_session.CommManager();
    ranking.reporter.scoreServer = settings.ReadString(SettingId::ScoreServer);
    ranking.reporter.reportKey = m_session.ReportKey();
    ranking.reporter.version = state.programVersion;
    ranking.reporter.openUrl = [this](const std::string& url) { OpenUrl(url); };
    ranking.readerOptions = THttpReadThread::ReaderOptions(settings.ReadProxySetting());
    ranking.machineFacts = [this] {
        std::uint64_t totalFree = 0;
        std::uint64_t totalSize = 0;
        // The largest free space is sent only when the total size came back above 0; otherwise the
        // fact is nullopt.
        const std::uint64_t largest = GetLargestFreeSpace(totalFree, totalSize);
        return ScoreReportFacts(m_session.Stores(), LoadOsProfile(), m_session.Identity(),
                                totalSize > 0 ? std::optional<std::uint64_t>(largest) : std::nullopt);
    };
    // The sums come from a fresh snapshot at each call.
    ranking.sensorSums = [this] { return ScoreSensorSums(*m_session.Stores().Snapshot()); };
    context.openRanking = [this] { m_session.Statistics().SendUsageEvent("p_viewrank"); };
    TFramePhoneBench::Context& phone = context.phone;
    // The phone bench gets its own copy of the same usage callback.
    phone.usagePing = context.usagePing;
    phone.phone = MakePhoneContext();
    phone.confirmNotice = [this] {
        return TFrmConfirmAwayMode::Execute("ConfirmPerformancePhone", m_session.Settings(), this, &m_session.State());
    };
    phone.showMessage = [this](const std::string& text) { tessel::ShowInformation(m_session.State(), text, this); };
    // Phone runs set the same busy flag as benchmarks and disk checks.
    phone.setRunning = [&state](bool running) { state.busy = running; };
    phone.openHelp = [this] { OpenUsbDebuggingHelp(); };
    m_performancePage = new TFramePerformance(std::move(context));
    return m_performancePage;
}

PhoneContext TFormMain::MakePhoneContext() {
    PhoneContext phone;
    const std::filesystem::path folder = m_session.ProgramFolder();
    phone.programFolder = folder;
    // The debug bridge of the program folder when it passes the companion check, else the system's.
    const std::filesystem::path own = folder / "adb";
    std::error_code error;
    // The program folder's own adb only when it exists and the companion check accepts it; an
    // error while checking existence counts as absent, and then the plain name "adb" is used.
    phone.adb = std::filesystem::exists(own, error) &&
                        CompanionFiles(folder).CheckCompanionFile(own) == CompanionVerdict::Accepted
                    ? own
                    : std::filesystem::path("adb");
    phone.fileHash = [](const std::filesystem::path& file) { return Sha256OfFile(file); };
    return phone;
}

void TFormMain::OpenUsbDebuggingHelp() {
    OpenUrl(std::string(kForumUrl) + "usb-debugging.html");
}

void TFormMain::OpenComparison() {
    TPKForm::Context context;
    context.phone = MakePhoneContext();
    context.phonePresent = [this] {
        const TFramePhoneBench* phone = m_performancePage != nullptr ? m_performancePage->PhoneBench() : nullptr;
        // With a phone bench its known state decides; without one, whether a USB debug interface
        // is present.
        return phone != nullptr ? phone->PhoneKnown() : UsbDebugInterfacePresent();
    };
    context.openNBench = [folder = m_session.ProgramFolder()]() -> std::unique_ptr<NBenchLibrary> {
        return CompanionBenchmarkLibraries([folder](std::string_view name) {
                   return CompanionFiles(folder).LoadCompanionLibrary(folder / std::string(name));
               })
            .OpenNBench();
    };
    // hardware_concurrency may report 0; the max turns that into 1.
    context.threadCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    context.storedComputerScore = [this] {
        SettingsStore store(m_session.Settings());
        const std::int32_t last = store.ReadScore(SettingId::LastPKPCScore);
        // The last stored PK score when it is above 0, else the older stored score.
        return last > 0 ? last : store.ReadScore(SettingId::Score2000AndXP);
    };
    context.storeComputerScore = [this](int score) {
        SettingsStore(m_session.Settings()).WriteScore(SettingId::LastPKPCScore, score);
    };
    context.openHelp = [this] { OpenUsbDebuggingHelp(); };
    context.usagePing = [this](const std::string& event) { m_session.Statistics().SendUsageEvent(event); };
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Physical pixels: a 1280×720 screen at ratio 1.5 gives 1920×1080.
        const QSize size = screen->size() * screen->devicePixelRatio();
        context.screenWidth = size.width();
        context.screenHeight = size.height();
    }
    auto* form = new TPKForm(std::move(context), this);
    // Deleted by Qt when closed, and modal to the whole application while open.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
}

TFramePowerSave* TFormMain::MakePowerPage() {
    TFramePowerSave::Context context;
    context.link = m_session.PowerSaving();
    context.loop = &m_session.Loop();
    context.directory = &m_session.Directory();
    context.state = &m_session.State();
    context.showMessageBox = [this](std::string_view text) { tessel::ShowInformation(m_session.State(), text, this); };
    context.showNoticeBox = [this](std::string_view title, std::string_view text) {
        ShowNoticeBox(m_session.State(), this, title, text);
    };
    context.hideToTray = [this] { HideToTray(*this, m_session.State()); };
    context.captureMainWindow = [this] { CaptureMainWindow(*this, m_session.State()); };
    context.openPowerSaveOptions = [this](std::function<void(bool)> closed) {
        OpenOptions(OptionTab::PowerSaving, std::move(closed));
    };
    m_powerPage = new TFramePowerSave(std::move(context));
    // TearDownBefore sets this back to 0 before deleting the page.
    m_session.PowerSaving()->SetPageWindow(m_powerPage->Handle());
    // The power page's wide log panel fills from the "PowerSave" section.
    m_powerLog = AddLogPanel(m_powerPage, MainPage::PowerSave, kPowerLogGeometry, "PowerSave");
    return m_powerPage;
}

void TFormMain::MakeConfigurationPicture() {
    // The picture is made by the score service from the main parts and scores: nothing goes there
    // before the user agreed, here or on the benchmark page.
    if (!SettingsStore(m_session.Settings()).ReadBool(SettingId::ScoreReportConsent)) {
        // Without consent the question is asked and this call ends; nothing is sent unless the
        // answer is yes.
        AskQuestion(m_session.State(),
                    "配置图由评分服务制作，需要把本机的主要硬件信息和测试得分发送过去。\r是否同意发送？", this,
                    [window = QPointer<TFormMain>(this)](bool yes) {
                        // The window may have closed while the question was open; the answer is
                        // then ignored.
                        if (!window || !yes) return;
                        SettingsStore(window->m_session.Settings()).WriteBool(SettingId::ScoreReportConsent, true);
                        // The performance page learns of the consent too, and the picture is made
                        // by calling this function again, now with consent stored.
                        if (window->m_performancePage != nullptr) window->m_performancePage->Agree();
                        window->MakeConfigurationPicture();
                    });
        return;
    }
    // The reporter is made on first use and reused by every later picture.
    if (!m_pictureReporter) {
        TViewScore::Context context;
        context.comm = &m_session.CommManager();
        context.scoreServer = SettingsStore(m_session.Settings()).ReadString(SettingId::ScoreServer);
        context.reportKey = m_session.ReportKey();
        context.version = m_session.State().programVersion;
        context.openUrl = [this](const std::string& url) { OpenUrl(url); };
        context.onError = [this] {
            tessel::ShowInformation(m_session.State(), "无法连接评分服务，配置图没有做成。请检查网络后再试。", this);
        };
        m_pictureReporter = std::make_unique<TViewScore>(std::move(context));
        // Its ranking page shows the picture.
        m_pictureReporter->SetReportType(kConfigurationPictureReportType);
        m_pictureReporter->SetOpenRanking(true);
    }
    ScoreReportFields& fields = m_pictureReporter->Fields();
    std::uint64_t totalFree = 0;
    std::uint64_t totalSize = 0;
    const std::uint64_t largest = GetLargestFreeSpace(totalFree, totalSize);
    ApplyMachineFacts(ScoreReportFacts(m_session.Stores(), LoadOsProfile(), m_session.Identity(),
                                       totalSize > 0 ? std::optional<std::uint64_t>(largest) : std::nullopt),
                      fields);
    ApplySensorAverages(ScoreSensorSums(*m_session.Stores().Snapshot()), fields);
    SettingsStore settings(m_session.Settings());
    BenchmarkScores scores = ReadStoredScores(settings);
    // A part not measured is sent as 0: the picture shows what was measured.
    for (std::int32_t* score : {&scores.total, &scores.processor, &scores.graphics, &scores.memory, &scores.disk}) {
        *score = std::max(*score, std::int32_t{0});
    }
    // Through the clamp above, a stored score below 0, say -1, goes out as 0.
    ApplyScores(scores, fields);
    fields.environment = ReadReportEnvironment();
    // A false result means the report could not be built, and the user is told.
    if (!m_pictureReporter->SendReport()) {
        tessel::ShowInformation(m_session.State(), "配置图的资料无法生成。", this);
    }
}

TFrameComputerBuy* TFormMain::MakeComputerBuyPage() {
    TFrameComputerBuy::Context context;
    // The site base is read each time the page is made.
    context.siteBase = SettingsStore(m_session.Settings()).ReadString(SettingId::ProductWebHost);
    context.channelCode = m_session.Statistics().Identity().vendorEx;
    context.openUrl = [this](const std::string& url) { OpenUrl(url); };
    return new TFrameComputerBuy(std::move(context), this);
}

TFrame_Opti* TFormMain::MakeOptimizerPage() {
    const OsProfile profile = LoadOsProfile();
    OptiFacts facts;
    facts.major = profile.major;
    facts.minor = profile.minor;
    facts.osName = OsNameFor(profile.major, profile.minor);
    OsEditionFor(profile, facts.osName);
    facts.memoryMegabytes = m_session.State().totalPhysicalMemoryMegabytes;
    // The registry store's default folder, or a folder in the temp directory when none is known.
    const std::filesystem::path registryFolder =
        platform::RegistryStore::DefaultFolder().value_or(std::filesystem::temp_directory_path() / "tessel-registry");
    // m_optimizer owns the model whose address the page receives.
    m_optimizer = std::make_unique<OptimizerParts>(std::move(facts), registryFolder, OptiSystemRoots::Machine());
    TFrame_Opti::Context context;
    context.model = &m_optimizer->Model();
    context.ask = [this](std::string_view question, std::function<void(bool)> answered) {
        AskQuestion(m_session.State(), question, this, std::move(answered));
    };
    context.optimizeMemory = [this] { RunMemoryOptimization(); };
    // The helper path is fixed when the page is made.
    context.applyPrivileged = [helper = m_session.ProgramFolder() /
                                        std::string(kOptiHelperName)](const std::vector<OptiPrivilegedWrite>& writes) {
        return ApplyPrivilegedSysctls(writes, helper);
    };
    m_optiPage = new TFrame_Opti(std::move(context));
    return m_optiPage;
}

bool TFormMain::AskRebootBeforeClose() {
    // Asked at most once per window, and only when an optimizer exists whose model needs a reboot.
    if (m_rebootAsked || m_optimizer == nullptr || !m_optimizer->Model().RebootNeeded()) return false;
    m_rebootAsked = true;
    AskQuestion(m_session.State(), kOptiRebootQuestion, this, [this](bool yes) {
        if (yes) RestartComputerLater();
        // Whatever the answer, the window then closes for good.
        CloseForGood();
    });
    // True makes closeEvent ignore this close; the answer closes the window later.
    return true;
}

void TFormMain::OpenOptions(OptionTab tab, std::function<void(bool accepted)> closed) {
    // Only one options dialog: a second request raises the open one, and its closed callback is
    // never called.
    if (m_options != nullptr) {
        m_options->raise();
        m_options->activateWindow();
        return;
    }
    GlobalState& state = m_session.State();
    state.HideAllPopups();
    // The modal flag stays set until the dialog's finished handler clears it.
    state.modalDialog = true;
    TFrmOption::Context context;
    context.settings = m_session.Options();
    if (PowerSaveLink* power = m_session.PowerSaving()) {
        // The wrapper is created when missing so the scheme values below come from the engine.
        if (!power->WrapperCreated()) power->Wrapper();  // reads the engine's scheme values
        context.scheme = power->Status().Get().settings;
    }
    context.floatingMonitorShown = m_session.WindowSettings().showMonitor;
    context.facts = m_session.OptionFactsOfMachine();
    // One snapshot supplies both the values and the mode.
    const auto snapshot = m_session.Stores().Snapshot();
    context.values = snapshot->values;
    context.mode = snapshot->boardOrBatteryMode;
    context.batteryPresent = m_session.Stores().SummaryParams().batteryPresent != 0;
    m_options = new TFrmOption(std::move(context), tab, this);
    m_options->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_options, &QDialog::finished, this, [this, closed = std::move(closed)](int result) {
        m_session.State().modalDialog = false;
        // The result is read before m_options is nulled; Qt deletes the dialog itself on close.
        const auto applied = m_options->Result();
        m_options = nullptr;
        // Accepted only if the dialog was accepted and produced a result.
        const bool accepted = result == QDialog::Accepted && applied.has_value();
        if (accepted) {
            if (!m_session.ApplyOptions(*applied)) {
                tessel::ShowInformation(m_session.State(), "设置未能保存：无法写入设置文件。", this);
            }
            // The taskbar display with its value, and the floating monitor, as the boxes say.
            if (TGlobalData* block = m_session.SharedBlock()) {
                // TaskbarValue::None keeps the taskbar sensor as it is.
                if (applied->taskbarValue != TaskbarValue::None) {
                    block->SetTaskbarSensorKind(static_cast<int>(applied->taskbarValue));
                    block->NotifyBandSensorChanged();
                }
                // Each display is switched only when the chosen state differs from the block's.
                if (applied->taskbarBar != block->BandShown()) m_displays->SetTaskbarDisplay(applied->taskbarBar);
                if (applied->floatingMonitor != block->MonitorShown()) {
                    m_displays->SetMonitorVisible(applied->floatingMonitor);
                }
            }
            // The pages show the new values and thresholds.
            platform::WindowDirectory& directory = m_session.Directory();
            if (m_powerPage != nullptr) directory.PostMessage(m_powerPage->Handle(), kPowerSettingsChangedMessage);
            // The pages redraw with the new values; the power and temperature pages only when
            // made.
            directory.PostMessage(m_page->Handle(), kPageRefreshMessage);
            if (m_temperaturePage != nullptr) directory.PostMessage(m_temperaturePage->Handle(), kPageRefreshMessage);
        }
        // The caller always hears of the end, with false for a cancelled or empty result.
        if (closed) closed(accepted);
    });
    m_options->open();
}

void TFormMain::OpenWifiForm(std::function<void()> closed) {
    TWiFiHelper* wifi = m_session.WifiHelper();
    const std::filesystem::path& folder = m_session.ProgramFolder();
    // No helper or an unaccepted hotspot library: closed runs at once, so the caller is not left
    // waiting.
    if (wifi == nullptr ||
        CompanionFiles(folder).CheckCompanionFile(folder / "WifiAssistDll.dll") != CompanionVerdict::Accepted) {
        closed();
        return;
    }
    auto* form = new TWIFIForm(
        {wifi, [this](const std::string& event) { m_session.Statistics().SendUsageEvent(event); }, {}}, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Kept in a QPointer, which turns null when Qt deletes the form, so the "wifi hotspot" step
    // deletes only a live form.
    m_wifiForm = form;
    connect(form, &QDialog::finished, this, [closed = std::move(closed)] { closed(); });
    form->open();
}

SecuritySuite TFormMain::Suite() {
    SecuritySuite::Context context;
    context.programFolder = m_session.ProgramFolder();
    if (const auto folder = platform::RegistryStore::DefaultFolder()) {
        // Each call makes a new registry store and keeps it in m_suiteRegistry, so the context's
        // pointer outlives this call.
        m_suiteRegistry = std::make_unique<platform::RegistryStore>(*folder);
        context.registry = m_suiteRegistry.get();
    }
    context.windowExists = [this](const std::string& className) {
        // A window of that class exists when the directory returns a nonzero handle.
        return m_session.Directory().FindWindow(className, std::nullopt) != 0;
    };
    context.run = [](const std::vector<std::string>& arguments) {
        return static_cast<bool>(platform::Spawn(arguments));
    };
    return SecuritySuite(std::move(context));
}

void TFormMain::OpenAdvancedTools() {
    // Not opened while busy or while a modal dialog is open.
    if (m_session.State().busy || m_session.State().modalDialog) return;
    auto* tools = new TFrmAdvTools(
        [this](const std::string& name) { HandleSuiteOutcome(Suite().LaunchFunction(name)); },
        [this] {
            const SuiteOutcome outcome = Suite().RunTool(kSuiteSoftwareManager);
            HandleSuiteOutcome(outcome);
            // The collector hears of it only when the software manager started; the machine id is
            // query-encoded.
            if (outcome == SuiteOutcome::Started) {
                m_session.Statistics().SendToCollector("/stat/?type=open&action=tessel&m=" +
                                                       QueryValueEncode(m_session.Statistics().Identity().machineId));
            }
        },
        this);
    tools->setAttribute(Qt::WA_DeleteOnClose);
    tools->open();
}

void TFormMain::HandleSuiteOutcome(SuiteOutcome outcome) {
    // ToolMissing shows a message; OfferInstall and InstallRunning open the confirmation; every
    // other outcome does nothing.
    if (outcome == SuiteOutcome::ToolMissing) {
        tessel::ShowInformation(m_session.State(), "该程序未能正确安装，不能打开。", this);
        return;
    }
    if (outcome != SuiteOutcome::OfferInstall && outcome != SuiteOutcome::InstallRunning) return;
    GlobalState& state = m_session.State();
    state.HideAllPopups();
    state.modalDialog = true;
    // The form is told whether an install is already running.
    auto* confirm = new TFrmConfirmOrvex(outcome == SuiteOutcome::InstallRunning, this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QDialog::finished, this, [this](int result) {
        m_session.State().modalDialog = false;
        if (result != QDialog::Accepted) return;
        // The suite's installer is a separate program; it runs only when it is one of ours.
        const std::filesystem::path installer = m_session.ProgramFolder() / "OrvexInst.exe";
        // The installer runs only when the companion check accepts it; untrusted or failing to
        // start, both show the same message.
        const bool trusted =
            CompanionFiles(m_session.ProgramFolder()).CheckCompanionFile(installer) == CompanionVerdict::Accepted;
        if (!trusted || !platform::Spawn({installer.string(), "/URL:" + std::string(kSuiteInstallerUrl)})) {
            tessel::ShowInformation(m_session.State(), "该程序未能正确安装，不能打开。", this);
        }
    });
    confirm->open();
}

void TFormMain::ShareCapture() {
    // The picture goes to the user's cache, never into the program folder.
    const std::filesystem::path folder = platform::SpecialFolderPath(platform::SpecialFolder::Cache) / "tessel";
    std::error_code error;
    // Errors are ignored here; a missing folder makes the save below fail.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path picture = folder / "Tessel_Weibo.jpg";
    // The hardware page is grabbed and saved as JPEG at quality 90; without a page or on a failed
    // save nothing is uploaded.
    if (m_page == nullptr || !m_page->grab().save(QString::fromStdString(picture.string()), "JPG", 90)) {
        tessel::ShowInformation(m_session.State(), "截图保存失败，无法分享。", this);
        return;
    }
    auto task = std::make_shared<TTaskParams>();
    task->kind = TTaskParams::Upload;
    task->URL =
        WebServiceUrl(SettingsStore(m_session.Settings()).ReadString(SettingId::ForumServer), "/picpath/ajax2.php");
    // The upload task carries the picture's path as its body.
    task->body = picture.string();
    task->onDone = [this](bool success, std::int32_t, const std::string& answer) {
        const std::string address(TrimWhitespace(answer));
        // Only a web address is opened: the answer is the forum's, not ours.
        if (success && (address.starts_with("http://") || address.starts_with("https://"))) OpenUrl(address);
    };
    m_session.CommManager().AddTask(std::move(task));
}

void TFormMain::CreatePromotion() {
    TQuillonForm::Context context;
    context.install = [this](bool autoStart) { InstallFromPromotion(autoStart); };
    context.neverAgain = [this] { SettingsStore(m_session.Settings()).WriteBool(SettingId::IsValid, false); };
    m_quillon = new TQuillonForm(std::move(context), this);
    // The promotion form exists hidden from the start; ShowPromotion only places and shows it.
    m_quillon->hide();
    // The promotion worker calls ShowPromotion; ShutDown stops it before deleting the form.
    m_session.StartPromotion([this] { ShowPromotion(); });
}

void TFormMain::ShowPromotion() {
    // Null once ShutDown deleted it: nothing is shown.
    if (m_quillon == nullptr) return;
    SettingsStore settings(m_session.Settings());
    PromotionFacts facts;
    facts.isValid = settings.ReadBool(SettingId::IsValid);
    facts.popupDate = settings.ReadString(SettingId::PopupDate);
    facts.today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    facts.machineForm = static_cast<std::int32_t>(m_session.Stores().SummaryParams().machineForm);
    // Without a power link the OS major version is taken as 6.
    facts.osMajorVersion = m_session.PowerSaving() != nullptr ? m_session.PowerSaving()->OsMajorVersion() : 6;
    facts.logonStartExists = platform::LogonStartRegistered(std::string(kLogonStartName));
    const PromotionDecision decision = DecidePromotion(facts);
    // When DecidePromotion declines nothing is sent or written.
    if (!decision.show) return;
    m_session.Statistics().SendStatPing("open", "p_open2013");
    // The decision's flags say whether to mark the offer invalid and whether to store today's
    // date.
    if (decision.writeInvalid) settings.WriteBool(SettingId::IsValid, false);
    if (decision.writeDate) settings.WriteString(SettingId::PopupDate, facts.today);
    // The window's own screen, else the primary one, else a 1024×768 area at the origin.
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    m_quillon->ShowAt(screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768),
                      decision.offerAutoStart);
}

void TFormMain::InstallFromPromotion(bool autoStart) {
    if (autoStart) {
        if (PowerSaveLink* link = m_session.PowerSaving(); link != nullptr) {
            link->StartFromPromotion();
            // The power page, when it exists, shows smart cooling on.
            if (m_powerPage != nullptr) m_powerPage->StartFromOthers(SchemeWhileOn(1, link->OsMajorVersion()));
        }
        // Choosing auto-start also registers the program to start at logon.
        m_session.RegisterLogonStart();
    }
    // The promotion page opens whatever the choice.
    OpenUrl(std::string(kProductSiteUrl) + "huodong/qinghui/?fromvisit=tips");
}

TLogPanel* TFormMain::AddLogPanel(QWidget* page, MainPage which, const QRect& geometry, const std::string& section) {
    // The power page's panel is wide enough for the texts; the temperature page's shows headlines.
    auto* panel = new TLogPanel([this](const std::string& url) { OpenUrl(url); }, geometry.width() >= 400, page);
    // The panel is a child of its page and stays hidden until its first lines arrive.
    panel->setGeometry(geometry);
    panel->hide();
    // Held in a QPointer: the tips answer may come after the panel was deleted with its page, and
    // is then dropped.
    const auto fill = [this, panel = QPointer<TLogPanel>(panel), section] {
        m_session.Tips().Start(section, [panel](const std::vector<TipsLogNode>& nodes) {
            if (panel.isNull()) return;
            panel->ShowLines(LogLines(nodes));
            panel->show();
        });
    };
    // Filled once now, then again each time its page is selected.
    fill();
    // The panel is the connection's context, so the connection ends when the panel is deleted.
    connect(m_pages, &PageHost::PageSelected, panel, [which, fill](int index) {
        if (index == static_cast<int>(which)) fill();
    });
    return panel;
}

void TFormMain::RedrawCategory(Category category) {
    m_page->RedrawCategory(category);
}

void TFormMain::OpenStartPage() {
    m_commands.OpenStartPage();
}

void TFormMain::CreateDriverNotices() {
    // The display adapter whose driver was replaced in the last run is checked after the scan.
    m_displayToCheck = SettingsStore(m_session.Settings()).TakeString(SettingId::InstanceID);
    // The callbacks below reach the driver page, which may not exist yet; each checks
    // m_driverPage.
    drivers::TDriverNotices::Context context;
    context.drivers = m_session.Drivers();
    context.mainWindow = this;
    context.facts = [this] {
        const OsProfile profile = LoadOsProfile();
        // Facts from the stores plus the OS version and bitness, with the last field left empty.
        return drivers::DriverFactsFromStores(m_session.Stores(), {profile.major, profile.minor, profile.is64Bit, ""});
    };
    context.scanStarted = [this] {
        m_page->ShowDriverStrip(DriverStripState::Scanning);
        if (m_driverPage != nullptr) m_driverPage->ScanStarted();
    };
    context.scanFinished = [this](const drivers::DriverScanOutcome& outcome) {
        if (m_driverPage != nullptr) {
            m_driverPage->ScanFinished(outcome);
            // The backup tab, if present, gets the engine's current inventory after every scan.
            if (auto* backup = m_driverPage->BackupTab(); backup != nullptr && m_session.Drivers() != nullptr) {
                backup->SetInventory(m_session.Drivers()->Engine().InventoryDevices());
            }
        }
        // The display check follows each scan; OfferDisplayRecovery asks at most once.
        OfferDisplayRecovery();
        // A network failure wins; otherwise 3 offers give Found with 3, and 0 offers give AllFine.
        const int count = static_cast<int>(outcome.rows.offers.size());
        m_page->ShowDriverStrip(outcome.networkFailed ? DriverStripState::NetworkFailed
                                : count > 0           ? DriverStripState::Found
                                                      : DriverStripState::AllFine,
                                count);
        // The watch starts once the first scan has filled the known devices.
        m_driverNotices->StartWatching();
    };
    context.installRequested = [this] {
        RestoreWindow();
        OpenDriverPage();
    };
    context.driverBusy = [this] {
        // Busy while the driver page works or while a restore holds m_driverRestoring.
        return (m_driverPage != nullptr && m_driverPage->Busy()) || m_driverRestoring.load();
    };
    context.candidatesChanged = [this] {
        if (m_driverPage == nullptr || m_session.Drivers() == nullptr) return;
        // Rows are rebuilt from the engine's candidates and the save directory.
        m_driverPage->ReplaceRows(
            drivers::BuildDriverRows(m_session.Drivers()->Engine().Candidates(), m_session.DriverSaveDirectory()));
    };
    context.deviceRemoved = [this](const std::string& hardwareId) {
        if (m_driverPage != nullptr) m_driverPage->RemoveDeviceRow(hardwareId);
    };
    // The report key is read only when registry settings come from the environment.
    if (const auto registry = RegistrySettings::FromEnvironment()) context.reportKey = registry->ReadReportKey();
    context.statisticsBase = SettingsStore(m_session.Settings()).ReadString(SettingId::StatisticsServer);
    context.poster = drivers::HttpReportPoster();
    context.graphics = [] {
        drivers::OpenClGraphics graphics;
        // With no OpenCL GPU the graphics facts stay empty.
        if (const auto gpu = platform::FindOpenClGpu()) {
            graphics.name = gpu->name;
            graphics.memoryBytes = std::to_string(gpu->globalMemoryBytes);
        }
        return graphics;
    };
    m_driverNotices = new drivers::TDriverNotices(std::move(context), this);
}

drivers::TDrvUpdateFrame* TFormMain::MakeDriverPage() {
    drivers::DriverManagement* management = m_session.Drivers();
    drivers::TDrvUpdateFrame::Context context;
    // Without driver management the page gets no device enumerator and no backup or restore tab.
    context.devices = management != nullptr ? &management->Enumerator() : nullptr;
    context.programFolder = m_session.ProgramFolder();
    context.loadLibrary = [folder = m_session.ProgramFolder()](const std::filesystem::path& path) {
        return CompanionFiles(folder).LoadCompanionLibrary(path);
    };
    context.clock = &DefaultClock();
    // False when the notices do not exist or do not start a scan.
    context.startScan = [this] { return m_driverNotices != nullptr && m_driverNotices->StartScan(); };
    context.saveDirectory = [this] { return m_session.DriverSaveDirectory(); };
    context.unpackRoot = m_session.DriverUnpackFolder();
    context.installContext = [this] { return m_session.DriverInstallContext(); };
    // An unknown free space counts as 0 bytes.
    context.freeBytes = [](const std::string& path) { return platform::AvailableBytesAt(path).value_or(0); };
    context.downloadStatus.read = [this](const std::string& package) {
        return SettingsStore(m_session.Settings()).ReadDriverDownloadStatus(package);
    };
    context.downloadStatus.write = [this](const std::string& package, std::int32_t percent) {
        SettingsStore(m_session.Settings()).WriteDriverDownloadStatus(package, percent);
    };
    context.downloadStatus.erase = [this](const std::string& package) {
        SettingsStore(m_session.Settings()).File().DeleteKey(kDriverDownloadStatusSection, package);
    };
    context.maker = [this] { return drivers::DriverFactsFromStores(m_session.Stores(), {}).machine.maker; };
    context.productName = std::string(kProductName);
    context.forumUrl = std::string(kForumUrl);
    context.rememberDisplay = [this](const std::string& instanceId) {
        // CreateDriverNotices in the next run reads this InstanceID back for the display check.
        SettingsStore(m_session.Settings()).WriteString(SettingId::InstanceID, instanceId);
    };
    // The page's, the forms' and the tabs' messages: a title line over the text.
    const auto inform = [this](std::string_view title, std::string_view text) {
        // Title and text go into one information box, a line break between them.
        tessel::ShowInformation(m_session.State(), std::string(title) + "\n" + std::string(text), this);
    };
    context.inform = inform;
    context.ask = [this](const std::string& question, std::function<void(bool yes)> answered) {
        AskQuestion(m_session.State(), question, this, std::move(answered));
    };
    context.openUrl = [this](const std::string& url) { OpenUrl(url); };
    // Choosing a folder opens the options dialog on its Other tab.
    context.chooseSaveFolder = [this] { OpenOptions(OptionTab::Other); };
    context.restart = [this] { RestartComputerLater(); };
    context.reportFailure = [this, inform](const drivers::TDriverUpdateData& row, std::function<void()> reported) {
        drivers::TDrvReportForm::Context form;
        form.deviceTitle = row.Title;
        form.hardwareId = row.HardwareId;
        form.statisticsText = [this] { return DriverStatisticsText(); };
        // The collector's query encodes every value itself: the raw hardware id goes in.
        form.send = [this, hardwareId = row.HardwareId](const std::string&, const std::string& content) {
            // The form's first argument is ignored; the report goes out with the row's hardware
            // id.
            return m_session.Statistics().SendUserReport("brpt", "userreport", hardwareId, content);
        };
        form.openUrl = [this](const std::string& url) { OpenUrl(url); };
        form.forumUrl = std::string(kForumUrl);
        form.productName = std::string(kProductName);
        form.notify = inform;
        form.reported = std::move(reported);
        auto* dialog = new drivers::TDrvReportForm(std::move(form), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    context.showAdvice = [this, inform](const drivers::TDriverUpdateData& row) {
        drivers::TDrvHelpForm::Context form;
        form.deviceTitle = row.Title;
        form.advice = row.Device.InstallFailed;
        form.openUrl = [this](const std::string& url) { OpenUrl(url); };
        form.forumUrl = std::string(kForumUrl);
        form.productName = std::string(kProductName);
        form.notify = inform;
        auto* dialog = new drivers::TDrvHelpForm(std::move(form), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    if (management != nullptr) {
        // The backup tab and the restore tab's locations come from this one install context.
        const auto install = m_session.DriverInstallContext();
        drivers::DriverBackupTab::Context backup;
        backup.backupFolder = [this] { return m_session.DriverBackupDirectory(); };
        backup.backup = install.backup;
        backup.enumerator = &management->Enumerator();
        backup.makeRecord = [management](const drivers::THardwareData& values) {
            return management->Engine().MakeRecord(values);
        };
        backup.inform = inform;
        backup.openFolder = [this](const std::filesystem::path& folder) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (!OpenFolder(folder)) tessel::ShowInformation(m_session.State(), "无法打开驱动备份目录。", this);
        };
        backup.chooseFolder = [this] { OpenOptions(OptionTab::Other); };
        context.backupTab = std::move(backup);
        drivers::DriverRestoreTab::Context restore;
        restore.backupFolder = [this] { return m_session.DriverBackupDirectory(); };
        restore.locations = install.install.locations;
        // The restore tab sets this flag, which driverBusy reads.
        restore.restoring = &m_driverRestoring;
        restore.inform = inform;
        restore.ask = [this](std::string_view question, std::function<void(bool yes)> answered) {
            AskQuestion(m_session.State(), question, this, std::move(answered));
        };
        restore.displayRestored = [this] {
            // After a display restore the user is asked to restart; only yes restarts.
            AskQuestion(m_session.State(), drivers::kDisplayRestartQuestion, this, [this](bool yes) {
                if (yes) RestartComputerLater();
            });
        };
        context.restoreTab = std::move(restore);
    }
    m_driverPage = new drivers::TDrvUpdateFrame(std::move(context), this);
    // The engine reports each device it queries to the page's scanning sink.
    if (management != nullptr) management->Engine().SetOnQueryDevice(m_driverPage->ScanningDeviceSink());
    connect(m_driverPage, &drivers::TDrvUpdateFrame::RowsChanged, this, [this](int open) {
        // Two open rows show Found with 2; none shows AllFine.
        m_page->ShowDriverStrip(open > 0 ? DriverStripState::Found : DriverStripState::AllFine, open);
    });
    return m_driverPage;
}

std::string TFormMain::DriverStatisticsText() const {
    const OsProfile profile = LoadOsProfile();
    const HardwareStores& stores = m_session.Stores();
    // For major 6, minor 1 on 64 bits this starts "6.1|64|", then the manufacturer and the
    // URL-encoded model, separated by "|".
    return std::to_string(profile.major) + "." + std::to_string(profile.minor) + "|" +
           (profile.is64Bit ? "64|" : "32|") + stores.FeatureParams().manufacturer.Text() + "|" +
           UrlEncode(stores.SummaryParams().computerModel.Text());
}

void TFormMain::RestartComputerLater() {
    // The system bus may take a moment to answer: it is asked off the window's thread.
    if (m_restart.joinable()) return;  // asked already
    // A QPointer, so the failure message is skipped when the window is gone by the time the thread
    // reports.
    QPointer<TFormMain> self(this);
    // m_restart is a jthread, so a request still running is joined when the window is destroyed.
    m_restart = std::jthread([self] {
        if (RequestSystemRestart()) return;
        // The failure message is queued to the application object and so shown on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) tessel::ShowInformation(self->m_session.State(), "无法重新启动电脑，请手动重新启动。", self);
            },
            Qt::QueuedConnection);
    });
}

void TFormMain::OfferDisplayRecovery() {
    // Only after an update of the display adapter's driver, and once.
    if (m_displayToCheck.empty() || m_driverPage == nullptr || m_session.Drivers() == nullptr) return;
    // The adapter recorded in the last run is looked up by its instance id.
    const auto device = m_session.Drivers()->Enumerator().GetDriverInfo("", m_displayToCheck);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Width 0 without a primary screen.
    const int width = screen != nullptr ? screen->geometry().width() : 0;
    // While the display does not look broken nothing happens, and the id is kept for the next
    // scan.
    if (!drivers::IsDisplayBroken(device, width)) return;
    const auto entry =
        drivers::FindDisplayBackup(drivers::LoadBackupSets(m_session.DriverBackupDirectory()), m_displayToCheck);
    // No backup of that adapter: the id is also kept, so a later scan checks again.
    if (!entry) return;
    // Cleared before asking, so a later scan never asks again.
    m_displayToCheck.clear();
    AskQuestion(m_session.State(), drivers::kDisplayRestoreQuestion, this, [this, entry = *entry](bool yes) {
        // The answer may come after the driver page or its restore tab is gone; it is then
        // ignored.
        if (!yes || m_driverPage == nullptr || m_driverPage->RestoreTab() == nullptr) return;
        OpenDriverPage();
        m_driverPage->ShowTab(drivers::DriverTab::Restore);
        m_driverPage->RestoreTab()->RestoreDisplayEntry(entry);
    });
}

void TFormMain::OpenDriverPage() {
    // Select may refuse, for example while busy; the page then does not open.
    m_pages->Select(static_cast<int>(MainPage::Drivers));
}

void TFormMain::StartFirstDriverScan(bool splashStart) {
    if (splashStart) {
        // A splash start only shows the invitation; no scan runs.
        m_page->ShowDriverStrip(DriverStripState::Invitation);
        return;
    }
    m_driverNotices->StartScan();
}

void TFormMain::RestoreWindow() {
    ShowRestored(*this);
}

void TFormMain::RaiseWindow() {
    raise();
    activateWindow();
    m_session.State().SetMinimizedToTray(false);
}

bool TFormMain::SelectPage(MainPage page) {
    // Returns Select's result, false when refused.
    return m_pages->Select(static_cast<int>(page));
}

void TFormMain::ExitProgram() {
    // A running benchmark is marked to cancel before the window closes.
    if (m_performancePage != nullptr) m_performancePage->SetCancelMark();
    CloseForGood();
}

void TFormMain::CloseForGood() {
    // With close-to-tray off and m_exiting set, closeEvent and CloseOrHide no longer hide the
    // window.
    m_session.State().closeToTray = false;
    m_exiting = true;
    close();
    // Qt ends the application when its last visible window closes; a window hidden in the
    // notification area is not visible, so its closing would leave the program running without a
    // window. Once the shutdown has run, the application ends whatever was on screen.
    if (m_shutDown) QCoreApplication::quit();
}

bool TFormMain::RequestAwayMode() {
    // False when there is no power page or away mode is on already; the page does the work.
    if (m_powerPage == nullptr || m_session.PowerSaving()->Wrapper().AwayModeOn()) return false;
    m_powerPage->RequestAwayMode();
    return true;
}

void TFormMain::PowerSavingStopped() {
    if (m_powerPage != nullptr) m_powerPage->ResetToStopped();
}

void TFormMain::OpenUrl(const std::string& address) {
    // Every address opens with the browser path kept in the state.
    tessel::OpenUrl(address, m_session.State().browserPath);
}

void TFormMain::RunMemoryOptimization() {
    const ProgramSession::MemoryReport report = m_session.OptimizeMemory();
    // A run that did not happen leaves the last message unchanged.
    if (!report.ran) return;
    m_lastMemoryOptimization = report.message;
    // The pop-up report needs both the report's show flag and the pop-ups still existing.
    if (report.show && m_popups) m_popups->ShowMemoryReport(report.message, report.freed);
    if (report.clearClipboard) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
    }
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
    // Pressing at global (500, 300) with the frame at (400, 200) stores an offset of (100, 100).
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

// With that offset, moving the pointer to (600, 350) puts the frame at (500, 250).
void TFormMain::mouseMoveEvent(QMouseEvent* event) {
    // The window has no frame: it is dragged by its body.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

}  // namespace tessel
