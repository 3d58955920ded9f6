#pragma once
// The owner-drawn items of the skinned list and combo boxes: every item the same height, its text
// left-aligned and vertically centred; the selected item and the one under the pointer lie on a
// picture when one is given, else on a colour.
#include <QColor>
#include <QImage>
#include <QStyledItemDelegate>

#include "ui/SkinPictures.h"

namespace tessel {

class TKXItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TKXItemDelegate(QObject* parent = nullptr);

    void SetItemHeight(int height) { m_itemHeight = height; }
    int ItemHeight() const { return m_itemHeight; }
    /// A null picture leaves the item on its colour.
    void SetFocusPicture(const QImage& picture) { m_focusPicture = picture; }
    void SetHoverPicture(const QImage& picture) { m_hoverPicture = picture; }
    void SetFocusColor(const QColor& colour) { m_focusColour = colour; }
    void SetHoverColor(const QColor& colour) { m_hoverColour = colour; }
    void SetFontColor(const QColor& colour) { m_fontColour = colour; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_itemHeight = 20;
    QImage m_focusPicture;
    QImage m_hoverPicture;
    QColor m_focusColour = kSkinFocus;
    QColor m_hoverColour = kSkinHover;
    QColor m_fontColour = kSkinText;
};

}  // namespace tessel
