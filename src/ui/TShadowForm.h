#pragma once
// The drop shadow of a borderless window, drawn inside the window itself: the window becomes
// translucent and gains a margin of 5 pixels left and right, 3 above and 7 below, in which the
// skin's shadow picture is painted; the window's background and contents fill the rest, its body.
// Being part of the window, the shadow moves, hides, minimises and stacks with it under any
// windowing system (X11 and Wayland alike). Where translucent windows cannot be drawn, the window
// is left as it was and has no shadow.
//
// A window with a shadow draws nothing on itself outside its body: a background set by
// `autoFillBackground` is taken over and painted on the body only; anything more (a border, a style
// sheet) belongs on a child widget in its layout.
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace tessel {

class TShadowForm : public QObject {
    Q_OBJECT
public:
    /// Gives `window` its shadow and returns it (owned by the window), or nullptr when `translucent`
    /// is false. Call before the window is first shown: a fixed size grows by the margin, the
    /// contents margins take it, so layouts and positions within the body stay as they were.
    static TShadowForm* Attach(QWidget* window, bool translucent = Supported());

    /// The margin around the body that the shadow is drawn in.
    static QMargins Margins();
    /// The window's body on the screen: its frame less the shadow's margin, if it has a shadow.
    /// Place and centre windows by their bodies.
    static QRect BodyOf(const QWidget* window);
    /// False where translucent windows cannot be drawn (X11 without a compositing manager, offscreen).
    static bool Supported();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TShadowForm(QWidget* window);

    QWidget* m_window;
    QImage m_picture;
};

}  // namespace tessel
