#pragma once
// What the skinned controls share to draw their pictures: loading a picture of the skin by its
// resource name, a control's set of named pictures, drawing the pieces the geometry rules give, and
// the few colours they draw themselves where no picture is given.
#include <array>
#include <cstddef>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "ui/SkinGeometry.h"

class QPainter;

namespace tessel {

/// Text, frames and item backgrounds of the controls that draw them without a picture.
inline const QColor kSkinText(0x1E, 0x2B, 0x3A);
inline const QColor kSkinFrame(0x9C, 0xB5, 0xD1);
inline const QColor kSkinFocus(0xCF, 0xE3, 0xF7);
inline const QColor kSkinHover(0xE8, 0xF1, 0xFB);

/// The picture ":/skin/<name>.png"; a null picture when the skin has none of that name.
QImage SkinPicture(const QString& name);

QRect ToQt(const ui::Rect& rect);
ui::Rect FromQt(const QRect& rect);
ui::Size SizeOf(const QImage& picture);

/// Draws one piece of `picture`. A piece with an empty source or target draws nothing: Qt would
/// read an empty source as "up to the picture's edge".
void DrawPiece(QPainter& painter, const QImage& picture, const ui::Piece& piece);

/// Draws a bar or groove picture stretched over `target`, its ends kept whole (split where
/// `StretchSplit` says); what would spill out of `target` is cut off.
void DrawStretched(QPainter& painter, const QImage& picture, const QRect& target);

/// The pictures of a control, one per slot, each loaded by resource name; the control inherits
/// this beside its widget class, so every skinned control is given its pictures the same way. A
/// name the skin has no picture of leaves the slot as it was; a change redraws the control.
template <typename Slot, std::size_t N>
class SkinPictureSlots {
public:
    static constexpr std::size_t kSlotCount = N;

    /// Loads the slot from the skin resource "<name>" when there is one.
    void SetResName(Slot slot, const QString& name) {
        QImage picture = SkinPicture(name);
        if (!picture.isNull()) SetPicture(slot, picture);
    }
    void SetPicture(Slot slot, const QImage& picture) {
        m_pictures.at(static_cast<std::size_t>(slot)) = picture;
        m_owner.update();
    }
    const QImage& Picture(Slot slot) const { return m_pictures.at(static_cast<std::size_t>(slot)); }

protected:
    /// `names` are the skin's own pictures, loaded as the control's defaults.
    SkinPictureSlots(QWidget& owner, const std::array<const char*, N>& names) : m_owner(owner) {
        for (std::size_t slot = 0; slot < N; ++slot) m_pictures[slot] = SkinPicture(QString::fromLatin1(names[slot]));
    }
    ~SkinPictureSlots() = default;

private:
    QWidget& m_owner;
    std::array<QImage, N> m_pictures{};
};

}  // namespace tessel
