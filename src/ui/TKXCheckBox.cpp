/*
 * Check boxes and radio buttons share one control that keeps four flags: checked, hover, mouse
 * pressed and space held. It picks the picture to draw from these flags on every repaint. Mouse
 * and key handlers only change the look flags through SetLook. Only a left release inside the
 * control or a non-repeated space release calls UserActivate, which runs the subclass's Activate
 * and then emits clicked. Every change of the checked flag goes through StoreChecked, which emits
 * toggled only on a real change, so toggled reaches listeners before clicked. A radio button
 * computes new states for its sibling radios and stores the unchecks before the check.
 */
#include "ui/TKXCheckBox.h"

#include <vector>

#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tessel {
namespace {

// The gap between the box and its caption.
constexpr int kCaptionGap = 4;

}  // namespace

TKXCheckControl::TKXCheckControl(QWidget* parent, const std::array<const char*, ui::kCheckPictureCount>& pictures)
    : QWidget(parent), SkinPictureSlots(*this, pictures) {
    // Hover lets the widget track the pointer. Strong focus lets it take keyboard focus by tab or
    // click, so the space key reaches it.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    resize(80, 20);
}

void TKXCheckControl::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TKXCheckControl::SetFontColor(const QColor& colour) {
    m_fontColor = colour;
    update();
}

// The box shows down while the left button is held with the pointer still over it, or while space
// is held. Pressed and then dragged off, hover is false and so is down.
TKXCheckControl::Slot TKXCheckControl::ShownPicture() const {
    return ui::CheckPictureOf({.checked = m_checked,
                               .hover = m_hover,
                               .down = (m_pressed && m_hover) || m_spaceHeld,
                               .disabled = !isEnabled()});
}

// Storing the value it already has does nothing, so a repeated call neither repaints nor emits
// toggled twice.
void TKXCheckControl::StoreChecked(bool checked) {
    if (m_checked == checked) return;
    m_checked = checked;
    update();
    emit toggled(checked);
}

void TKXCheckControl::SetLook(bool hover, bool pressed, bool spaceHeld) {
    m_hover = hover;
    m_pressed = pressed;
    m_spaceHeld = spaceHeld;
    update();
}

// Activate runs before clicked, so any toggled it causes comes first. A radio that is already
// checked emits clicked with no toggled.
void TKXCheckControl::UserActivate() {
    if (!isEnabled()) return;
    Activate();
    emit clicked();
}

void TKXCheckControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& box = Picture(ShownPicture());
    int captionLeft = 0;
    if (!box.isNull()) {
        // The box is centred vertically and the caption starts 4 px after it: a 13 px box puts the
        // caption at x 17. With no picture the caption starts at 0.
        painter.drawImage(0, (height() - box.height()) / 2, box);
        captionLeft = box.width() + kCaptionGap;
    }
    if (m_caption.isEmpty()) return;
    QColor pen = m_fontColor;
    // A disabled control's caption keeps its colour at 45% alpha.
    if (!isEnabled()) pen.setAlphaF(0.45F);
    painter.setPen(pen);
    painter.setFont(font());
    painter.drawText(QRect(captionLeft, 0, width() - captionLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

void TKXCheckControl::changeEvent(QEvent* event) {
    // A control disabled while held is no longer held when it comes back.
    if (event->type() == QEvent::EnabledChange) SetLook(m_hover && isEnabled(), false, false);
    QWidget::changeEvent(event);
}

void TKXCheckControl::enterEvent(QEnterEvent* event) {
    SetLook(true, m_pressed, m_spaceHeld);
    QWidget::enterEvent(event);
}

void TKXCheckControl::leaveEvent(QEvent* event) {
    SetLook(false, m_pressed, m_spaceHeld);
    QWidget::leaveEvent(event);
}

void TKXCheckControl::mousePressEvent(QMouseEvent* event) {
    // Only a left press on an enabled control is taken, and a taken press is not passed on to
    // QWidget.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    SetLook(true, true, m_spaceHeld);
}

void TKXCheckControl::mouseMoveEvent(QMouseEvent* event) {
    // Dragged off the control, the box no longer shows as held; a release there does nothing.
    if (m_pressed) SetLook(rect().contains(event->position().toPoint()), true, m_spaceHeld);
    QWidget::mouseMoveEvent(event);
}

void TKXCheckControl::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press taken here, such as one begun while disabled, goes to QWidget
    // unchanged.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A release outside, after dragging off, clears the press without activating.
    const bool inside = rect().contains(event->position().toPoint());
    SetLook(inside, false, m_spaceHeld);
    if (inside) UserActivate();
}

void TKXCheckControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeated presses while space is held are swallowed without touching the look.
    if (!event->isAutoRepeat()) SetLook(m_hover, m_pressed, true);
}

void TKXCheckControl::keyReleaseEvent(QKeyEvent* event) {
    // A space release with no press taken here, for instance when focus arrived while the key was
    // down, does nothing.
    if (event->key() != Qt::Key_Space || !m_spaceHeld) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // The auto-repeat releases that pair with repeated presses are ignored, so holding space
    // activates once, on the real release.
    if (event->isAutoRepeat()) return;
    SetLook(m_hover, m_pressed, false);
    UserActivate();
}

// The eight names are passed in the slot order of the base's picture array; the radio button
// passes its own set in the same order.
TKXCheckBox::TKXCheckBox(QWidget* parent)
    : TKXCheckControl(parent, {"checkbox_check", "checkbox_uncheck", "checkbox_check_hover", "checkbox_uncheck_hover",
                               "checkbox_check_down", "checkbox_uncheck_down", "checkbox_check_disabled",
                               "checkbox_uncheck_disabled"}) {}

TKXRadioButton::TKXRadioButton(QWidget* parent)
    : TKXCheckControl(parent,
                      {"radio_check", "radio_uncheck", "radio_check_hover", "radio_uncheck_hover", "radio_check_down",
                       "radio_uncheck_down", "radio_check_disabled", "radio_uncheck_disabled"}) {}

// Unchecking changes only this button.
void TKXRadioButton::SetChecked(bool checked) {
    if (!checked) {
        StoreChecked(false);
        return;
    }
    // Without a parent the only candidate is this radio. With one, it is every radio directly
    // under the parent, this one included, so indexOf finds it.
    QList<TKXRadioButton*> radios{this};
    if (QWidget* parent = parentWidget()) radios = parent->findChildren<TKXRadioButton*>(Qt::FindDirectChildrenOnly);
    std::vector<ui::RadioEntry> entries;
    entries.reserve(static_cast<std::size_t>(radios.size()));
    for (const TKXRadioButton* radio : radios) {
        entries.push_back({reinterpret_cast<std::uintptr_t>(radio->parentWidget()), radio->m_group, radio->Checked()});
    }
    // flags[i] is the state stored for radios[i]. Each entry gives the parent pointer as a number,
    // the group and the current checked state.
    const std::vector<bool> flags = ui::CheckRadio(entries, static_cast<std::size_t>(radios.indexOf(this)));
    // The others let go first, so a listener never sees two checked radios of one group.
    for (const bool pass : {false, true}) {
        for (qsizetype i = 0; i < radios.size(); ++i) {
            if (flags[static_cast<std::size_t>(i)] == pass) radios[i]->StoreChecked(pass);
        }
    }
}

}  // namespace tessel
