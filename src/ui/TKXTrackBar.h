#pragma once
// A track bar drawn from a groove picture and a mark picture: `Level` steps spread along the groove,
// the mark on step `Position` (0 at the left or top). Dragging the mark, clicking the groove or the
// arrow, Home and End keys move it to a step; `OnAdjust` tells the step `ExecuteDelay` ms after the
// user's last move, so a listener acts once per adjustment rather than at every step passed.
#include <cstdint>

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui/SkinControlRules.h"
#include "ui/SkinPictures.h"

namespace tessel {

class TKXTrackBar : public QWidget, public SkinPictureSlots<std::size_t, 2> {
    Q_OBJECT
public:
    /// The picture slots. The groove picture is drawn lying; a vertical bar turns it upright.
    enum Slot : std::uint8_t { BackgroundRes = 0, MarkRes = 1 };

    explicit TKXTrackBar(QWidget* parent = nullptr);

    /// The number of steps (at least one); the position stays on one of them.
    void SetLevel(int level);
    int Level() const { return m_level; }
    /// Moves the mark without telling `OnAdjust`: only the user's moves are adjustments.
    void SetPosition(int position);
    int Position() const { return m_position; }
    /// Turning the bar swaps its width and height.
    void SetOrientation(ui::Orientation orientation);
    ui::Orientation Orientation() const { return m_orientation; }
    void SetExecuteDelay(int milliseconds);
    int ExecuteDelay() const { return m_delay.interval(); }
    /// Where the groove and the mark are drawn now.
    ui::TrackLayout Layout() const;

signals:
    /// The position changed, by the user or the program.
    void positionChanged(int position);
    /// The user's adjustment has rested `ExecuteDelay` ms at `position`.
    void OnAdjust(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The groove picture as drawn: turned upright on a vertical bar.
    QImage Groove() const;
    bool StorePosition(int position);
    // A move by the user: stores it and (re)starts the adjust delay.
    void UserMove(int position);
    void MoveToPointer(const QPoint& point);

    int m_level = 11;
    int m_position = 0;
    ui::Orientation m_orientation = ui::Orientation::Horizontal;
    bool m_dragging = false;
    QTimer m_delay;
};

}  // namespace tessel
