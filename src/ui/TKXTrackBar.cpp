/*
 * Steps a mark along a skinned groove. SetLevel and SetPosition set it from the program; the mouse
 * and key handlers go through UserMove. StorePosition is the only place m_position changes: it
 * clamps, repaints and emits positionChanged only on a real change. UserMove also restarts a
 * single-shot timer, and OnAdjust fires when it runs out. Painting and pointer hit-testing both
 * take their geometry from the widget rect and the picture sizes.
 */
#include "ui/TKXTrackBar.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

namespace tessel {

TKXTrackBar::TKXTrackBar(QWidget* parent) : QWidget(parent), SkinPictureSlots(*this, {"trackbar_bg", "trackbar_mark"}) {
    setFocusPolicy(Qt::StrongFocus);
    m_delay.setSingleShot(true);
    m_delay.setInterval(200);
    // The step is read when the timer fires, not when it started, so a run of quick moves reports
    // only the last one.
    connect(&m_delay, &QTimer::timeout, this, [this] { emit OnAdjust(m_position); });
    resize(120, 20);
}

void TKXTrackBar::SetLevel(int level) {
    // The position is stored again so it clamps into the new range: level 5 at position 9 moves to
    // 4 and emits positionChanged, without starting the adjust delay.
    m_level = std::max(level, 1);
    StorePosition(m_position);
    update();
}

void TKXTrackBar::SetPosition(int position) {
    StorePosition(position);
}

void TKXTrackBar::SetOrientation(ui::Orientation orientation) {
    if (m_orientation == orientation) return;
    m_orientation = orientation;
    // Swapping keeps the bar's shape: the default 120 × 20 becomes 20 × 120.
    resize(height(), width());
    update();
}

void TKXTrackBar::SetExecuteDelay(int milliseconds) {
    m_delay.setInterval(std::max(milliseconds, 0));
}

QImage TKXTrackBar::Groove() const {
    const QImage& groove = Picture(BackgroundRes);
    if (m_orientation == ui::Orientation::Horizontal || groove.isNull()) return groove;
    return groove.transformed(QTransform().rotate(90));
}

ui::TrackLayout TKXTrackBar::Layout() const {
    return ui::TrackBarLayout(FromQt(rect()), SizeOf(Groove()), SizeOf(Picture(MarkRes)), m_level, m_position,
                              m_orientation);
}

bool TKXTrackBar::StorePosition(int position) {
    position = ui::ClampToRange(position, 0, m_level - 1);
    // An unchanged step returns false, so pressing Left at step 0 neither repaints, emits nor
    // restarts the delay.
    if (position == m_position) return false;
    m_position = position;
    update();
    emit positionChanged(position);
    return true;
}

void TKXTrackBar::UserMove(int position) {
    if (StorePosition(position)) m_delay.start();
}

void TKXTrackBar::MoveToPointer(const QPoint& point) {
    UserMove(ui::TrackStepAt(FromQt(rect()), SizeOf(Picture(MarkRes)), m_level, point.x(), point.y(), m_orientation));
}

void TKXTrackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled bar is drawn at half opacity; a null mark picture leaves only the groove.
    if (!isEnabled()) painter.setOpacity(0.5);
    const ui::TrackLayout layout = Layout();
    DrawStretched(painter, Groove(), ToQt(layout.groove));
    const QImage& mark = Picture(MarkRes);
    if (!mark.isNull()) painter.drawImage(ToQt(layout.mark), mark);
}

void TKXTrackBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on the groove moves the mark there at once; holding the button drags it on.
    m_dragging = true;
    MoveToPointer(event->position().toPoint());
}

void TKXTrackBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves act only between a left press and its release; other buttons never set m_dragging.
    if (m_dragging) MoveToPointer(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TKXTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TKXTrackBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Steps past either end are clamped by StorePosition and change nothing.
            UserMove(m_position - 1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            UserMove(m_position + 1);
            return;
        case Qt::Key_Home:
            UserMove(0);
            return;
        case Qt::Key_End:
            UserMove(m_level - 1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace tessel
