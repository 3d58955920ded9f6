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

/// Brings the main window back: shown normally, raised and active.
void ShowRestored(QWidget& mainWindow);

/// What a click on the notification-area icon does: a left click (`leftClick`) brings the main
/// window back, shown normally, raised and active, and clears the minimised-to-tray flag; any other
/// click leaves both alone (the icon's menu answers it). True when the window came back.
bool RestoreFromTray(QWidget& mainWindow, GlobalState& state, bool leftClick);

}  // namespace tessel
