#include "ui/TKXSwitchButton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/SkinGeometry.h"
#include "ui/SkinPictures.h"

namespace tessel {

TKXSwitchButton::TKXSwitchButton(QWidget* parent) : TKXBaseControl(parent) {
    setAttribute(Qt::WA_Hover);
}

void TKXSwitchButton::SetResName(Slot slot, const QString& name) {
    const QImage picture = SkinPicture(name);
    if (!picture.isNull()) SetPicture(slot, picture);
}

void TKXSwitchButton::SetPicture(Slot slot, const QImage& picture) {
    m_pictures[slot] = picture;
    ShowSlot();
    FitToPicture();
}

void TKXSwitchButton::SetState(std::uint8_t state) {
    if (state > TurnOff) return;
    m_switchState = state;
    setEnabled(state != Disabled);
    ShowSlot();
    FitToPicture();
}

void TKXSwitchButton::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TKXSwitchButton::SetCaptionPosition(int position) {
    m_captionPosition = position;
    update();
}

void TKXSwitchButton::SetFontColor(const QColor& colour) {
    m_fontColor = colour;
    update();
}

void TKXSwitchButton::ShowSlot() {
    // Shown as loaded: a conversion to the control's premultiplied format would shift the colours
    // of half-transparent pixels by a step.
    m_picture = m_pictures[ShownSlot()];
    update();
}

void TKXSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A press shows the down picture without resizing the button (the release must still land on
    // it), so the picture is drawn at its own size from the corner rather than scaled to the
    // button; an empty slot draws nothing, not the frame of a control without a picture.
    if (!m_picture.isNull()) painter.drawImage(0, 0, m_picture);
    if (m_caption.isEmpty()) return;
    painter.setFont(font());
    painter.setPen(m_fontColor);
    const int textHeight = QFontMetrics(font()).height();
    QRect band = rect();
    int alignment = Qt::AlignCenter;
    switch (m_captionPosition) {
        case 0:
            band.setHeight(textHeight + 8);
            break;
        case 1:
            band.setLeft(4);
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
            break;
        case 2:
            band.setRight(width() - 4);
            alignment = Qt::AlignRight | Qt::AlignVCenter;
            break;
        case 3:
            band.setTop(height() - textHeight - 10);
            break;
        default:
            break;
    }
    painter.drawText(band, alignment | Qt::TextSingleLine, m_caption);
}

void TKXSwitchButton::enterEvent(QEnterEvent* event) {
    m_switchState = ui::NextSwitchState(m_switchState, ui::SwitchEvent::Enter);
    ShowSlot();
    FitToPicture();
    TKXBaseControl::enterEvent(event);
}

void TKXSwitchButton::leaveEvent(QEvent* event) {
    m_switchState = ui::NextSwitchState(m_switchState, ui::SwitchEvent::Leave);
    ShowSlot();
    FitToPicture();
    TKXBaseControl::leaveEvent(event);
}

void TKXSwitchButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_switchState != Disabled && m_switchState != TurnOn &&
        m_switchState != TurnOff) {
        m_pressed = true;
        ShowSlot();
    }
    TKXBaseControl::mousePressEvent(event);
}

void TKXSwitchButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press.
    mousePressEvent(event);
}

void TKXSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed) {
        m_pressed = false;
        ShowSlot();
        if (rect().contains(event->position().toPoint())) emit clicked();
    }
    TKXBaseControl::mouseReleaseEvent(event);
}

}  // namespace tessel
