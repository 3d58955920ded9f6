#pragma once
// A button of any width drawn from three pictures per face (normal, hover, down): the left end and
// the right end at their own width, the middle picture stretched between them; its caption centred
// on it. `Down` holds it on its down face, as a selected tool button.
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QString>

#include "ui/SkinControlRules.h"
#include "ui/SkinPictures.h"
#include "ui/TKXBaseControl.h"

namespace tessel {

class TKXImageButton : public TKXStandardButton, public SkinPictureSlots<std::size_t, 9> {
    Q_OBJECT
public:
    /// The picture slots: three faces, each a left end, a middle and a right end.
    enum Slot : std::uint8_t {
        NormalLeftRes = 0,
        NormalRes = 1,
        NormalRightRes = 2,
        HoverLeftRes = 3,
        HoverRes = 4,
        HoverRightRes = 5,
        DownLeftRes = 6,
        DownRes = 7,
        DownRightRes = 8,
    };

    explicit TKXImageButton(QWidget* parent = nullptr);

    using SkinPictureSlots::Picture;
    using SkinPictureSlots::SetPicture;
    void SetDown(bool down);
    bool IsDown() const { return m_down; }
    void SetFontColor(const QColor& colour);
    /// The face drawn now.
    ui::ButtonFace Face() const { return ui::ImageButtonFace(m_down, m_state); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The three pieces are drawn from the slots, not from one picture by a model.
    using TKXBaseControl::SetDrawModel;
    using TKXBaseControl::SetImageModel;
    using TKXBaseControl::SetOffsets;
    using TKXStandardButton::SetTextRect;

    bool m_down = false;
    QColor m_fontColor = Qt::white;
};

}  // namespace tessel
