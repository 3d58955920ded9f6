#pragma once
// A plain panel: a fill colour inside a border of `BorderWidth` pixels in `BorderColor`, its corners
// rounded by `RoundSize` when `RoundRect` is set.
#include <QColor>
#include <QWidget>

#include "ui/SkinPictures.h"

namespace tessel {

class TKXPanel : public QWidget {
    Q_OBJECT
public:
    explicit TKXPanel(QWidget* parent = nullptr);

    void SetColor(const QColor& colour);
    void SetBorderColor(const QColor& colour);
    /// 0 draws no border.
    void SetBorderWidth(int width);
    void SetRoundRect(bool round);
    /// The corners' radius in pixels.
    void SetRoundSize(int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour = Qt::white;
    QColor m_borderColour = kSkinFrame;
    int m_borderWidth = 1;
    bool m_roundRect = false;
    int m_roundSize = 6;
};

}  // namespace tessel
