#include "ui/TKXSwitchButton.h"

#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/SkinGeometry.h"

namespace tessel {

TKXSwitchButton::TKXSwitchButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
}

void TKXSwitchButton::SetResName(Slot slot, const QString& name) {
    const QString path = ":/skin/" + name + ".png";
    if (!QFile::exists(path)) return;
    SetPicture(slot, QImage(path));
}

void TKXSwitchButton::SetPicture(Slot slot, const QImage& picture) {
    m_pictures[slot] = picture;
    FitPicture();
    update();
}

void TKXSwitchButton::SetState(std::uint8_t state) {
    if (state > TurnOff) return;
    m_state = state;
    setEnabled(state != Disabled);
    FitPicture();
    update();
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

void TKXSwitchButton::FitPicture() {
    // The button takes the size of the picture it shows.
    const QImage& picture = m_pictures[ShownSlot()];
    if (!picture.isNull()) setFixedSize(picture.size());
}

void TKXSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture = m_pictures[ShownSlot()];
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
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
    m_state = ui::NextSwitchState(m_state, ui::SwitchEvent::Enter);
    FitPicture();
    update();
    QWidget::enterEvent(event);
}

void TKXSwitchButton::leaveEvent(QEvent* event) {
    m_state = ui::NextSwitchState(m_state, ui::SwitchEvent::Leave);
    FitPicture();
    update();
    QWidget::leaveEvent(event);
}

void TKXSwitchButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_state != Disabled && m_state != TurnOn && m_state != TurnOff) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TKXSwitchButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press.
    mousePressEvent(event);
}

void TKXSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed) {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint())) emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tessel
