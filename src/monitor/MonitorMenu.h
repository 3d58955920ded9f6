#pragma once
// The monitor menu shared by the tray icon, the taskbar sensor bar and the desk band: its items in
// order, what each does, and which are ticked and enabled for a view of the shared monitor block.
// Also the sensor hint text and the desk band's attempts before the taskbar bar takes over.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "monitor/TGlobalData.h"

namespace tessel {

/// What choosing an item does.
enum class MonitorMenuAction : std::uint8_t {
    Separator,
    Command,           ///< sends `command` to the main window
    ToggleMonitor,     ///< the floating monitor on or off ("ShowMonitor")
    ToggleTopmost,     ///< command 30 to the floating monitor with the inverted topmost flag
    ToggleFullScreen,  ///< inverts the block's hide-in-full-screen byte
    ToggleBand,        ///< the taskbar display on or off ("ShowBand")
    SensorSubmenu,     ///< opens the sensor choices
    ChooseSensor,      ///< sets the block's taskbar sensor kind to `kind` and sends command 3
};

enum class MonitorMenuItem : std::uint8_t {
    ShowHideMain,
    ShowMonitor,
    TopmostMonitor,
    HideMonitorInFullScreen,
    ShowBand,
    SensorItems,
    Battery,
    CpuTemperature,
    GraphicsTemperature,
    DiskTemperature,
    BoardTemperature,
    BatteryTemperature,
    MemoryLoad,
    CpuUsage,
    EnterLeaveMode,
    MemoryDefrag,
    Homepage,
    Forum,
    Contact,
    Options,
    Exit,
    None,  ///< separators
};

struct MonitorMenuEntry {
    MonitorMenuItem item;
    std::string_view name;     ///< the item's name in the menu's definition
    std::string_view caption;  ///< "" for a separator
    MonitorMenuAction action;
    std::uint64_t command = 0;  ///< Command: the main window command
    int kind = 0;               ///< ChooseSensor: the taskbar sensor kind
    bool inSubmenu = false;     ///< part of "在任务栏标尺中显示的信息"
};

/// The items in menu order (the submenu's items follow their parent, marked inSubmenu).
std::span<const MonitorMenuEntry> MonitorMenuEntries();
const MonitorMenuEntry& MonitorMenuEntryOf(MonitorMenuItem item);

/// What the menu needs to know besides the block.
struct MonitorMenuFacts {
    bool monitorWindowExists = false;  ///< the floating monitor's window is alive
    bool deskBandMode = true;          ///< the desk band is the chosen taskbar display
    bool progressShown = false;
    bool modalOpen = false;
    bool detectionRunning = false;
};

struct MonitorMenuItemState {
    bool checked = false;
    bool enabled = true;
};

/// The state of `item` as the menu is about to show; `block` is nothing when the block is not
/// mapped (the hide-in-full-screen item is then ticked, every value item disabled).
MonitorMenuItemState MonitorMenuStateOf(MonitorMenuItem item, const GlobalDataView* block,
                                        const MonitorMenuFacts& facts);

/// The hint text of the tray icon and the taskbar bar: "\r" and the battery status text when a
/// battery is present, "\r" and the hardware page's status lines, then the savings; when that is
/// only "\r", "\r正在刷新，请稍候...".
std::string MonitorHintText(const std::optional<std::string>& batteryStatusText, const std::string& sensorStatusText,
                            double energySaved, double moneySaved);

/// Showing the desk band: up to five attempts 100 ms apart, then the taskbar sensor bar.
class DeskBandAttempts {
public:
    static constexpr int kAttempts = 5;
    static constexpr int kPauseMs = 100;
    enum class Next { TryAgain, Shown, UseBar };

    /// The outcome of one attempt: try again after kPauseMs, or the end.
    Next After(bool shown);
    int Made() const { return m_made; }

private:
    int m_made = 0;
};

}  // namespace tessel
