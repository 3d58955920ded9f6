#pragma once
// Page tabs and two-state buttons: eight pictures, one per state, loaded by resource name (a name
// without a resource leaves its slot empty). A picture control whose picture is the one of the slot
// shown now.
#include <array>
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QString>

#include "ui/TKXBaseControl.h"

namespace tessel {

class TKXSwitchButton : public TKXBaseControl {
    Q_OBJECT
public:
    /// The picture slots and the states that show them.
    enum Slot : std::uint8_t {
        NormalOn = 0,
        NormalOff = 1,
        NormalOnHover = 2,
        NormalOffHover = 3,
        NormalDown = 4,  // selected, and while the left button is held
        Disabled = 5,
        TurnOn = 6,
        TurnOff = 7,
    };

    explicit TKXSwitchButton(QWidget* parent = nullptr);

    /// Loads slot `slot` from the Qt resource ":/skin/<name>.png" when there is one.
    void SetResName(Slot slot, const QString& name);
    void SetPicture(Slot slot, const QImage& picture);
    /// State 5 disables the button; any other enables it.
    void SetState(std::uint8_t state);
    std::uint8_t State() const { return m_switchState; }
    void SetCaption(const QString& caption);
    /// 0 top band, 1 left, 2 right, 3 bottom band, 4 centred.
    void SetCaptionPosition(int position);
    void SetFontColor(const QColor& colour);
    /// The slot drawn now (slot 4 while the left button is held).
    std::uint8_t ShownSlot() const { return m_pressed ? static_cast<std::uint8_t>(NormalDown) : m_switchState; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The slot pictures are drawn as they are: the draw models of the picture controls do not
    // apply to them.
    using TKXBaseControl::SetDrawModel;
    using TKXBaseControl::SetImageModel;
    using TKXBaseControl::SetOffsets;

    // Makes the picture of the slot shown now the control's picture. The button then takes its size
    // (FitToPicture) on every change but a press and its release.
    void ShowSlot();

    std::array<QImage, 8> m_pictures{};
    std::uint8_t m_switchState = 0;
    bool m_pressed = false;
    QString m_caption;
    int m_captionPosition = 4;
    QColor m_fontColor = Qt::black;
};

}  // namespace tessel
