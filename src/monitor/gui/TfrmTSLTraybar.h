#pragma once
// The taskbar sensor bar: a frameless, always-on-top 116 × 20 tool window at the lower right of
// the available screen area, showing the chosen value as a coloured level with the number on it.
// It is the taskbar display where the desk band cannot be shown. Every 500 ms it reads the shared
// block (TaskbarBarModel), redraws when something changed, raises the low-battery balloon, and
// hides while a full-screen window is active. Its clicks and hover go to the tray code.
#include <functional>
#include <string>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "monitor/TaskbarBar.h"

namespace tessel {

class TfrmTSLTraybar : public QWidget {
    Q_OBJECT
public:
    struct Context {
        std::function<BarInputs()> inputs;  ///< the values as the shared block holds them
        std::function<bool()> wanted;       ///< "SensorInTaskbar"
        std::function<std::string()> sensorStatusText;
        std::function<bool()> fullScreenActive;
        std::function<void()> showMainWindow;          ///< a left click
        std::function<void(QPoint topLeft)> openMenu;  ///< a right click: the monitor menu here
        std::function<void(bool entered)> hover;       ///< the pointer entered or left
        std::function<void(const std::string& title, const std::string& text)> showBalloon;
        std::function<void()> hideAllPopups;
        std::function<void(bool shown)> setBandShown;  ///< the block's band flag
        std::function<TaskbarBarModel::Clock::time_point()> now;
    };

    explicit TfrmTSLTraybar(Context context);
    /// Clears the block's band flag.
    ~TfrmTSLTraybar() override;

    /// Shows the bar at its place and starts the 500 ms tick.
    void ShowAndStart();
    /// One tick (the timer's; tests call it directly).
    void Tick();

    const TaskbarBarModel& Model() const { return m_model; }
    /// The bar's place on a screen whose available area is `area`.
    static QPoint PlaceIn(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Place();

    Context m_context;
    TaskbarBarModel m_model;
    QTimer m_timer;
    QImage m_fills[3];
    QImage m_temperatureFrame;
    QImage m_batteryFrame;
    bool m_meantVisible = false;
};

}  // namespace tessel
