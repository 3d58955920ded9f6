#pragma once
// The band server: where the program would show its desk band, one tray icon whose picture is the
// chosen sensor's value. It reads the shared monitor block every second (at once on command 23),
// shows the block's balloon on command 27, keeps its window in the block (offset 0) and the band
// flag (offset 8) set while its icon is shown, and offers the monitor menu.
#include <memory>
#include <string>

#include <QSystemTrayIcon>
#include <QTimer>

#include "BandFace.h"
#include "CompanionBlock.h"
#include "monitor/gui/MonitorMenuWidget.h"
#include "platform/WindowDirectory.h"

namespace tessel::companion {

class TBandServer {
public:
    /// `choices`: menu captions to choose once the program's main window is known (see main.cpp).
    TBandServer(CompanionBlock& block, platform::WindowDirectory& directory, std::string choices = {});
    ~TBandServer();
    TBandServer(const TBandServer&) = delete;
    TBandServer& operator=(const TBandServer&) = delete;

    /// Shows the icon and publishes the window; false when the window directory is unusable.
    /// The caller checks first that a tray exists.
    bool Start();
    /// Hides the icon, clears the band flag and withdraws the window (also run by the destructor).
    void Stop();

    const BandFace& Face() const { return m_face; }

private:
    void Refresh();
    void ShowBalloon();
    void PublishState();
    std::int64_t OnMessage(platform::WindowMessage& message);
    void OnChosen(const MonitorMenuEntry& entry);

    CompanionBlock& m_block;
    platform::WindowDirectory& m_directory;
    std::string m_choices;
    platform::WindowHandle m_window = 0;
    QSystemTrayIcon m_tray;
    std::unique_ptr<MonitorMenuWidget> m_menu;
    QTimer m_timer;
    BandFace m_face;
    std::string m_tooltip;
    bool m_drawn = false;
};

}  // namespace tessel::companion
