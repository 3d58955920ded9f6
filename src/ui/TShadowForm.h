#pragma once
// The drop shadow under a borderless window: a translucent window of its own, 5 pixels wider left
// and right, 3 above and 7 below, that follows its target as it moves, resizes, shows and hides.
// Where the windowing system cannot draw translucent windows, no shadow is made.
#include <QPointer>
#include <QWidget>

namespace tessel {

class TShadowForm : public QWidget {
    Q_OBJECT
public:
    /// The shadow of `target`; it lives as long as the target does.
    explicit TShadowForm(QWidget* target);

    /// The shadow's rectangle for a target rectangle.
    static QRect ShadowGeometry(const QRect& target);
    /// False where translucent windows cannot be drawn (no compositing): make no shadow there.
    static bool Supported();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Follow();

    QPointer<QWidget> m_target;
    QImage m_picture;
};

}  // namespace tessel
