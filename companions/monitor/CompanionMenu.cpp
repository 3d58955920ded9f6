/*
 * Turns a menu choice into writes to the block plus an outcome for the caller to act on, and works
 * out each item's state in a companion's menu. Both functions first settle the floating monitor's
 * own items, which work without the program, then fall back to rules that need the block. A
 * positive int32 at kMainWindow is what counts as a running program.
 */
#include "CompanionMenu.h"

#include "core/GlobalDataLayout.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;
using A = MonitorMenuAction;

namespace {

bool HasMainWindow(const GlobalDataView* block) {
    return block && block->Int(L::kMainWindow) > 0;
}

}  // namespace

MenuOutcome ChooseMonitorMenuItem(const MonitorMenuEntry& entry, GlobalDataView* block, MenuHolder holder) {
    MenuOutcome outcome;
    const bool monitor = holder == MenuHolder::Monitor;
    // The floating monitor's own window state needs no program.
    if (monitor && entry.action == A::ToggleTopmost) {
        outcome.toggleOwnTopmost = true;
        return outcome;
    }
    // The floating monitor closes itself only when its holder is the monitor and no main window
    // would receive command 16. With a window, the command goes to the program instead.
    if (monitor && entry.action == A::ToggleMonitor && !HasMainWindow(block)) {
        outcome.closeSelf = true;
        return outcome;
    }
    // Without a block, even a plain Command entry yields an empty outcome.
    if (!block) return outcome;
    switch (entry.action) {
        case A::Command:
            outcome.command = entry.command;
            break;
        case A::ToggleMonitor:
            outcome.command = static_cast<std::uint64_t>(BlockCommand::ToggleMonitor);
            break;
        case A::ToggleTopmost:
            outcome.command = static_cast<std::uint64_t>(BlockCommand::ToggleMonitorTopmost);
            break;
        case A::ToggleBand:
            outcome.command = static_cast<std::uint64_t>(BlockCommand::ToggleTaskbarDisplay);
            break;
        case A::ToggleFullScreen:
            // Any nonzero byte becomes 0 and zero becomes 1. No command is returned; the byte
            // itself is the change.
            block->SetByte(L::kHideMonitorInFullScreen, block->Byte(L::kHideMonitorInFullScreen) != 0 ? 0 : 1);
            break;
        case A::ChooseSensor:
            // The kind is written before the outcome is returned, so the field already holds it
            // when the caller posts TaskbarSensorChanged.
            block->SetByte(L::kTaskbarSensorKind, static_cast<std::uint8_t>(entry.kind));
            outcome.command = static_cast<std::uint64_t>(BlockCommand::TaskbarSensorChanged);
            break;
        case A::Separator:
        case A::SensorSubmenu:
            break;
    }
    return outcome;
}

MonitorMenuItemState CompanionMenuStateOf(const MonitorMenuEntry& entry, const GlobalDataView* block,
                                          const MonitorMenuFacts& facts, MenuHolder holder, bool ownTopmost) {
    MonitorMenuItemState state = MonitorMenuStateOf(entry.item, block, facts);
    const bool monitor = holder == MenuHolder::Monitor;
    switch (entry.action) {
        case A::ToggleTopmost:
            // The floating monitor switches itself, with or without the program.
            if (monitor) state = {ownTopmost, true};
            break;
        case A::ToggleMonitor:
            if (monitor) {
                state = {true, true};
            } else {
                // In the band's menu, the monitor toggle needs a live main window to carry out
                // command 16.
                state.enabled = state.enabled && HasMainWindow(block);
            }
            break;
        case A::ToggleFullScreen:
            // Only the block is needed here, not a main window, because choosing this item writes
            // the byte directly.
            state.enabled = state.enabled && block;
            break;
        case A::Command:
        case A::ToggleBand:
        case A::ChooseSensor:
            state.enabled = state.enabled && HasMainWindow(block);
            break;
        case A::Separator:
        case A::SensorSubmenu:
            break;
    }
    return state;
}

}  // namespace tessel::companion
