/*
 * Runs the taskbar bar window. A 500 ms timer calls Tick, which gathers inputs through the Context
 * callbacks and lets TaskbarBarModel decide what changed. On a redraw it reshapes the window mask,
 * fires the balloon and pop-up callbacks, and schedules a repaint that draws the frame, fill and
 * text from the model. A Context callback left empty falls back to a default or is skipped. The
 * constructor runs only one tick; ShowAndStart shows the bar and starts the timer.
 */
#include "monitor/gui/TfrmTSLTraybar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace tessel {
namespace {

constexpr int kWidth = 116;
constexpr int kHeight = 20;
constexpr int kTickMs = 500;
// Room left between the bar and the corner of the available area.
constexpr int kMargin = 6;

}  // namespace

TfrmTSLTraybar::TfrmTSLTraybar(Context context)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_context(std::move(context)),
      m_fills{QImage(":/skin/deskband_blue.png"), QImage(":/skin/deskband_green.png"),
              QImage(":/skin/deskband_red.png")},
      m_temperatureFrame(":/skin/deskband_temperature.png"),
      m_batteryFrame(":/skin/deskband_battery.png") {
    setObjectName("TfrmTSLTraybar");
    setWindowTitle("Tessel");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TfrmTSLTraybar::Tick);
    // One tick here gives the model a state before the first paint; the timer is not started yet.
    Tick();
}

TfrmTSLTraybar::~TfrmTSLTraybar() {
    // ShowAndStart sets the band flag and the destructor clears it.
    if (m_context.setBandShown) m_context.setBandShown(false);
}

QPoint TfrmTSLTraybar::PlaceIn(const QRect& area) {
    // Because right() and bottom() are inclusive, 1 is added. For a 1920 × 1040 area at the
    // origin, the bar lands at (1920 − 116 − 6, 1040 − 20 − 6) = (1798, 1014).
    return {area.right() + 1 - kWidth - kMargin, area.bottom() + 1 - kHeight - kMargin};
}

void TfrmTSLTraybar::Place() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(PlaceIn(screen->availableGeometry()));
}

void TfrmTSLTraybar::ShowAndStart() {
    // This records that the bar should be visible, so later ticks can hide it for a full-screen
    // window and show it again afterwards.
    m_meantVisible = true;
    Place();
    show();
    if (m_context.setBandShown) m_context.setBandShown(true);
    m_timer.start();
}

void TfrmTSLTraybar::Tick() {
    const BarInputs inputs = m_context.inputs ? m_context.inputs() : BarInputs{};
    // An unset wanted callback counts as wanted.
    const bool wanted = !m_context.wanted || m_context.wanted();
    const std::string status = m_context.sensorStatusText ? m_context.sensorStatusText() : std::string();
    const auto now = m_context.now ? m_context.now() : TaskbarBarModel::Clock::now();
    const TaskbarBarModel::TickResult result = m_model.Tick(inputs, wanted, status, now);
    if (result.redraw) {
        // The battery frame has a tip on its right; the window takes the frame's shape.
        if (m_model.BatteryFrame()) {
            // The mask drops the rightmost 3-pixel column except rows 4 to 15, which matches the
            // tip of the battery frame.
            setMask(QRegion(0, 0, kWidth - 3, kHeight) + QRegion(kWidth - 3, 4, 3, kHeight - 8));
        } else {
            setMask(QRegion(0, 0, kWidth, kHeight));
        }
        if (result.showBalloon && m_context.showBalloon) {
            m_context.showBalloon(m_model.BalloonTitle(), m_model.BalloonText());
        }
        if (result.hideAllPopups && m_context.hideAllPopups) m_context.hideAllPopups();
        update();
    }
    if (m_meantVisible) {
        const bool fullScreen = m_context.fullScreenActive && m_context.fullScreenActive();
        setVisible(!fullScreen);
        // Placing the bar on each tick makes it follow changes of the available area.
        if (!fullScreen) Place();
    }
}

void TfrmTSLTraybar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& frame = m_model.BatteryFrame() ? m_batteryFrame : m_temperatureFrame;
    painter.drawImage(rect(), frame);
    // Fill() indexes m_fills, so it must be 0, 1 or 2, picking blue, green or red in the order
    // loaded by the constructor.
    const QImage& fill = m_fills[static_cast<int>(m_model.Fill())];
    // The fill is inset 2 pixels inside the frame and is 16 pixels high; a width of zero draws
    // nothing.
    if (m_model.FillWidth() > 0) painter.drawImage(QRect(2, 2, m_model.FillWidth(), kHeight - 4), fill);
    painter.setPen(Qt::white);
    // With the battery frame, the text is centred on the body without the tip.
    painter.drawText(QRect(0, 0, m_model.BatteryFrame() ? kWidth - 3 : kWidth, kHeight), Qt::AlignCenter,
                     QString::fromStdString(m_model.Text()));
}

void TfrmTSLTraybar::mouseReleaseEvent(QMouseEvent* event) {
    // A click with any modifier held is ignored.
    if (event->modifiers() != Qt::NoModifier) return;
    if (event->button() == Qt::LeftButton && m_context.showMainWindow) m_context.showMainWindow();
    if (event->button() == Qt::RightButton && m_context.openMenu) m_context.openMenu(mapToGlobal(QPoint(0, 0)));
}

void TfrmTSLTraybar::enterEvent(QEnterEvent*) {
    if (m_context.hover) m_context.hover(true);
}

void TfrmTSLTraybar::leaveEvent(QEvent*) {
    if (m_context.hover) m_context.hover(false);
}

}  // namespace tessel
