/*
 * Implements the text link. The colour goes into the palette's WindowText role, changeEvent keeps
 * the hand cursor only while the label is enabled, and a left-button release inside the label
 * emits clicked.
 */
#include "monitor/gui/TLinkLabel.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui/WindowsColour.h"

namespace tessel {

TLinkLabel::TLinkLabel(const QString& text, std::uint32_t windowsColour, QWidget* parent) : QLabel(text, parent) {
    SetColour(windowsColour);
    setCursor(Qt::PointingHandCursor);
}

TLinkLabel* TLinkLabel::CloseCross(std::uint32_t windowsColour, QWidget* parent) {
    auto* cross = new TLinkLabel(QString::fromUtf8("×"), windowsColour, parent);
    cross->setObjectName("btnClose");
    cross->setAlignment(Qt::AlignCenter);
    QFont font = cross->font();
    font.setPixelSize(16);
    cross->setFont(font);
    return cross;
}

void TLinkLabel::SetColour(std::uint32_t windowsColour) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, FromWindowsColour(windowsColour));
    setPalette(palette);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Testing the release point against rect() means a press that is dragged off the label and
    // released elsewhere is not a click. A disabled label never emits.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    // The base class still receives the release, whether or not a click was reported.
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
    QLabel::changeEvent(event);
}

}  // namespace tessel
