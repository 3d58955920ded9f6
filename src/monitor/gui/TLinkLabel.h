#pragma once
// A text link: a label in its own colour with a hand cursor that reports a click of the left
// button. Disabled, it neither reacts nor shows the hand.
#include <cstdint>

#include <QLabel>

namespace tessel {

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, std::uint32_t windowsColour, QWidget* parent = nullptr);
    /// The close cross of a pop-up's title bar ("btnClose"): a centred "×" of 16 pixels.
    static TLinkLabel* CloseCross(std::uint32_t windowsColour, QWidget* parent);
    void SetColour(std::uint32_t windowsColour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace tessel
