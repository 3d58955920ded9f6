/*
 * Implements picture widgets that keep a picture, a draw model, split offsets, a frame layout and
 * a ControlState. Each setter stores its value, runs the virtual PictureChanged hook where the
 * control's size can depend on it, and repaints. The button moves through states with
 * NextButtonState on enter, leave, press and release, and emits clicked. The panels size
 * themselves by model and may hand painting to a handler.
 */
#include "ui/TKXBaseControl.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/SkinPictures.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The frame of a control without a picture.
constexpr std::uint32_t kNoPictureFrame = 10592414;

}  // namespace

TKXBaseControl::TKXBaseControl(QWidget* parent) : QWidget(parent) {}

void TKXBaseControl::SetPicture(const QImage& picture) {
    // The picture is kept in premultiplied ARGB, the format QPainter draws without converting.
    m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // PictureChanged runs before update so a subclass can resize first. SetOffsets skips it
    // because the offsets do not change the size.
    PictureChanged();
    update();
}

void TKXBaseControl::SetDrawModel(ui::DrawModel model) {
    m_drawModel = model;
    PictureChanged();
    update();
}

void TKXBaseControl::SetOffsets(int offLeft, int offTop) {
    m_offLeft = offLeft;
    m_offTop = offTop;
    update();
}

void TKXBaseControl::SetImageModel(ui::ImageModel model, int frames) {
    m_imageModel = model;
    m_frames = frames;
    PictureChanged();
    update();
}

void TKXBaseControl::SetState(ui::ControlState state) {
    // An unchanged state causes no repaint.
    if (m_state == state) return;
    m_state = state;
    update();
}

void TKXBaseControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Enabling always returns to Normal, even when the pointer is over the control, until the
        // next pointer event.
        SetState(ui::NextButtonState(m_state, isEnabled() ? ui::ButtonEvent::Enable : ui::ButtonEvent::Disable));
    }
    QWidget::changeEvent(event);
}

void TKXBaseControl::DrawPicture(QPainter& painter) const {
    const QRect client = rect();
    if (m_picture.isNull()) {
        painter.setPen(FromWindowsColour(kNoPictureFrame));
        // With a one-pixel pen, drawRect covers one pixel more than its rectangle, so shrinking by
        // one keeps the right and bottom lines inside.
        painter.drawRect(client.adjusted(0, 0, -1, -1));
        return;
    }
    switch (m_drawModel) {
        case ui::DrawModel::DrawNormal:
            painter.drawImage(client, m_picture);
            return;
        case ui::DrawModel::DrawStretch:
            for (const ui::Piece& piece :
                 ui::StretchPieces(FromQt(client), m_picture.width(), m_picture.height(), m_offLeft, m_offTop)) {
                DrawPiece(painter, m_picture, piece);
            }
            return;
        case ui::DrawModel::DrawNImage:
            // A state with no frame, such as disabled with three frames, leaves the control
            // unpainted.
            if (const auto frame =
                    ui::FrameOf(m_state, m_picture.width(), m_picture.height(), m_frames, m_imageModel)) {
                DrawPiece(painter, m_picture, {*frame, FromQt(client)});
            }
            return;
    }
}

void TKXBaseControl::FitToPicture() {
    // A fixed size stops layouts from stretching the control away from its picture.
    if (!m_picture.isNull()) setFixedSize(m_picture.size());
}

void TKXBaseControl::FitToFrame() {
    if (m_picture.isNull()) return;
    const ui::Size size = ui::ButtonSize(m_picture.width(), m_picture.height(), m_frames, m_imageModel);
    setFixedSize(size.width, size.height);
}

void TKXBaseControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPicture(painter);
}

TKXStandardButton::TKXStandardButton(QWidget* parent) : TKXBaseControl(parent) {
    m_drawModel = ui::DrawModel::DrawNImage;
    // Three vertical frames cover normal, hover and down, so PictureChanged fits the button to a
    // third of the picture's height.
    m_frames = 3;
    m_imageModel = ui::ImageModel::VerticalModel;
    setAttribute(Qt::WA_Hover);
}

void TKXStandardButton::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TKXStandardButton::SetTextRect(int top, int left) {
    m_textTop = top;
    m_textLeft = left;
    update();
}

void TKXStandardButton::PictureChanged() {
    FitToFrame();
}

void TKXStandardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPicture(painter);
    if (m_caption.isEmpty()) return;
    painter.setFont(font());
    // The text rectangle starts after the left and top insets and reaches the right and bottom
    // edges, and the caption is centred in it.
    painter.drawText(rect().adjusted(m_textLeft, m_textTop, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void TKXStandardButton::enterEvent(QEnterEvent* event) {
    SetState(ui::NextButtonState(m_state, ui::ButtonEvent::Enter));
    TKXBaseControl::enterEvent(event);
}

void TKXStandardButton::leaveEvent(QEvent* event) {
    SetState(ui::NextButtonState(m_state, ui::ButtonEvent::Leave));
    TKXBaseControl::leaveEvent(event);
}

void TKXStandardButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SetState(ui::NextButtonState(m_state, ui::ButtonEvent::Press));
    TKXBaseControl::mousePressEvent(event);
}

void TKXStandardButton::mouseReleaseEvent(QMouseEvent* event) {
    // The state is read before the release moves it back to Normal.
    const bool wasDown = m_state == ui::ControlState::Down;
    SetState(ui::NextButtonState(m_state, ui::ButtonEvent::Release));
    // A click needs a left press that took the button down and a release inside it. Releasing
    // outside cancels the click.
    if (event->button() == Qt::LeftButton && wasDown && rect().contains(event->position().toPoint())) emit clicked();
    TKXBaseControl::mouseReleaseEvent(event);
}

TKXStandardPanel::TKXStandardPanel(QWidget* parent) : TKXBaseControl(parent) {}

void TKXStandardPanel::PictureChanged() {
    // A panel drawn as it is takes the picture's size.
    if (m_drawModel == ui::DrawModel::DrawNormal) FitToPicture();
}

void TKXStandardPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // When the handler returns true, the picture is not drawn.
    if (m_onPaint && m_onPaint(painter)) return;
    DrawPicture(painter);
}

TKXStandardPanelEx::TKXStandardPanelEx(QWidget* parent) : TKXStandardPanel(parent) {}

void TKXStandardPanelEx::PictureChanged() {
    // The frame model sizes the panel to one frame, and other models fall back to the panel's own
    // rule.
    if (m_drawModel == ui::DrawModel::DrawNImage) {
        FitToFrame();
    } else {
        TKXStandardPanel::PictureChanged();
    }
}

}  // namespace tessel
