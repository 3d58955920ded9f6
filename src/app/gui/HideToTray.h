#pragma once
// Hiding the main window in the notification area.
#include <functional>

class QWidget;

namespace tessel {

struct GlobalState;

/// Hides the main window to the notification area and sets the minimised-to-tray flag, leaving no
/// taskbar button. Where the desktop has no notification area (`trayAvailable` answers false) the
/// window is minimised instead, never hidden out of reach, and the flag stays clear. True when
/// the window went to the tray.
bool HideToTray(QWidget& mainWindow, GlobalState& state, const std::function<bool()>& trayAvailable = {});

}  // namespace tessel
