#pragma once
// A list whose items are owner-drawn at one fixed height: the selected item on the focus
// background, the one under the pointer on the hover background, each a picture when the skin has
// one, else a colour.
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QListWidget>
#include <QString>

namespace tessel {

class TKXItemDelegate;

class TKXListBox : public QListWidget {
    Q_OBJECT
public:
    enum Slot : std::uint8_t { FocusBGRes = 0, HoverBGRes = 1 };

    explicit TKXListBox(QWidget* parent = nullptr);

    /// Loads a background picture from the skin resource "<name>" when there is one.
    void SetResName(Slot slot, const QString& name);
    /// A null picture puts the items back on their colour.
    void SetPicture(Slot slot, const QImage& picture);
    void SetFocusColor(const QColor& colour);
    void SetHoverColor(const QColor& colour);
    void SetFontColor(const QColor& colour);
    void SetItemHeight(int height);

private:
    TKXItemDelegate* m_items;
};

}  // namespace tessel
