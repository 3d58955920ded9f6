#pragma once
// A drop-down list whose frame and drop button are the skin's: the button drawn from three
// pictures (normal, under the pointer, while the list is open), the items owner-drawn at one fixed
// height.
#include <cstdint>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QString>

#include "ui/SkinGeometry.h"
#include "ui/SkinPictures.h"

namespace tessel {

class TKXItemDelegate;

class TKXComboBox : public QComboBox, public SkinPictureSlots<std::size_t, 3> {
    Q_OBJECT
public:
    /// The picture slots.
    enum Slot : std::uint8_t { ButtonRes = 0, ButtonHoverRes = 1, ButtonDownRes = 2 };

    explicit TKXComboBox(QWidget* parent = nullptr);

    /// 0 normal, 1 under the pointer, 2 list open, 3 disabled.
    ui::ControlState State() const { return m_state; }
    void SetItemHeight(int height);
    void SetFontColor(const QColor& colour);
    /// The delegate that draws the items, for its colours and pictures.
    TKXItemDelegate& Items() { return *m_items; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Apply(ui::ButtonEvent event);

    TKXItemDelegate* m_items;
    ui::ControlState m_state = ui::ControlState::Normal;
    QColor m_fontColor = kSkinText;
};

}  // namespace tessel
