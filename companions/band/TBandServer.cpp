/*
 * Runs the band server's tray icon. A one-second timer and direct commands both call Refresh.
 * Refresh redraws the icon and window caption only when the face changes, updates the tooltip, and
 * writes the window handle and band flag back into the shared block. Stop clears those block
 * entries only while they still name this server's window.
 */
#include "TBandServer.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "BandIcon.h"
#include "CompanionMenu.h"
#include "core/GlobalDataLayout.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Trays ask for 16 to 32 pixels; both common sizes are drawn so none is scaled from the other.
QIcon IconOf(const BandFace& face) {
    QIcon icon;
    for (const int size : {22, 32}) icon.addPixmap(QPixmap::fromImage(DrawBandIcon(face, size)));
    return icon;
}

}  // namespace

TBandServer::TBandServer(CompanionBlock& block, platform::WindowDirectory& directory, std::string choices)
    : m_block(block), m_directory(directory), m_choices(std::move(choices)) {
    // The first callback works out each menu entry's state from the current block. It counts the
    // monitor window as present only when its handle is positive and the directory still knows it.
    // The second callback carries out a chosen entry.
    m_menu = std::make_unique<MonitorMenuWidget>(
        [this](const MonitorMenuEntry& entry) {
            const GlobalDataView* view = m_block.View();
            MonitorMenuFacts facts;
            const std::int32_t monitor = view ? view->Int(L::kMonitorWindow) : 0;
            facts.monitorWindowExists =
                monitor > 0 && m_directory.IsWindow(static_cast<platform::WindowHandle>(monitor));
            return CompanionMenuStateOf(entry, view, facts, MenuHolder::Band);
        },
        [this](const MonitorMenuEntry& entry) { OnChosen(entry); });
    m_tray.setContextMenu(&m_menu->Menu());
    QObject::connect(&m_tray, &QSystemTrayIcon::activated, &m_tray, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click shows the program, as a click on its band would.
        if (reason == QSystemTrayIcon::Trigger) {
            m_block.PostToMainWindow(m_directory, static_cast<std::uint64_t>(BlockCommand::ShowMainWindow));
        }
    });
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, &m_tray, [this] { Refresh(); });
}

TBandServer::~TBandServer() {
    Stop();
}

bool TBandServer::Start() {
    m_window = m_directory.CreateWindow("TKestrix7Band", "Kestrix7",
                                        [this](platform::WindowMessage& message) { return OnMessage(message); });
    // A zero handle means no window was made, so the icon is never shown and the timer never
    // starts.
    if (m_window == 0) return false;
    m_tray.setIcon(IconOf(m_face));
    m_tray.show();
    Refresh();
    m_timer.start();
    return true;
}

void TBandServer::Stop() {
    m_timer.stop();
    // Returns early when no window exists, so the second call, from the destructor after main's
    // own Stop, does nothing more.
    if (m_window == 0) return;
    m_tray.hide();
    // The entries are cleared only while they still hold this window's handle; any other value is
    // left in place.
    if (GlobalDataView* view = m_block.View();
        view && view->Int(L::kBandWindow) == static_cast<std::int32_t>(m_window)) {
        view->SetByte(L::kBandShown, 0);
        view->SetInt(L::kBandWindow, 0);
    }
    m_directory.DestroyWindow(m_window);
    m_window = 0;
}

void TBandServer::Refresh() {
    const GlobalDataView* view = m_block.View();
    BandFace face = NextBandFace(m_face, view);
    // m_drawn forces the first round to set the icon and caption even when the face equals the
    // starting one.
    if (!m_drawn || face != m_face) {
        m_face = std::move(face);
        m_tray.setIcon(IconOf(m_face));
        m_drawn = true;
        if (m_window != 0) m_directory.SetWindowText(m_window, BandCaptionOf(m_face));
    }
    std::string tooltip = BandTooltip(view);
    if (tooltip != m_tooltip) {
        m_tooltip = std::move(tooltip);
        m_tray.setToolTip(FromUtf8(m_tooltip));
    }
    PublishState();
    if (!m_choices.empty() && m_block.MainWindow() != 0) {
        // Moving the captions out and clearing the member makes the check above fail from then on.
        // The choices are therefore made once, on the first round with a known main window.
        const std::string choices = std::move(m_choices);
        m_choices.clear();
        m_menu->ChooseByCaptions(choices);
    }
}

void TBandServer::PublishState() {
    GlobalDataView* view = m_block.View();
    if (!view || m_window == 0) return;
    // Written on every round: a program that started after this server made a fresh block.
    view->SetInt(L::kBandWindow, static_cast<std::int32_t>(m_window));
    // A tray host that went away takes the icon with it: the program then shows its own bar.
    view->SetByte(L::kBandShown, m_tray.isVisible() && QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0);
}

void TBandServer::ShowBalloon() {
    const GlobalDataView* view = m_block.View();
    if (!view) return;
    const std::string title = view->Text(L::kBalloonTitle);
    const std::string text = view->Text(L::kBalloonText);
    if (title.empty() && text.empty()) return;
    m_tray.showMessage(FromUtf8(title), FromUtf8(text), QSystemTrayIcon::Information);
}

std::int64_t TBandServer::OnMessage(platform::WindowMessage& message) {
    // Any other message is ignored, and every message returns 0.
    if (message.message != kBlockCommandMessage) return 0;
    if (message.wParam == kBandSensorChangedCommand) {
        Refresh();
    } else if (message.wParam == kMonitorCloseCommand && (message.lParam == 1 || message.lParam == 2)) {
        // A full-screen screen test starts (2) or ended (1): the icon steps aside meanwhile.
        m_tray.setVisible(message.lParam == 1);
        PublishState();
    } else if (message.wParam == kBandShowBalloonCommand) {
        ShowBalloon();
    }
    return 0;
}

void TBandServer::OnChosen(const MonitorMenuEntry& entry) {
    // The outcome's command, when there is one, goes to the program's main window through the
    // block.
    const MenuOutcome outcome = ChooseMonitorMenuItem(entry, m_block.View(), MenuHolder::Band);
    if (outcome.command) m_block.PostToMainWindow(m_directory, *outcome.command);
    // A new sensor choice shows at once, before the program's command 23 arrives.
    if (entry.action == MonitorMenuAction::ChooseSensor) Refresh();
}

}  // namespace tessel::companion
