/*
 * Serves the monitor menu from one constant table kept in menu order. Items are looked up in it by
 * a linear search. MonitorMenuStateOf derives each item's tick and enabled state from bytes of the
 * shared block plus the caller's facts, and every block-derived flag reads as false when no block
 * is given. MonitorHintText assembles the tooltip text. DeskBandAttempts counts desk band attempts
 * until it gives up.
 */
#include "monitor/MonitorMenu.h"

#include <algorithm>

#include "core/GlobalDataLayout.h"
#include "monitor/TaskbarBar.h"

namespace tessel {

namespace L = GlobalDataLayout;

namespace {

using A = MonitorMenuAction;
using I = MonitorMenuItem;

// The sensor choices, and the separator between them, carry inSubmenu and follow SensorItems.
// MonitorMenuEntryOf falls back to the second-to-last entry, so a separator must stay just before
// Exit.
constexpr MonitorMenuEntry kEntries[] = {
    {I::ShowHideMain, "MIShowHideKestrix", "显示 Tessel", A::Command, 1},
    {I::ShowMonitor, "MIShowMonitor", "显示悬浮窗", A::ToggleMonitor},
    {I::TopmostMonitor, "MISettopMonitor", "悬浮窗始终保持在其他窗口前面", A::ToggleTopmost},
    {I::HideMonitorInFullScreen, "MIHideMonitorInFullScreen", "全屏游戏时隐藏悬浮窗", A::ToggleFullScreen},
    {I::ShowBand, "MIShowBand", "显示任务栏标尺", A::ToggleBand},
    {I::SensorItems, "MIMonitorItem", "在任务栏标尺中显示的信息", A::SensorSubmenu},
    {I::Battery, "MIBattery", "电池容量", A::ChooseSensor, 3, 1, true},
    {I::CpuTemperature, "MICPUTemp", "CPU温度", A::ChooseSensor, 3, 2, true},
    {I::GraphicsTemperature, "MIDCTemp", "显卡温度", A::ChooseSensor, 3, 3, true},
    {I::DiskTemperature, "MIHDDTemp", "主硬盘温度", A::ChooseSensor, 3, 4, true},
    {I::BoardTemperature, "MIMBTemp", "主板温度", A::ChooseSensor, 3, 5, true},
    {I::BatteryTemperature, "MIBatTemp", "电池温度", A::ChooseSensor, 3, 8, true},
    {I::None, "", "", A::Separator, 0, 0, true},
    {I::MemoryLoad, "MIMemoryLoad", "内存使用率", A::ChooseSensor, 3, 6, true},
    {I::CpuUsage, "MICPUUsage", "处理器(CPU)使用率", A::ChooseSensor, 3, 7, true},
    {I::None, "", "", A::Separator},
    {I::EnterLeaveMode, "MIEnterLeaveMode", "进入离开模式", A::Command, 14},
    {I::MemoryDefrag, "MIMemDefrag", "一键优化内存", A::Command, 13},
    {I::None, "", "", A::Separator},
    {I::Homepage, "MIHomepage", "官方网站", A::Command, 4},
    {I::Forum, "MIBBS", "论坛", A::Command, 5},
    {I::Contact, "MIContact", "联系我们", A::Command, 6},
    {I::None, "", "", A::Separator},
    {I::Options, "mniOption", "设置", A::Command, 19},
    {I::None, "", "", A::Separator},
    {I::Exit, "MIExit", "退出", A::Command, 10},
};

// The block field whose value above 0 enables a sensor item.
std::optional<std::size_t> ValueField(MonitorMenuItem item) {
    switch (item) {
        case I::Battery:
            return L::kBatteryLevel;
        case I::CpuTemperature:
            return L::kCpuTemperature;
        case I::GraphicsTemperature:
            return L::kGraphicsTemperature;
        case I::DiskTemperature:
            return L::kDiskTemperature;
        case I::BoardTemperature:
            return L::kBoardTemperature;
        case I::BatteryTemperature:
            return L::kBatteryTemperature;
        case I::MemoryLoad:
            return L::kMemoryLoad;
        // CpuUsage and every non-sensor item land here. A ChooseSensor item with no field is
        // always enabled.
        default:
            return std::nullopt;
    }
}

}  // namespace

// The span refers to the static table, so it stays valid for the whole program.
std::span<const MonitorMenuEntry> MonitorMenuEntries() {
    return kEntries;
}

const MonitorMenuEntry& MonitorMenuEntryOf(MonitorMenuItem item) {
    const auto* entry = std::find_if(std::begin(kEntries), std::end(kEntries),
                                     [item](const MonitorMenuEntry& candidate) { return candidate.item == item; });
    // The first matching entry is returned. For None that is the submenu's separator, and an item
    // missing from the table gets the separator before Exit.
    return entry != std::end(kEntries) ? *entry : kEntries[std::size(kEntries) - 2];  // a separator
}

MonitorMenuItemState MonitorMenuStateOf(MonitorMenuItem item, const GlobalDataView* block,
                                        const MonitorMenuFacts& facts) {
    MonitorMenuItemState state;
    const bool monitorShown = block && block->Byte(L::kMonitorShown) != 0;
    const bool bandFlag = block && block->Byte(L::kBandShown) != 0;
    const bool displayActive = block && block->Int(L::kTaskbarDisplayActive) != 0;
    const bool dataReady = block && block->Byte(L::kDataReady) != 0;
    // The band is up while its display is off: the switch waits for it to go.
    const bool bandBusy = bandFlag && facts.deskBandMode && !displayActive;
    switch (item) {
        case I::ShowMonitor:
            // Ticked only when the block says shown and the window is alive. A shown flag left
            // behind by a closed window stays unticked.
            state.checked = monitorShown && facts.monitorWindowExists;
            return state;
        case I::TopmostMonitor:
            state.checked = block && block->Byte(L::kMonitorTopmost) != 0;
            state.enabled = monitorShown;
            return state;
        case I::HideMonitorInFullScreen:
            // With no block this is ticked, unlike every other check.
            state.checked = !block || block->Byte(L::kHideMonitorInFullScreen) != 0;
            state.enabled = monitorShown;
            return state;
        case I::ShowBand:
            state.checked = bandFlag;
            // Example: band byte 1, deskBandMode true, display active 0 gives bandBusy. ShowBand
            // then stays ticked but disabled, and SensorItems is disabled.
            state.enabled = !bandBusy;
            return state;
        case I::SensorItems:
            state.enabled = bandFlag && !bandBusy;
            return state;
        case I::Exit:
            state.enabled = dataReady;
            return state;
        case I::Options:
            state.enabled = !facts.progressShown && !facts.modalOpen && !facts.detectionRunning && dataReady;
            return state;
        default:
            break;
    }
    // Only ChooseSensor items get further state. Every other item not handled above stays unticked
    // and enabled.
    const MonitorMenuEntry& entry = MonitorMenuEntryOf(item);
    if (entry.action == A::ChooseSensor) {
        // Ticked when the block's sensor kind byte equals the entry's kind, e.g. kind 2 ticks
        // CpuTemperature.
        state.checked = block && block->Byte(L::kTaskbarSensorKind) == entry.kind;
        const auto field = ValueField(item);
        // A value field of -1 (the block's "no value") or 0 disables the item. CpuUsage has no
        // field and stays enabled.
        state.enabled = !field || (block && block->Int(*field) > 0);
    }
    return state;
}

std::string MonitorHintText(const std::optional<std::string>& batteryStatusText, const std::string& sensorStatusText,
                            double energySaved, double moneySaved) {
    std::string text;
    if (batteryStatusText) text += "\r" + *batteryStatusText;
    text += "\r" + sensorStatusText;
    text += SavingsLines(energySaved, moneySaved);
    // This is reached only with no battery text, an empty sensor text and nothing added by
    // SavingsLines.
    if (text == "\r") return "\r正在刷新，请稍候...";
    return text;
}

DeskBandAttempts::Next DeskBandAttempts::After(bool shown) {
    ++m_made;
    if (shown) return Next::Shown;
    // With kAttempts 5, failures on calls 1–4 give TryAgain and the fifth gives UseBar. A success
    // on any call gives Shown.
    return m_made < kAttempts ? Next::TryAgain : Next::UseBar;
}

}  // namespace tessel
