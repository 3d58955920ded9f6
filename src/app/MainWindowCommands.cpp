/*
 * Dispatches the messages other instances and processes post to the main window. Handle chooses by
 * message number and HandleBlockCommand by the command number in wParam; every action goes through
 * MainWindowActions, and state comes from ProgramSession. A start page kept in m_startPage is
 * opened by OpenStartPage: at once for an open-page message once detection is complete, otherwise
 * whenever the caller invokes it. The taskbar sensor's two settings are written inside one
 * WriteGroup.
 */
#include "app/MainWindowCommands.h"

#include <string>

#include "app/InstanceHandOver.h"
#include "app/ProductInfo.h"
#include "app/ProgramSession.h"
#include "base/Log.h"
#include "monitor/TGlobalData.h"
#include "powersave/PowerSaveRecords.h"
#include "settings/SettingsStore.h"

namespace tessel {

// The Repair tab has no start page. The trailing nullopt covers numbers outside the enum's listed
// values.
std::optional<MainPage> TabOfStartPage(StartPage page) {
    switch (page) {
        case StartPage::Hardware:
            return MainPage::Hardware;
        case StartPage::Temperature:
            return MainPage::Temperature;
        case StartPage::Benchmark:
            return MainPage::Performance;
        case StartPage::PowerSave:
            return MainPage::PowerSave;
        case StartPage::Optimizer:
            return MainPage::Optimizer;
        case StartPage::ComputerBuy:
            return MainPage::ComputerBuy;
        case StartPage::Drivers:
            return MainPage::Drivers;
    }
    return std::nullopt;
}

MainWindowCommands::MainWindowCommands(ProgramSession& session, MainWindowActions& window,
                                       std::optional<StartPage> startPage)
    : m_session(session), m_window(window), m_startPage(startPage) {}

void MainWindowCommands::OpenStartPage() {
    // The request is not cleared after opening, so a later call opens the same page again.
    if (!m_startPage) return;
    TESSEL_TRACE("messages", "start page " << static_cast<int>(*m_startPage) << " opened");
    // A refused SelectPage is ignored.
    if (const auto tab = TabOfStartPage(*m_startPage)) m_window.SelectPage(*tab);
}

std::int64_t MainWindowCommands::Handle(platform::WindowMessage& message) {
    switch (message.message) {
        case kRestoreMainWindowMessage:
            TESSEL_TRACE("messages", "main window: restore");
            m_window.RestoreWindow();
            return 0;
        case kOpenPageMessage:
            // A second instance's page: at once when the first detection is done, else when it is.
            if (message.wParam <= static_cast<std::uint64_t>(StartPage::Drivers)) {
                m_startPage = static_cast<StartPage>(message.wParam);
                TESSEL_TRACE("messages", "main window: start page " << message.wParam);
                if (m_session.State().detectionComplete) OpenStartPage();
            }
            return 0;
        case kBlockCommandMessage:
            HandleBlockCommand(message);
            return 0;
        case kStopPowerSaveMessage:
            // The engine stopped power saving (only this user's processes may say so).
            if (PowerSaveLink* link = m_session.PowerSaving(); link && link->HandleStopMessage(message)) {
                m_window.PowerSavingStopped();
            }
            return 0;
        default:
            return 0;
    }
}

void MainWindowCommands::HandleBlockCommand(const platform::WindowMessage& message) {
    // Without the shared block, no command acts, including the ones that never use it.
    if (m_session.SharedBlock() == nullptr) return;
    GlobalState& state = m_session.State();
    TESSEL_TRACE("messages", "main window: command " << message.wParam << " from process " << message.senderPid);
    switch (static_cast<BlockCommand>(message.wParam)) {
        case BlockCommand::ShowMainWindow:
            // A non-zero lParam raises the window as it is; zero restores it.
            if (message.lParam != 0) {
                m_window.RaiseWindow();
            } else {
                m_window.RestoreWindow();
            }
            return;
        case BlockCommand::OpenProductSite:
            m_window.OpenUrl(std::string(state.chineseUi ? kProductSiteUrl : kEnglishProductSiteUrl));
            return;
        case BlockCommand::OpenForum:
            m_window.OpenUrl(std::string(kForumUrl));
            return;
        case BlockCommand::ComposeFeedback:
            // The subject is "Tessel", an encoded space, then the program version text.
            m_window.OpenUrl("mailto:" + std::string(kFeedbackAddress) + "?subject=Tessel%20" + state.programVersion);
            return;
        case BlockCommand::Exit:
            m_window.ExitProgram();
            return;
        case BlockCommand::OptimizeMemory:
            m_window.RunMemoryOptimization();
            return;
        case BlockCommand::ShowPowerPage:
            m_window.RestoreWindow();
            m_window.SelectPage(MainPage::PowerSave);
            return;
        case BlockCommand::EnterAwayMode:
            // Away mode is refused while busy, and it is requested only if the power tab was
            // actually selected.
            if (state.busy) return;
            m_window.RestoreWindow();
            if (m_window.SelectPage(MainPage::PowerSave)) m_window.RequestAwayMode();
            return;
        case BlockCommand::TaskbarSensorChanged:
        case BlockCommand::TaskbarSensorChangedQuietly: {
            // The sensor chosen in the block becomes the taskbar sensor; the band is told unless quietly.
            const bool quietly =
                message.wParam == static_cast<std::uint64_t>(BlockCommand::TaskbarSensorChangedQuietly);
            const std::string_view name = TaskbarSensorName(m_session.SharedBlock()->TaskbarSensorKind());
            // A non-quiet change always notifies the band, even when the name is empty, and then
            // writes that empty type. A quiet change with no name writes nothing.
            if (!quietly) m_session.SharedBlock()->NotifyBandSensorChanged();
            if (quietly && name.empty()) return;
            SettingsStore settings(m_session.Settings());
            settings.WriteGroup([&] {
                settings.WriteBool(SettingId::SensorInTaskbar, true);
                settings.WriteString(SettingId::SensorInTaskbarType, name);
            });
            return;
        }
        case BlockCommand::ToggleTaskbarDisplay:
            m_window.ToggleTaskbarDisplay();
            return;
        case BlockCommand::ToggleMonitor:
            m_window.ToggleMonitor();
            return;
        case BlockCommand::ToggleMonitorTopmost:
            m_window.ToggleMonitorTopmost();
            return;
        case BlockCommand::OpenOptions:
            // Not while the progress window (the window checks), a run or a modal dialog is up.
            if (state.busy || state.modalDialog || !state.detectionComplete) return;
            m_window.RestoreWindow();
            m_window.OpenOptionsDialog();
            return;
        default:
            // Unknown numbers are ignored.
            return;
    }
}

}  // namespace tessel
