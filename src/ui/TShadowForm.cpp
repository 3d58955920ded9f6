#include "ui/TShadowForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include "platform/Screen.h"
#include "ui/SkinGeometry.h"

namespace tessel {
namespace {

// The corners of the shadow picture stay unscaled; its middle stretches.
constexpr int kPictureCorner = 8;

}  // namespace

TShadowForm::TShadowForm(QWidget* window) : QObject(window), m_window(window), m_picture(":/skin/ShadowImage.png") {}

TShadowForm* TShadowForm::Attach(QWidget* window, bool translucent) {
    if (window == nullptr || !translucent || window->findChild<TShadowForm*>(QString(), Qt::FindDirectChildrenOnly))
        return nullptr;
    auto* shadow = new TShadowForm(window);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // The window's own fill would cover the margin: the shadow paints it on the body instead.
    window->setAutoFillBackground(false);
    const QMargins margin = Margins();
    const QMargins before = window->contentsMargins();
    window->setContentsMargins(before + margin);
    const QSize grow(margin.left() + margin.right(), margin.top() + margin.bottom());
    const QSize size = window->size() + grow;
    if (window->minimumWidth() == window->maximumWidth()) window->setFixedWidth(window->minimumWidth() + grow.width());
    if (window->minimumHeight() == window->maximumHeight())
        window->setFixedHeight(window->minimumHeight() + grow.height());
    window->resize(size);
    // The body stays where the window was placed.
    window->move(window->pos() - QPoint(margin.left(), margin.top()));
    window->installEventFilter(shadow);
    return shadow;
}

QMargins TShadowForm::Margins() {
    return {5, 3, 5, 7};
}

QRect TShadowForm::BodyOf(const QWidget* window) {
    if (window == nullptr) return {};
    const QRect frame = window->frameGeometry();
    if (!window->findChild<TShadowForm*>(QString(), Qt::FindDirectChildrenOnly)) return frame;
    return frame.marginsRemoved(Margins());
}

bool TShadowForm::Supported() {
    // Wayland compositors blend every window; X11 needs a compositing manager, without which the
    // margin would be a dark frame. Offscreen runs have nothing to blend with.
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith("wayland")) return true;
    return platform == "xcb" && platform::CompositingAvailable();
}

bool TShadowForm::eventFilter(QObject* watched, QEvent* event) {
    // Painted before the window's own paint event, so whatever the window draws lies above.
    if (watched == m_window && event->type() == QEvent::Paint) {
        QPainter painter(m_window);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_window->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!m_picture.isNull()) {
            const int corner = std::min({kPictureCorner, m_picture.width() / 2, m_picture.height() / 2});
            const ui::Rect whole{0, 0, m_window->width(), m_window->height()};
            for (const ui::Piece& piece :
                 ui::StretchPieces(whole, m_picture.width(), m_picture.height(), corner, corner)) {
                if (piece.target.width <= 0 || piece.target.height <= 0) continue;
                painter.drawImage(QRect(piece.target.x, piece.target.y, piece.target.width, piece.target.height),
                                  m_picture,
                                  QRect(piece.source.x, piece.source.y, piece.source.width, piece.source.height));
            }
        }
        const QRect body = m_window->rect().marginsRemoved(Margins());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(body, m_window->palette().brush(m_window->backgroundRole()));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessel
