/*
 * Runs a small frameless window that, once Start has registered it in the window directory,
 * redraws load lines from the shared block every second and whenever a refresh message arrives.
 * Refresh rebuilds the content and changes the size and caption only when the content differs,
 * then applies the full-screen hiding rule, which writes the window handle, visibility and topmost
 * state back to the block. Directory commands and right-click menu choices both lead to SetTopmost
 * or Close. Close quits the application only once, and Stop clears the block's fields only while
 * they still name this window.
 */
#include "TFloatingMonitor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "CompanionMenu.h"
#include "core/FullScreenDetection.h"
#include "core/GlobalDataLayout.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;

namespace {

constexpr int kWidth = 176;
constexpr int kMargin = 8;
constexpr int kLineHeight = 20;
constexpr int kBarHeight = 4;

const QColor kBackground(0x24, 0x2a, 0x33, 235);
const QColor kFrame(0x4a, 0x90, 0xd9);
const QColor kText(0xee, 0xf1, 0xf5);
const QColor kDim(0x9a, 0xa4, 0xb1);
const QColor kHot(0xff, 0x5a, 0x4a);
const QColor kBar(0x4c, 0xc2, 0x5a);
const QColor kBarBack(0x3a, 0x42, 0x4d);

// Passing the byte count converts exactly the string's bytes, including any embedded zero byte.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TFloatingMonitor::TFloatingMonitor(CompanionBlock& block, platform::WindowDirectory& directory, std::string choices)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
      m_block(block),
      m_directory(directory),
      m_choices(std::move(choices)) {
    setWindowTitle(QStringLiteral("KestrixMon"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The state callback always reports the monitor window as existing and passes the current
    // topmost flag; the choice callback sends each selection through OnChosen.
    m_menu = std::make_unique<MonitorMenuWidget>(
        [this](const MonitorMenuEntry& entry) {
            MonitorMenuFacts facts;
            facts.monitorWindowExists = true;
            return CompanionMenuStateOf(entry, m_block.View(), facts, MenuHolder::Monitor, m_topmost);
        },
        [this](const MonitorMenuEntry& entry) { OnChosen(entry); });
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    // A zero-interval single shot runs Close on the event loop's next pass, after the current
    // message handler has returned.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(0);
    QObject::connect(&m_closeTimer, &QTimer::timeout, this, [this] { Close(); });
}

TFloatingMonitor::~TFloatingMonitor() {
    Stop();
}

bool TFloatingMonitor::Start() {
    m_window = m_directory.CreateWindow("TFormKestrixMon", "KestrixMon",
                                        [this](platform::WindowMessage& message) { return OnMessage(message); });
    // A zero handle means the directory made no window; the timer stays stopped and main exits
    // with status 1.
    if (m_window == 0) return false;
    // The top-right corner of the screen, clear of the panel, is where a floating monitor is
    // looked for first.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For an available area whose right edge is 1919 and top is 0, the window moves to (1719,
        // 24).
        move(area.right() - kWidth - 24, area.top() + 24);
    }
    // Refreshing before the timer starts sets the size and content before the first tick.
    Refresh();
    m_timer.start();
    return true;
}

void TFloatingMonitor::Stop() {
    m_timer.stop();
    if (m_window == 0) return;
    // A block that another monitor has since claimed keeps that monitor's fields; only this
    // window's own entry is cleared.
    if (GlobalDataView* view = m_block.View();
        view && view->Int(L::kMonitorWindow) == static_cast<std::int32_t>(m_window)) {
        view->SetByte(L::kMonitorShown, 0);
        view->SetInt(L::kMonitorWindow, 0);
    }
    m_directory.DestroyWindow(m_window);
    m_window = 0;
}

void TFloatingMonitor::SetTopmost(bool topmost) {
    // Returning early skips the hide and show that a flag change causes, and skips republishing.
    if (topmost == m_topmost) return;
    m_topmost = topmost;
    const bool visible = isVisible();
    // Changing a window flag hides the window; it comes back where it was.
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible) show();
    PublishState();
}

void TFloatingMonitor::Refresh() {
    // After Close starts, a late tick or a queued refresh message must not resize the window or
    // show it again.
    if (m_closing) return;
    GlobalDataView* view = m_block.View();
    MonitorContent content = MonitorContentOf(view);
    if (content != m_content) {
        m_content = std::move(content);
        // Waiting shows one line and no bars. For example, waiting gives 16 + 20 = 36 px, and two
        // lines give 16 + 40 + 8 = 64 px.
        const int rows = m_content.waiting ? 1 : static_cast<int>(m_content.lines.size());
        setFixedSize(kWidth, 2 * kMargin + rows * kLineHeight + (m_content.waiting ? 0 : 2 * kBarHeight));
        const std::string caption = MonitorCaptionOf(m_content);
        setWindowTitle(FromUtf8(caption));
        if (m_window != 0) m_directory.SetWindowText(m_window, caption);
        update();
    }
    ApplyVisibility();
    // The captions are moved out and cleared before choosing, so they are used once even if the
    // choice triggers another Refresh.
    if (!m_choices.empty() && m_block.MainWindow() != 0) {
        const std::string choices = std::move(m_choices);
        m_choices.clear();
        m_menu->ChooseByCaptions(choices);
    }
}

void TFloatingMonitor::ApplyVisibility() {
    const GlobalDataView* view = m_block.View();
    // Asking the display costs a connection; only asked while the user wants the rule.
    const bool hideForFullScreen = view && view->Byte(L::kHideMonitorInFullScreen) != 0 && IsFullScreenAppActive();
    if (hideForFullScreen && isVisible()) hide();
    if (!hideForFullScreen && !isVisible()) show();
    PublishState();
}

void TFloatingMonitor::PublishState() {
    GlobalDataView* view = m_block.View();
    if (!view || m_window == 0) return;
    // Written on every round: a program that started after this monitor made a fresh block.
    view->SetInt(L::kMonitorWindow, static_cast<std::int32_t>(m_window));
    view->SetByte(L::kMonitorShown, isVisible() ? 1 : 0);
    view->SetByte(L::kMonitorTopmost, m_topmost ? 1 : 0);
}

std::int64_t TFloatingMonitor::OnMessage(platform::WindowMessage& message) {
    if (message.message == kMonitorRefreshMessage) {
        Refresh();
        return 0;
    }
    // Messages other than the refresh message and block commands are acknowledged with 0 and do
    // nothing else.
    if (message.message != kBlockCommandMessage) return 0;
    if (message.wParam == kMonitorCloseCommand) {
        // Closed after the handler returned: the window is withdrawn outside its own delivery.
        m_closeTimer.start();
    } else if (message.wParam == kMonitorTopmostCommand) {
        SetTopmost(message.lParam != 0);
    }
    return 0;
}

void TFloatingMonitor::OnChosen(const MonitorMenuEntry& entry) {
    // One outcome can post a command, toggle topmost and close, and these run in that order.
    const MenuOutcome outcome = ChooseMonitorMenuItem(entry, m_block.View(), MenuHolder::Monitor);
    if (outcome.command) m_block.PostToMainWindow(m_directory, *outcome.command);
    if (outcome.toggleOwnTopmost) SetTopmost(!m_topmost);
    if (outcome.closeSelf) Close();
}

void TFloatingMonitor::Close() {
    // Close can be reached both from the menu and from the close timer; the flag makes every call
    // after the first do nothing.
    if (m_closing) return;
    m_closing = true;
    hide();
    Stop();
    QApplication::quit();
}

void TFloatingMonitor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kFrame);
    painter.setBrush(kBackground);
    // The half-pixel inset keeps the antialiased one-pixel frame inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const int textWidth = width() - 2 * kMargin;
    if (m_content.waiting) {
        painter.setPen(kDim);
        painter.drawText(QRect(kMargin, kMargin, textWidth, kLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         FromUtf8(std::string(kMonitorWaitingText)));
        return;
    }
    int top = kMargin;
    for (const MonitorLine& line : m_content.lines) {
        const QRect row(kMargin, top, textWidth, kLineHeight);
        painter.setPen(kDim);
        painter.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, FromUtf8(line.label));
        painter.setPen(line.hot ? kHot : kText);
        QFont valueFont = font;
        valueFont.setBold(line.hot);
        painter.setFont(valueFont);
        painter.drawText(row, Qt::AlignVCenter | Qt::AlignRight, FromUtf8(line.value));
        painter.setFont(font);
        top += kLineHeight;
        // Only lines labelled exactly "CPU" or "内存" get a bar. The bar starts 2 px above the next
        // row's top, so it overlaps the bottom of its own line.
        if (line.label == "CPU" || line.label == "内存") {
            // A load's bar under its line.
            const QRect bar(kMargin, top - 2, textWidth, kBarHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kBarBack);
            painter.drawRect(bar);
            if (line.percent > 0) {
                painter.setBrush(line.percent >= 90 ? kHot : kBar);
                // The width is multiplied before dividing. With textWidth 160 and 45 percent, the
                // bar is 72 px wide, and from 90 percent it is drawn in the hot colour.
                painter.drawRect(QRect(bar.left(), bar.top(), textWidth * line.percent / 100, kBarHeight));
            }
            top += kBarHeight;
        }
    }
}

void TFloatingMonitor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Storing the offset from the frame's corner keeps the window from jumping under the
        // pointer when a drag starts.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
    }
}

void TFloatingMonitor::mouseMoveEvent(QMouseEvent* event) {
    // Moves happen only during a drag that began with a left press; a release clears the offset.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
    }
}

void TFloatingMonitor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragOffset.reset();
}

void TFloatingMonitor::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->Menu().popup(event->globalPos());
}

}  // namespace tessel::companion
