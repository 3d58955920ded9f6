#pragma once
// "Is a game or a video running full screen?" — asked before a pop-up or the memory optimisation
// would disturb it.
#include <string_view>

#include "platform/ActiveWindow.h"

namespace tessel {

/// The decision over a snapshot of the desktop. `activeExecutableName` is the file name of the
/// active window's executable (empty when unknown).
///
/// With no active window, a visible, not minimised, topmost or full-screen window covering exactly
/// the screen answers true. The desktop's own window, and the shells "explorer.exe" and
/// "taskmgr.exe", never count. Otherwise the active window counts when it covers exactly the screen
/// and no window lies under the top-left corner, or when each of the four corners, tested in turn,
/// lies in a window of the active window's program other than the desktop.
bool DecideFullScreenAppActive(const platform::DesktopSnapshot& desktop, std::string_view activeExecutableName);

/// Asks the display; false wherever it cannot tell (no display, no window manager that says).
bool IsFullScreenAppActive();

}  // namespace tessel
