#include "ui/TShadowForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include "platform/Screen.h"
#include "ui/SkinGeometry.h"

namespace tessel {
namespace {

constexpr int kLeft = 5;
constexpr int kTop = 3;
constexpr int kRight = 5;
constexpr int kBottom = 7;
// The corners of the shadow picture stay unscaled; its middle stretches.
constexpr int kPictureCorner = 8;

}  // namespace

TShadowForm::TShadowForm(QWidget* target)
    : QWidget(target, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_target(target),
      m_picture(":/skin/ShadowImage.png") {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setEnabled(false);
    target->installEventFilter(this);
    Follow();
}

QRect TShadowForm::ShadowGeometry(const QRect& target) {
    return target.adjusted(-kLeft, -kTop, kRight, kBottom);
}

bool TShadowForm::Supported() {
    // Translucent top-level windows need X11 and a compositing manager to blend them; without one
    // the shadow would be a dark frame, and offscreen runs have nothing to blend with.
    return QGuiApplication::platformName() == "xcb" && platform::CompositingAvailable();
}

bool TShadowForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
                Follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TShadowForm::Follow() {
    if (!m_target) return;
    setGeometry(ShadowGeometry(m_target->frameGeometry()));
    const bool shown = m_target->isVisible() && !m_target->isMinimized();
    setVisible(shown);
    if (shown) {
        // Under its target, always.
        lower();
        m_target->raise();
    }
}

void TShadowForm::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter painter(this);
    const int corner = std::min({kPictureCorner, m_picture.width() / 2, m_picture.height() / 2});
    for (const ui::Piece& piece :
         ui::StretchPieces({0, 0, width(), height()}, m_picture.width(), m_picture.height(), corner, corner)) {
        if (piece.target.width <= 0 || piece.target.height <= 0) continue;
        painter.drawImage(QRect(piece.target.x, piece.target.y, piece.target.width, piece.target.height), m_picture,
                          QRect(piece.source.x, piece.source.y, piece.source.width, piece.source.height));
    }
}

}  // namespace tessel
