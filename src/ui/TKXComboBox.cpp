/*
 * A combo box whose single button state is moved by Apply through ui::NextButtonState on press,
 * release, enter, leave, enable and disable events, repainting only when the state changes.
 * Opening the list presses the button. Closing it releases the button and returns it to hover if
 * the pointer is still over the box. Painting draws a white or grey field, the frame, the state's
 * button picture at the right edge, and the current text elided to fit before the button. Items
 * are painted by a TKXItemDelegate parented to the box, which shares its font colour.
 */
#include "ui/TKXComboBox.h"

#include <QEvent>
#include <QPainter>

#include "ui/TKXItemDelegate.h"

namespace tessel {
namespace {

// The text's distance from the frame.
constexpr int kTextIndent = 6;
// Field fill for a disabled box in place of white.
const QColor kDisabledField(0xF1, 0xF3, 0xF6);

}  // namespace

TKXComboBox::TKXComboBox(QWidget* parent)
    : QComboBox(parent),
      SkinPictureSlots(*this, {"combo_button", "combo_button_hover", "combo_button_down"}),
      m_items(new TKXItemDelegate(this)) {
    setItemDelegate(m_items);
    setAttribute(Qt::WA_Hover);
    resize(120, 24);
}

void TKXComboBox::SetItemHeight(int height) {
    m_items->SetItemHeight(height);
    update();
}

void TKXComboBox::SetFontColor(const QColor& colour) {
    m_fontColor = colour;
    m_items->SetFontColor(colour);
    update();
}

void TKXComboBox::Apply(ui::ButtonEvent event) {
    const ui::ControlState state = ui::NextButtonState(m_state, event);
    if (state == m_state) return;
    m_state = state;
    update();
}

void TKXComboBox::showPopup() {
    // The press comes before the list opens, so the button is drawn down for as long as the list
    // is open.
    Apply(ui::ButtonEvent::Press);
    QComboBox::showPopup();
}

void TKXComboBox::hidePopup() {
    QComboBox::hidePopup();
    // A release alone leaves the button normal; the Enter brings back hover when the pointer is
    // still on the box.
    Apply(ui::ButtonEvent::Release);
    if (underMouse()) Apply(ui::ButtonEvent::Enter);
}

void TKXComboBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) Apply(isEnabled() ? ui::ButtonEvent::Enable : ui::ButtonEvent::Disable);
    QComboBox::changeEvent(event);
}

void TKXComboBox::enterEvent(QEnterEvent* event) {
    // While the list is open, crossing the box edge must not replace the down look.
    if (m_state != ui::ControlState::Down) Apply(ui::ButtonEvent::Enter);
    QComboBox::enterEvent(event);
}

void TKXComboBox::leaveEvent(QEvent* event) {
    if (m_state != ui::ControlState::Down) Apply(ui::ButtonEvent::Leave);
    QComboBox::leaveEvent(event);
}

void TKXComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), isEnabled() ? QColor(Qt::white) : kDisabledField);
    painter.setPen(kSkinFrame);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // A disabled box shows its normal button faded.
    const std::size_t slot =
        m_state == ui::ControlState::Disabled ? std::size_t{ButtonRes} : static_cast<std::size_t>(m_state);
    // The other states' values 0 to 2 serve directly as the slots ButtonRes, ButtonHoverRes and
    // ButtonDownRes.
    const QImage& button = Picture(slot);
    const int buttonWidth = button.isNull() ? 0 : button.width();
    // The button sits inside the 1 px frame at the right edge. A missing picture gives width 0, so
    // the text runs up to the frame.
    const QRect buttonRect(width() - 1 - buttonWidth, 1, buttonWidth, height() - 2);
    if (!button.isNull()) {
        painter.save();
        if (!isEnabled()) painter.setOpacity(0.5);
        painter.drawImage(buttonRect, button);
        painter.restore();
    }

    QColor pen = m_fontColor;
    if (!isEnabled()) pen.setAlphaF(0.45F);
    painter.setPen(pen);
    // With width 120 and an 18 px button, the button starts at x 101 and the text runs from 6 to
    // 95, keeping 6 px on each side.
    const QRect textRect(kTextIndent, 0, buttonRect.left() - 2 * kTextIndent, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
}

}  // namespace tessel
