/*
 * Tests the menu that the floating monitor and the band share. ChooseMonitorMenuItem turns a
 * chosen entry into a MenuOutcome: a command for the main window, or a request that the holder
 * toggle its own topmost state or close itself. It may also write the sensor kind byte or the
 * full-screen byte into the block. CompanionMenuStateOf gives each entry's checked and enabled
 * marks. Every case builds a fresh BlockBuffer, so nothing carries over between cases, and gets
 * its entries from MonitorMenuEntryOf or MonitorMenuEntries.
 */
#include <gtest/gtest.h>

#include <optional>

#include "BlockBuffer.h"
#include "CompanionMenu.h"

namespace tessel::companion {
namespace {

namespace L = GlobalDataLayout;
using test::BlockBuffer;
using I = MonitorMenuItem;

// Running keeps BlockBuffer's main window value of 7, Stopped writes 0 there, and None passes a
// null view.
enum class Program { None, Stopped, Running };  // no block; block without main window; with it

struct Case {
    I item;
    MenuHolder holder;
    Program program;
    MenuOutcome outcome;
    // Both byte checks read the buffer even in the None cases, where the view is null, so a 0
    // there shows that nothing was written.
    int kind = 0;              // the sensor kind byte afterwards (it starts at 0)
    int hideInFullScreen = 0;  // the byte afterwards (it starts at 0)
};

constexpr auto kBand = MenuHolder::Band;
constexpr auto kMonitor = MenuHolder::Monitor;
// A plain command: the value alone, with neither the topmost toggle nor the self-close flag set.
MenuOutcome Command(std::uint64_t command) {
    return {command, false, false};
}

// Empty braces mean no command and both flags false. For example, the Battery row expects command
// 3 and a kind byte of 1. The Stopped full-screen row writes 1 although no main window is present,
// so that switch needs only a block. In the monitor's own menu, the topmost item toggles the
// monitor itself even with no block. ShowMonitor sends 16 only while the program runs; otherwise
// the monitor closes itself.
const Case kCases[] = {
    // Commands of the menu go to the main window as they are.
    {I::ShowHideMain, kBand, Program::Running, Command(1)},
    {I::EnterLeaveMode, kBand, Program::Running, Command(14)},
    {I::MemoryDefrag, kBand, Program::Running, Command(13)},
    {I::Homepage, kBand, Program::Running, Command(4)},
    {I::Forum, kBand, Program::Running, Command(5)},
    {I::Contact, kBand, Program::Running, Command(6)},
    {I::Options, kBand, Program::Running, Command(19)},
    {I::Exit, kBand, Program::Running, Command(10)},
    // Switches the program carries out and saves.
    {I::ShowMonitor, kBand, Program::Running, Command(16)},
    {I::TopmostMonitor, kBand, Program::Running, Command(17)},
    {I::ShowBand, kBand, Program::Running, Command(8)},
    // A sensor choice is stored in the block first, then announced.
    {I::Battery, kBand, Program::Running, Command(3), 1},
    {I::CpuTemperature, kBand, Program::Running, Command(3), 2},
    {I::GraphicsTemperature, kBand, Program::Running, Command(3), 3},
    {I::DiskTemperature, kBand, Program::Running, Command(3), 4},
    {I::BoardTemperature, kBand, Program::Running, Command(3), 5},
    {I::MemoryLoad, kBand, Program::Running, Command(3), 6},
    {I::CpuUsage, kBand, Program::Running, Command(3), 7},
    {I::BatteryTemperature, kBand, Program::Running, Command(3), 8},
    // The full-screen switch is the block's byte alone.
    {I::HideMonitorInFullScreen, kBand, Program::Running, {}, 0, 1},
    {I::HideMonitorInFullScreen, kMonitor, Program::Stopped, {}, 0, 1},
    {I::SensorItems, kBand, Program::Running, {}},
    // The floating monitor's own menu.
    {I::ShowHideMain, kMonitor, Program::Running, Command(1)},
    {I::MemoryDefrag, kMonitor, Program::Running, Command(13)},
    {I::TopmostMonitor, kMonitor, Program::Running, {std::nullopt, true, false}},
    {I::TopmostMonitor, kMonitor, Program::None, {std::nullopt, true, false}},
    {I::ShowMonitor, kMonitor, Program::Running, Command(16)},
    {I::ShowMonitor, kMonitor, Program::Stopped, {std::nullopt, false, true}},
    {I::ShowMonitor, kMonitor, Program::None, {std::nullopt, false, true}},
    // Without a block nothing is written and nothing is sent.
    {I::CpuTemperature, kBand, Program::None, {}},
    {I::MemoryDefrag, kBand, Program::None, {}},
    {I::HideMonitorInFullScreen, kBand, Program::None, {}},
};

TEST(CompanionMenu, ChoicesActThroughTheBlock) {
    for (const Case& c : kCases) {
        BlockBuffer block(c.program == Program::Running ? 7 : 0);
        // A null view stands for a block that does not exist, while the buffer itself stays alive
        // for the byte checks below.
        GlobalDataView* view = c.program == Program::None ? nullptr : &block.View();
        const MonitorMenuEntry& entry = MonitorMenuEntryOf(c.item);
        const MenuOutcome outcome = ChooseMonitorMenuItem(entry, view, c.holder);
        const std::string what = std::string(entry.caption) + (c.holder == kBand ? " (band)" : " (monitor)");
        EXPECT_EQ(outcome.command, c.outcome.command) << what;
        EXPECT_EQ(outcome.toggleOwnTopmost, c.outcome.toggleOwnTopmost) << what;
        EXPECT_EQ(outcome.closeSelf, c.outcome.closeSelf) << what;
        EXPECT_EQ(block->Byte(L::kTaskbarSensorKind), c.kind) << what;
        EXPECT_EQ(block->Byte(L::kHideMonitorInFullScreen), c.hideInFullScreen) << what;
    }
}

// Two choices in a row, from different holders, go from 1 to 0 and back to 1. So the action
// inverts the byte rather than setting it, and works the same from both holders.
TEST(CompanionMenu, FullScreenSwitchInvertsTheByte) {
    BlockBuffer block;
    const MonitorMenuEntry& entry = MonitorMenuEntryOf(I::HideMonitorInFullScreen);
    block->SetByte(L::kHideMonitorInFullScreen, 1);
    ChooseMonitorMenuItem(entry, &block.View(), kBand);
    EXPECT_EQ(block->Byte(L::kHideMonitorInFullScreen), 0);
    ChooseMonitorMenuItem(entry, &block.View(), kMonitor);
    EXPECT_EQ(block->Byte(L::kHideMonitorInFullScreen), 1);
}

TEST(CompanionMenu, EveryItemOfTheBandsMenuDoesSomething) {
    // A new item in the shared menu must be given an effect here too.
    for (const MonitorMenuEntry& entry : MonitorMenuEntries()) {
        // Separators and the sensor submenu carry no action of their own, so they are skipped.
        if (entry.action == MonitorMenuAction::Separator || entry.action == MonitorMenuAction::SensorSubmenu) continue;
        BlockBuffer block;
        const MenuOutcome outcome = ChooseMonitorMenuItem(entry, &block.View(), kBand);
        // BlockBuffer leaves this byte at the zero that the vector starts with, so any non-zero
        // value shows that the choice wrote to the block.
        const bool wroteBlock = block->Byte(L::kHideMonitorInFullScreen) != 0;
        EXPECT_TRUE(outcome.command || wroteBlock) << entry.caption;
    }
}

// ownTopmost goes both into the block's topmost byte and into the holder's own topmost argument,
// so both sources agree in every case.
struct StateCase {
    const char* what;
    I item;
    MenuHolder holder;
    Program program;
    bool monitorShown;
    bool ownTopmost;
    MonitorMenuItemState state;
};

// Two examples: ShowMonitor on the band while the program is stopped is checked from the shown
// byte but disabled, because no main window is present. The band's topmost item is unchecked and
// disabled while the monitor is not shown.
const StateCase kStates[] = {
    {"a command needs the main window", I::MemoryDefrag, kBand, Program::Stopped, false, false, {false, false}},
    {"a command with the program", I::MemoryDefrag, kBand, Program::Running, false, false, {false, true}},
    {"the monitor's own topmost state, without a block",
     I::TopmostMonitor,
     kMonitor,
     Program::None,
     false,
     true,
     {true, true}},
    {"the monitor's own topmost state, off", I::TopmostMonitor, kMonitor, Program::Running, true, false, {false, true}},
    {"the band follows the block's topmost byte", I::TopmostMonitor, kBand, Program::Running, true, true, {true, true}},
    {"the band's topmost item waits for a shown monitor",
     I::TopmostMonitor,
     kBand,
     Program::Running,
     false,
     false,
     {false, false}},
    {"the monitor is shown in its own menu", I::ShowMonitor, kMonitor, Program::None, false, false, {true, true}},
    {"the band ticks a shown monitor", I::ShowMonitor, kBand, Program::Running, true, false, {true, true}},
    {"the band cannot switch the monitor without the program",
     I::ShowMonitor,
     kBand,
     Program::Stopped,
     true,
     false,
     {true, false}},
    {"a sensor without a value", I::CpuTemperature, kBand, Program::Running, false, false, {false, false}},
    {"the full-screen switch needs a block",
     I::HideMonitorInFullScreen,
     kMonitor,
     Program::None,
     false,
     false,
     {true, false}},
};

TEST(CompanionMenu, ItemStatesInTheCompanionsMenus) {
    for (const StateCase& c : kStates) {
        BlockBuffer block(c.program == Program::Running ? 7 : 0);
        // These bytes are written even when the view will be null; the None cases then show marks
        // taken without any block.
        block->SetByte(L::kMonitorShown, c.monitorShown ? 1 : 0);
        block->SetByte(L::kMonitorTopmost, c.ownTopmost ? 1 : 0);
        MonitorMenuFacts facts;
        // Only this fact is set; the others keep MonitorMenuFacts' default values.
        facts.monitorWindowExists = true;
        const MonitorMenuItemState state =
            CompanionMenuStateOf(MonitorMenuEntryOf(c.item), c.program == Program::None ? nullptr : &block.View(),
                                 facts, c.holder, c.ownTopmost);
        EXPECT_EQ(state.checked, c.state.checked) << c.what;
        EXPECT_EQ(state.enabled, c.state.enabled) << c.what;
    }
}

}  // namespace
}  // namespace tessel::companion
