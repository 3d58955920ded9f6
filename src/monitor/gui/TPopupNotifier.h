#pragma once
// The window half of the program's pop-up notifications: the five pop-up windows, created hidden
// and kept for the run, and what ShowNotification (pop-up mode) does with them once the
// notification planner and the warning policy (the program session's) have decided.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/GlobalState.h"
#include "core/NotificationPlanner.h"
#include "monitor/TemperaturePageModel.h"
#include "monitor/TemperatureWarnings.h"
#include "monitor/gui/TPopupForm.h"
#include "platform/Screen.h"
#include "settings/SettingsStore.h"

namespace tessel {

class TPopupNotifier {
public:
    struct Context {
        /// Pop-up slots, the modal-dialog and detection-complete flags, the stacked offset.
        GlobalState* state = nullptr;
        /// The GUI thread's loop: the pop-ups' windows and their refresh messages.
        platform::MessageLoop* loop = nullptr;
        /// The current values and thresholds, through the stores' snapshots.
        const HardwareStores* stores = nullptr;
        /// The warning policy; a closed warning silences its sensor there.
        TemperatureWarnings* warnings = nullptr;
        /// Section "Sensor": the sound and the full-screen and power-mode holds.
        SettingsContext settings;
        int osMajorVersion = 6;
        /// The work area the pop-ups stack in; empty: the primary screen's.
        std::function<std::optional<platform::ScreenRect>()> workArea;
        /// The power-saving mode (1 = smart cooling); empty: 0.
        std::function<int()> powerSavingMode;
        /// "启用智能降温": switch the main window to the power-saving page and turn power saving on.
        std::function<void()> enableSmartCooling;
        /// Sends a usage event of the statistics pings, e.g. "p_bang4".
        std::function<void(const std::string& event)> usagePing;
        /// Opens a page of the web site: path and query (the host is the main window's).
        std::function<void(const std::string& path, const std::string& query)> openWebPage;
        /// Plays the configured file, or the program's "Alarm" sound when `file` is empty; empty:
        /// the platform's sound player.
        std::function<void(const std::filesystem::path& file)> playSound;
        TPopupForm::Timing timing;
    };

    explicit TPopupNotifier(Context context);
    ~TPopupNotifier();
    TPopupNotifier(const TPopupNotifier&) = delete;
    TPopupNotifier& operator=(const TPopupNotifier&) = delete;

    /// ShowNotification in pop-up mode: refresh a window on screen, hide all while a modal dialog
    /// is open, or place and show the named window in the first free slot with its sound.
    void ShowNotification(const PopupRequest& request);

    /// The memory optimisation's report in window 4; its title says whether memory was freed.
    void ShowMemoryReport(const std::string& text, bool freed = true);

    /// Hides every pop-up (GlobalState::HideAllPopups calls it).
    void HideAll();

    /// After power saving was switched on or off elsewhere: every visible link follows.
    void RefreshSmartCoolingLinks();

    TPopupForm& Popup(int window) { return *m_popups.at(static_cast<std::size_t>(window)); }

private:
    TPopupForm::Owner MakeOwner();
    std::pair<std::int32_t, std::int32_t> Reading(int window) const;
    platform::ScreenRect WorkArea() const;
    int PowerSavingMode() const;
    void FreeSlot(const TPopupForm& popup) const;
    void PlaySound(const PopupPlan& plan) const;

    Context m_context;
    std::array<std::unique_ptr<TPopupForm>, kPopupSlotCount> m_popups;
};

}  // namespace tessel
