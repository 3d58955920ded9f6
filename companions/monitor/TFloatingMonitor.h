#pragma once
// The floating monitor's window: a small frameless window the user drags anywhere, showing the
// processor and memory loads and the temperatures of the hot parts, read from the shared monitor
// block every second and whenever the program says it wrote new values. Its right-click menu is
// the monitor menu; its window in the window directory takes the program's commands 29 (close)
// and 30 (topmost on or off).
#include <memory>
#include <string>

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "CompanionBlock.h"
#include "MonitorContent.h"
#include "monitor/gui/MonitorMenuWidget.h"
#include "platform/WindowDirectory.h"

namespace tessel::companion {

class TFloatingMonitor final : public QWidget {
public:
    /// `choices`: menu captions to choose once the program's main window is known (see main.cpp).
    TFloatingMonitor(CompanionBlock& block, platform::WindowDirectory& directory, std::string choices = {});
    ~TFloatingMonitor() override;

    /// Publishes the window and starts the timer; false when the window directory is unusable.
    bool Start();
    /// Withdraws the window from the block and the directory (also run by the destructor).
    void Stop();

    bool Topmost() const { return m_topmost; }
    void SetTopmost(bool topmost);
    const MonitorContent& Content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Refresh();
    // Shows or hides the window as the full-screen rule says, and keeps the block's fields right.
    void ApplyVisibility();
    void PublishState();
    std::int64_t OnMessage(platform::WindowMessage& message);
    void OnChosen(const MonitorMenuEntry& entry);
    void Close();

    CompanionBlock& m_block;
    platform::WindowDirectory& m_directory;
    std::string m_choices;
    platform::WindowHandle m_window = 0;
    std::unique_ptr<MonitorMenuWidget> m_menu;
    QTimer m_timer;
    QTimer m_closeTimer;
    MonitorContent m_content;
    bool m_topmost = true;
    bool m_closing = false;
    std::optional<QPoint> m_dragOffset;
};

}  // namespace tessel::companion
