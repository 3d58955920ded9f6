#pragma once
// The main window's cross-process commands: what a second instance (restore, open a page), the
// companion displays and the tray menu (the block's command message 0x479), the sensor thread
// (the automatic memory optimisation, command 13) and the power-save engine (stop) post to the
// main window. Other processes reach it only through the window directory, whose host accepts
// connections of this user alone; what a command carries is checked before it acts. No Qt: the
// window carries the commands out through MainWindowActions.
#include <cstdint>
#include <optional>

#include "app/StartupArguments.h"
#include "platform/MessageLoop.h"

namespace tessel {

class ProgramSession;

/// The page tabs in their order on the window.
enum class MainPage {
    Hardware = 0,
    Temperature,
    Performance,
    PowerSave,
    ComputerBuy,
    Optimizer,
    Drivers,
    Repair,
};

/// The tab of a start page.
std::optional<MainPage> TabOfStartPage(StartPage page);

/// What the commands do to the window.
class MainWindowActions {
public:
    virtual ~MainWindowActions() = default;
    /// Shows the window normally and brings it to the front.
    virtual void RestoreWindow() = 0;
    /// Brings the window to the front as it is (the tray flag is cleared).
    virtual void RaiseWindow() = 0;
    /// Selects a tab; false when refused (busy, locked, no page).
    virtual bool SelectPage(MainPage page) = 0;
    /// Ends the program, close-to-tray or not (a running benchmark is cancelled first).
    virtual void ExitProgram() = 0;
    virtual void RunMemoryOptimization() = 0;
    /// Asks the power page for away mode (its confirmation first); false without a power page.
    virtual bool RequestAwayMode() = 0;
    /// The engine stopped power saving: the power page shows it stopped.
    virtual void PowerSavingStopped() = 0;
    virtual void OpenUrl(const std::string& address) = 0;
    /// The monitor displays' switches (the companions' commands 8, 16 and 17).
    virtual void ToggleTaskbarDisplay() = 0;
    virtual void ToggleMonitor() = 0;
    virtual void ToggleMonitorTopmost() = 0;
    /// Opens the options dialog on its first tab.
    virtual void OpenOptionsDialog() = 0;
};

class MainWindowCommands {
public:
    MainWindowCommands(ProgramSession& session, MainWindowActions& window, std::optional<StartPage> startPage);

    /// The main window's handler of the messages that are not the service link's reports.
    std::int64_t Handle(platform::WindowMessage& message);

    /// The page to open once the first detection completes ("/page=" or a second instance).
    std::optional<StartPage> StartPageRequest() const { return m_startPage; }
    /// Opens the requested start page, if any.
    void OpenStartPage();

private:
    void HandleBlockCommand(const platform::WindowMessage& message);

    ProgramSession& m_session;
    MainWindowActions& m_window;
    std::optional<StartPage> m_startPage;
};

}  // namespace tessel
