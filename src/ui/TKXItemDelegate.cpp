/*
 * Paints each row of a list or combo box: a background when the row is selected or under the
 * pointer, then its display text. The background is the focus or hover picture stretched over the
 * row, or the matching colour when that picture is null. Rows take the base class's width hint and
 * the delegate's own fixed height.
 */
#include "ui/TKXItemDelegate.h"

#include <QPainter>

namespace tessel {
namespace {

// The text's distance from the item's left edge.
constexpr int kTextIndent = 6;

}  // namespace

TKXItemDelegate::TKXItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TKXItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Saving and restoring keeps this row's pen and font from leaking into the view's painting.
    painter->save();
    const bool focused = option.state.testFlag(QStyle::State_Selected);
    // Selection wins over hover, and a hovered row of a disabled view gets no background.
    const bool hovered =
        !focused && option.state.testFlag(QStyle::State_MouseOver) && option.state.testFlag(QStyle::State_Enabled);
    if (focused || hovered) {
        const QImage& picture = focused ? m_focusPicture : m_hoverPicture;
        if (picture.isNull()) {
            painter->fillRect(option.rect, focused ? m_focusColour : m_hoverColour);
        } else {
            DrawStretched(*painter, picture, option.rect);
        }
    }
    QColor pen = m_fontColour;
    if (!option.state.testFlag(QStyle::State_Enabled)) pen.setAlphaF(0.45F);
    painter->setPen(pen);
    painter->setFont(option.font);
    // Text is inset 6 px on both sides and elided on the right; a disabled row's text is drawn at
    // 45% alpha.
    const QRect textRect = option.rect.adjusted(kTextIndent, 0, -kTextIndent, 0);
    const QString text =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize TKXItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The height ignores font and text, so every row is m_itemHeight tall, 20 by default.
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_itemHeight};
}

}  // namespace tessel
