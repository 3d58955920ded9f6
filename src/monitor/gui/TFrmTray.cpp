/*
 * Runs the tray side of the monitor: a hint window that shows status text beside the pointer, and
 * TFrmTray, which answers the monitor menu, starts and stops two companion programs from the
 * program folder, and decides how the taskbar display appears. The menu asks StateOf for each
 * entry's state and calls Act when one is chosen; Act forwards commands to the context or runs
 * toggles that write the shared block's view and remember the choice. For the taskbar display, the
 * band server is tried first: a single-shot attempt timer polls it until DeskBandAttempts reports
 * it shown or it gives up, and then the bar takes over. A repeating watch timer catches the server
 * ending or a tray host appearing. Each path that settles the display emits TaskbarDisplaySettled.
 */
#include "monitor/gui/TFrmTray.h"

#include <csignal>

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "base/Log.h"
#include "core/GlobalDataLayout.h"
#include "platform/WindowDirectory.h"
#include "ui/WindowsColour.h"

namespace tessel {

namespace L = GlobalDataLayout;

namespace {

constexpr char kMonitorProgram[] = "KestrixMon.exe";
// Besides being started, this program's presence in the program folder is what StateOf reports as
// the desk band mode.
constexpr char kBandProgram[] = "Kestrix7";
// The hint: alpha 230 of 255, its colours and its text margins.
constexpr double kHintOpacity = 230.0 / 255.0;
constexpr std::uint32_t kHintBackground = 16447220;
constexpr std::uint32_t kHintFrame = 15449247;
constexpr std::uint32_t kHintInk = 3421233;
// Each ShowAt schedules a hide this long after the hint appears, whether or not the pointer has
// left.
constexpr std::chrono::milliseconds kHintHideAfter{60000};

}  // namespace

// The hint is a frameless tool tip that neither takes focus nor activates on show, so hovering the
// bar never steals focus from the user's window.
TTrayHintWindow::TTrayHintWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName("TTrayHintWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(kHintOpacity);
}

void TTrayHintWindow::SetText(const std::string& text) {
    m_text = QString::fromStdString(text);
    // The text starts with a line break under the title line.
    if (m_text.startsWith('\r')) m_text.remove(0, 1);
    m_text.replace('\r', '\n');
    // Without a primary screen, the text wraps against 1024x768; wrapping at half the screen width
    // gives 512 there.
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    const QRect measured =
        fontMetrics().boundingRect(QRect(0, 0, screen.width() / 2, screen.height()), Qt::TextWordWrap, m_text);
    // Adds room for the icon column and the title line around the measured text: a 300x60 text
    // gives a 355x110 window.
    resize(measured.width() + 45 + 10, measured.height() + 30 + 20);
    update();
}

void TTrayHintWindow::ShowAt(QPoint pointer) {
    const QRect area =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // When the pointer lies above the available area, the taskbar is at the top and the hint hangs
    // below the pointer. Otherwise its bottom sits at the pointer: with y 1050 and height 110, the
    // top is 940. Its right edge is always at the pointer's x.
    const bool taskbarAtTop = pointer.y() < area.top();
    const int top = taskbarAtTop ? pointer.y() : pointer.y() - height();
    move(pointer.x() - width(), top);
    show();
    QTimer::singleShot(kHintHideAfter, this, &QWidget::hide);
}

void TTrayHintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FromWindowsColour(kHintBackground));
    painter.setPen(FromWindowsColour(kHintFrame));
    // The rectangle is shrunk by one pixel on the right and bottom so that the frame's last line
    // stays inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawPixmap(10, 14, 16, 16, QPixmap(":/skin/TrayIcon.png"));
    QFont title = font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() + 1);
    painter.setFont(title);
    painter.setPen(FromWindowsColour(kHintInk));
    painter.drawText(QPoint(35, 12 + QFontMetrics(title).ascent()), "Tessel");
    painter.setFont(font());
    // The body starts below the bold title, which is one point larger and is measured with its own
    // metrics, and keeps 10-pixel right and bottom margins.
    painter.drawText(rect().adjusted(36, 20 + QFontMetrics(title).height(), -10, -10), Qt::TextWordWrap, m_text);
}

// The menu is given two callbacks, one for an entry's state and one for its action. The attempt
// timer fires once per pause and is restarted only by TryBand; the watch timer repeats every
// kWatchMs.
TFrmTray::TFrmTray(Context context, QObject* parent)
    : QObject(parent),
      m_context(std::move(context)),
      m_menu([this](const MonitorMenuEntry& entry) { return StateOf(entry); },
             [this](const MonitorMenuEntry& entry) { Act(entry); }) {
    m_menu.Menu().setObjectName("pmMonitor");
    m_attemptTimer.setSingleShot(true);
    m_attemptTimer.setInterval(DeskBandAttempts::kPauseMs);
    connect(&m_attemptTimer, &QTimer::timeout, this, &TFrmTray::TryBand);
    m_watchTimer.setInterval(kWatchMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &TFrmTray::WatchTaskbarDisplay);
}

TFrmTray::~TFrmTray() {
    // The monitor process is only detached, while the band server is signalled by StopBandServer.
    if (m_monitor) m_monitor->Detach();
    StopBandServer();
    delete m_bar;
}

MonitorMenuItemState TFrmTray::StateOf(const MonitorMenuEntry& entry) const {
    // The context's facts are taken as they come, except these two, which are always checked live.
    MonitorMenuFacts facts = m_context.facts ? m_context.facts() : MonitorMenuFacts{};
    facts.monitorWindowExists = MonitorWindowExists();
    facts.deskBandMode = std::filesystem::exists(m_context.programFolder / kBandProgram);
    return MonitorMenuStateOf(entry.item, m_context.block ? &m_context.block->View() : nullptr, facts);
}

void TFrmTray::Act(const MonitorMenuEntry& entry) {
    switch (entry.action) {
        case MonitorMenuAction::Command:
            if (m_context.command) m_context.command(static_cast<BlockCommand>(entry.command));
            return;
        case MonitorMenuAction::ToggleMonitor:
            ToggleMonitor();
            return;
        case MonitorMenuAction::ToggleTopmost:
            ToggleMonitorTopmost();
            return;
        case MonitorMenuAction::ToggleFullScreen:
            if (m_context.block) {
                GlobalDataView& view = m_context.block->View();
                // Any nonzero byte counts as on, so a value of 5 toggles to 0 and a value of 0
                // toggles to 1.
                view.SetByte(L::kHideMonitorInFullScreen, view.Byte(L::kHideMonitorInFullScreen) != 0 ? 0 : 1);
            }
            return;
        case MonitorMenuAction::ToggleBand:
            ToggleTaskbarDisplay();
            return;
        case MonitorMenuAction::ChooseSensor:
            ChooseSensor(entry.kind);
            return;
        case MonitorMenuAction::SensorSubmenu:
        case MonitorMenuAction::Separator:
            return;
    }
}

bool TFrmTray::MonitorWindowExists() const {
    if (m_context.block == nullptr || m_context.windows == nullptr) return false;
    // The block stores the handle as an int32; zero or a negative value means no window, and a
    // positive one must still be a live window.
    const std::int32_t window = m_context.block->MonitorWindow();
    return window > 0 && m_context.windows->IsWindow(static_cast<platform::WindowHandle>(window));
}

std::unique_ptr<platform::ChildProcess> TFrmTray::StartCompanion(const char* name) {
    const std::filesystem::path program = m_context.programFolder / name;
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; a failure is treated as a
    // missing file.
    if (!std::filesystem::exists(program, error)) {
        TESSEL_TRACE("monitor", name << " is not in the program folder");
        return nullptr;
    }
    // The file is not started when the context's check rejects it. Every null return is logged.
    if (m_context.trustedCompanion && !m_context.trustedCompanion(program)) {
        TESSEL_WARN("monitor", name << " does not match the program's manifest and is not started");
        return nullptr;
    }
    platform::SpawnOptions options;
    options.workingFolder = m_context.programFolder;
    platform::SpawnResult started = platform::Spawn({program.string()}, options);
    if (!started) {
        TESSEL_WARN("monitor", started.message);
        return nullptr;
    }
    return std::move(started.child);
}

void TFrmTray::SetMonitorVisible(bool show) {
    if (show) {
        if (MonitorWindowExists()) return;
        // An empty Wait(0) means the previous child has not ended, so no second copy is started
        // while the first one's window is not yet up.
        if (m_monitor && !m_monitor->Wait(std::chrono::milliseconds(0))) return;  // still starting
        m_monitor = StartCompanion(kMonitorProgram);
        return;
    }
    if (MonitorWindowExists()) {
        m_context.windows->PostMessage(static_cast<platform::WindowHandle>(m_context.block->MonitorWindow()),
                                       kBlockCommandMessage, kMonitorCloseCommand);
    } else if (m_monitor) {
        // Started but not yet up: it ends without its window.
        m_monitor->Signal(SIGTERM);
    }
    // Whether the window was asked to close or the child was signalled, the handle is dropped.
    if (m_monitor) m_monitor->Detach();
    m_monitor.reset();
}

void TFrmTray::ToggleMonitor() {
    // A stale shown flag without a live window counts as hidden, so toggling shows the monitor.
    const bool shown = m_context.block && m_context.block->MonitorShown() && MonitorWindowExists();
    const bool show = !shown;
    SetMonitorVisible(show);
    Remember(SettingId::ShowMonitor, show);
}

void TFrmTray::Remember(SettingId id, bool on) {
    if (m_context.remember) {
        m_context.remember(id, on);
    } else {
        // Without a remember callback, the setting is written straight to the settings file.
        SettingsStore(m_context.settings).WriteBool(id, on);
    }
}

void TFrmTray::ToggleMonitorTopmost() {
    if (m_context.block == nullptr || m_context.windows == nullptr) return;
    const std::int32_t window = m_context.block->MonitorWindow();
    if (window <= 0) return;
    m_context.windows->PostMessage(static_cast<platform::WindowHandle>(window), kBlockCommandMessage,
                                   kMonitorTopmostCommand, m_context.block->MonitorTopmost() ? 0 : 1);
}

void TFrmTray::ChooseSensor(int kind) {
    if (m_context.block == nullptr) return;
    m_context.block->SetTaskbarSensorKind(kind);
    if (m_context.command) m_context.command(BlockCommand::TaskbarSensorChanged);
}

void TFrmTray::ToggleTaskbarDisplay() {
    // Without a block, the band counts as hidden, so toggling shows it.
    const bool show = !(m_context.block && m_context.block->BandShown());
    SetTaskbarDisplay(show);
    Remember(SettingId::ShowBand, show);
}

void TFrmTray::SetTaskbarDisplay(bool show) {
    m_attemptTimer.stop();
    // Any change cancels a pending round of band attempts before either path runs.
    m_attempts.reset();
    if (!show) {
        m_watchTimer.stop();
        StopBandServer();
        delete m_bar;
        if (m_context.block) {
            m_context.block->SetBandShown(false);
            m_context.block->View().SetInt(L::kTaskbarDisplayActive, 0);
        }
        emit TaskbarDisplaySettled();
        return;
    }
    if (m_context.block) m_context.block->View().SetInt(L::kTaskbarDisplayActive, 1);
    // Reading availability now means the watch timer reports a tray host as new only when it
    // appears later.
    m_trayAvailable = TrayAvailable();
    m_watchTimer.start();
    // When the bar already stands, the display is settled and no band server is started.
    if (m_bar) {
        emit TaskbarDisplaySettled();
        return;
    }
    // The band server's icon is preferred; it says it is shown through the block's band flag.
    if (!m_bandServer) m_bandServer = StartCompanion(kBandProgram);
    if (!m_bandServer) {
        ShowBar();
        return;
    }
    m_attempts.emplace();
    m_attemptTimer.start();
}

void TFrmTray::TryBand() {
    if (!m_attempts) return;
    // A server that has ended ends the attempts at once, whatever the band flag says.
    const bool serverEnded = !m_bandServer || m_bandServer->Wait(std::chrono::milliseconds(0)).has_value();
    const bool shown = !serverEnded && m_context.block && m_context.block->BandShown();
    const DeskBandAttempts::Next next = serverEnded ? DeskBandAttempts::Next::UseBar : m_attempts->After(shown);
    switch (next) {
        case DeskBandAttempts::Next::TryAgain:
            m_attemptTimer.start();
            return;
        case DeskBandAttempts::Next::Shown:
            m_attempts.reset();
            emit TaskbarDisplaySettled();
            return;
        case DeskBandAttempts::Next::UseBar:
            TESSEL_TRACE("monitor", "the band's icon is not shown; the taskbar bar takes over");
            m_attempts.reset();
            StopBandServer();
            ShowBar();
            return;
    }
}

void TFrmTray::WatchTaskbarDisplay() {
    const bool available = TrayAvailable();
    const bool created = available && !m_trayAvailable;
    m_trayAvailable = available;
    // While band attempts are pending, only availability is tracked; TryBand handles the server's
    // end.
    if (m_attempts) return;
    if (m_bandServer && m_bandServer->Wait(std::chrono::milliseconds(0)).has_value()) {
        // The server cleared its flag and window as it ended.
        TESSEL_TRACE("monitor", "the band server ended; the taskbar bar takes over");
        m_bandServer.reset();
        if (!m_bar) ShowBar();
        return;
    }
    if (created) TaskbarCreated();
}

void TFrmTray::TaskbarCreated() {
    // Acts only when the band is wanted, no attempts are running and the bar is standing in for
    // it.
    if (!m_context.block || !m_context.block->BandShown() || m_attempts || !m_bar) return;
    TESSEL_TRACE("monitor", "a tray host appeared; the band's icon is tried again");
    // The bar clears the band flag as it goes, so the band's tries start from "not shown".
    delete m_bar;
    SetTaskbarDisplay(true);
}

bool TFrmTray::TrayAvailable() const {
    return m_context.trayAvailable ? m_context.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TFrmTray::ShowBar() {
    TfrmTSLTraybar::Context bar;
    // Each lambda reads the block or the settings file when the bar calls it. Without a block,
    // default inputs are used.
    bar.inputs = [this] { return m_context.block ? BarInputsOf(m_context.block->View()) : BarInputs{}; };
    bar.wanted = [this] { return SettingsStore(m_context.settings).ReadBool(SettingId::SensorInTaskbar); };
    bar.sensorStatusText = m_context.sensorStatusText;
    bar.fullScreenActive = m_context.fullScreenActive;
    bar.showMainWindow = [this] {
        if (m_context.command) m_context.command(BlockCommand::ShowMainWindow);
    };
    // Other popups are hidden before the menu opens at the bar's point.
    bar.openMenu = [this](QPoint topLeft) {
        if (m_context.hideAllPopups) m_context.hideAllPopups();
        m_menu.Menu().popup(topLeft);
    };
    bar.hover = [this](bool entered) { BarHover(entered); };
    bar.showBalloon = m_context.showBalloon;
    bar.hideAllPopups = m_context.hideAllPopups;
    bar.setBandShown = [this](bool shown) {
        if (m_context.block) m_context.block->SetBandShown(shown);
    };
    m_bar = new TfrmTSLTraybar(std::move(bar));
    m_bar->ShowAndStart();
    emit TaskbarDisplaySettled();
}

void TFrmTray::StopBandServer() {
    if (!m_bandServer) return;
    // The server clears its flag and window as it ends.
    m_bandServer->Signal(SIGTERM);
    // The process is signalled and then detached, so this call never waits for it to end.
    m_bandServer->Detach();
    m_bandServer.reset();
}

std::string TFrmTray::HintText() const {
    std::optional<std::string> battery;
    double energy = 0;
    double money = 0;
    if (m_context.block) {
        const BarInputs inputs = BarInputsOf(m_context.block->View());
        // Battery text is produced only when a battery is present; without a block, energy and
        // money stay 0.
        if (inputs.battery.batteryPresent) battery = GetBatteryStatusText(inputs.battery);
        energy = inputs.energySaved;
        money = inputs.moneySaved;
    }
    return MonitorHintText(battery, m_context.sensorStatusText ? m_context.sensorStatusText() : std::string(), energy,
                           money);
}

void TFrmTray::BarHover(bool entered) {
    if (!entered) {
        m_hint.hide();
        return;
    }
    // The text is measured again on each entry, so the hint's size follows the current values.
    m_hint.SetText(HintText());
    m_hint.ShowAt(QCursor::pos());
}

}  // namespace tessel
