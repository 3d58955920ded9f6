#pragma once
// What a choice from the monitor menu does when the menu is shown by a companion (the band server's
// tray icon or the floating monitor's right-click menu) rather than by the program: the items act
// through the shared monitor block, so the program stays the one that carries out and saves them.
#include <cstdint>
#include <optional>

#include "monitor/MonitorMenu.h"

namespace tessel::companion {

/// The companion whose menu it is.
enum class MenuHolder : std::uint8_t { Band, Monitor };

/// What is left to do after the block's own fields were written.
struct MenuOutcome {
    std::optional<std::uint64_t> command;  ///< posted to the main window
    bool toggleOwnTopmost = false;         ///< the floating monitor flips its own topmost state
    bool closeSelf = false;                ///< the floating monitor closes without the program
    bool operator==(const MenuOutcome&) const = default;
};

/// Carries out a choice of `entry`. The items that are fields of the block are written here: a
/// sensor choice stores its kind (then command 3 tells the program), the full-screen item inverts
/// the hide-in-full-screen byte. Every other item is a command to the main window: its own
/// command, 16 to switch the floating monitor (the program saves "ShowMonitor"), 17 for the
/// topmost state, 8 for the taskbar display. The floating monitor sets its own topmost state
/// itself, and closes itself when no program would hear command 16. Without a block nothing
/// happens.
MenuOutcome ChooseMonitorMenuItem(const MonitorMenuEntry& entry, GlobalDataView* block, MenuHolder holder);

/// The state of an item in a companion's menu: MonitorMenuStateOf, and disabled while the
/// choice has nobody to act on it (no block, or no main window for a command). In the floating
/// monitor's own menu "显示悬浮窗" is ticked (it is showing the menu) and the topmost item follows
/// `ownTopmost`, its own state, and stays enabled.
MonitorMenuItemState CompanionMenuStateOf(const MonitorMenuEntry& entry, const GlobalDataView* block,
                                          const MonitorMenuFacts& facts, MenuHolder holder, bool ownTopmost = false);

}  // namespace tessel::companion
