/*
 * Draws an image button as the left, middle and right pictures of its current face, picked from
 * nine slots, with the caption centred on top. The face comes from ui::ImageButtonFace of the down
 * flag and the inherited state. SetDown and SetFontColor only store and repaint.
 */
#include "ui/TKXImageButton.h"

#include <QPainter>

#include "ui/SkinControlRules.h"

namespace tessel {

TKXImageButton::TKXImageButton(QWidget* parent)
    : TKXStandardButton(parent),
      SkinPictureSlots(*this, {"imagebutton_normal_left", "imagebutton_normal", "imagebutton_normal_right",
                               "imagebutton_hover_left", "imagebutton_hover", "imagebutton_hover_right",
                               "imagebutton_down_left", "imagebutton_down", "imagebutton_down_right"}) {
    // The default height is the normal middle picture's, else 28 px.
    resize(88, Picture(NormalRes).isNull() ? 28 : Picture(NormalRes).height());
}

void TKXImageButton::SetDown(bool down) {
    m_down = down;
    update();
}

void TKXImageButton::SetFontColor(const QColor& colour) {
    m_fontColor = colour;
    update();
}

void TKXImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled button has no pictures of its own: it shows its normal face faded.
    if (!isEnabled()) painter.setOpacity(0.5);
    // Face index k takes slots 3k to 3k+2, so index 1 reads 3, 4 and 5, the hover trio.
    // ui::ImageButtonPieces lays out the three rectangles from each picture's size.
    const std::size_t first = static_cast<std::size_t>(Face()) * 3;
    const QImage& left = Picture(first);
    const QImage& middle = Picture(first + 1);
    const QImage& right = Picture(first + 2);
    const ui::ThreePieces pieces = ui::ImageButtonPieces(FromQt(rect()), SizeOf(left), SizeOf(middle), SizeOf(right));
    DrawPiece(painter, left, pieces.left);
    DrawPiece(painter, middle, pieces.middle);
    DrawPiece(painter, right, pieces.right);
    if (Caption().isEmpty()) return;
    // The 0.5 opacity set for a disabled button fades the caption as well.
    painter.setPen(m_fontColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Caption());
}

}  // namespace tessel
