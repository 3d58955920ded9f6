/*
 * Hands every look setting of the list box to the TKXItemDelegate it owns, then repaints the
 * viewport, where the items are drawn. The constructor tries to load the focus and hover
 * backgrounds from the skin, and a missing resource leaves the colour in use.
 */
#include "ui/TKXListBox.h"

#include "ui/SkinPictures.h"
#include "ui/TKXItemDelegate.h"

namespace tessel {

TKXListBox::TKXListBox(QWidget* parent) : QListWidget(parent), m_items(new TKXItemDelegate(this)) {
    setItemDelegate(m_items);
    // Uniform sizes let the view size rows from one item, which fits the delegate's fixed height.
    // Mouse tracking and viewport hover let the delegate see which row is under the pointer.
    setUniformItemSizes(true);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    SetResName(FocusBGRes, "listbox_focus");
    SetResName(HoverBGRes, "listbox_hover");
}

void TKXListBox::SetResName(Slot slot, const QString& name) {
    // A null picture is not stored here, so a missing resource keeps whatever background was set
    // before.
    const QImage picture = SkinPicture(name);
    if (!picture.isNull()) SetPicture(slot, picture);
}

void TKXListBox::SetPicture(Slot slot, const QImage& picture) {
    // Any slot other than FocusBGRes sets the hover picture.
    if (slot == FocusBGRes) {
        m_items->SetFocusPicture(picture);
    } else {
        m_items->SetHoverPicture(picture);
    }
    viewport()->update();
}

void TKXListBox::SetFocusColor(const QColor& colour) {
    m_items->SetFocusColor(colour);
    viewport()->update();
}

void TKXListBox::SetHoverColor(const QColor& colour) {
    m_items->SetHoverColor(colour);
    viewport()->update();
}

void TKXListBox::SetFontColor(const QColor& colour) {
    m_items->SetFontColor(colour);
    viewport()->update();
}

void TKXListBox::SetItemHeight(int height) {
    m_items->SetItemHeight(height);
    // The view lays its rows out again only when told the item sizes changed.
    doItemsLayout();
}

}  // namespace tessel
