#pragma once
// The decisions behind the program's notifications: which pop-up slot a temperature warning or
// memory report takes, where it stands, whether it sounds, and how a balloon tip on the taskbar
// sensor bar is shown. The windows that carry them out live in the GUI layer; these functions only
// decide, so every rule can be checked without a screen.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/GlobalState.h"

namespace tessel {

/// Posted to a pop-up that is already on screen: it refreshes its text instead of moving.
inline constexpr std::uint32_t kPopupRefreshMessage = 0x400 + 0x94;

/// Notification modes: a pop-up window, or a balloon tip on the taskbar sensor bar (the bar's own
/// tool, or a tracked one that closes after 5 seconds).
enum class NotificationMode { Popup = 0, Balloon = 1, TrackedBalloon = 2 };

/// The notification kinds that pick a pop-up style; any other kind gets the plain style.
inline constexpr std::string_view kTemperatureWarningKind = "TemperaturesWarnning";
inline constexpr std::string_view kMemoryReportKind = "MemDefragInfo";

enum class PopupStyle { Plain = 0, MemoryReport = 1, Warning = 2 };

/// Pixels a memory-report pop-up pushes later pop-ups down.
inline constexpr int kStackedPopupOffset = 70;

struct PopupRequest {
    std::string titleOrSlot;  ///< the pop-up index "0" to "4"; it becomes the window title too
    std::string kind;         ///< kTemperatureWarningKind, kMemoryReportKind or another text
    std::string text;
    int showFlag = 1;  ///< 1 shows the pop-up; anything else only prepares it
};

/// What the screen, the named pop-up and the sound settings look like at the moment of asking.
struct PopupFacts {
    bool windowVisible = false;  ///< the pop-up the request names is on screen
    int workAreaLeft = 0;
    int workAreaTop = 0;
    int workAreaWidth = 0;
    int workAreaHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    bool warningSound = false;  ///< the warning-sound setting
    std::string soundFile;      ///< the configured sound file
    bool soundFileExists = false;
};

enum class PopupAction {
    None,     ///< nothing to do (not a pop-up index, or detection still running)
    Refresh,  ///< post kPopupRefreshMessage to the named pop-up
    HideAll,  ///< a modal dialog is open: hide every pop-up (GlobalState::HideAllPopups)
    Place     ///< set up the named pop-up in `slot`, and show it when `show`
};

enum class PopupSound { None, File, AlarmResource };

struct PopupPlan {
    PopupAction action = PopupAction::None;
    int window = -1;  ///< the pop-up index the request names
    int slot = -1;    ///< Place: the slot taken, counted from the bottom
    int x = 0;        ///< Place: the top-left corner on screen
    int y = 0;
    std::string title;
    std::string text;
    PopupStyle style = PopupStyle::Plain;
    PopupSound sound = PopupSound::None;
    std::string soundFile;  ///< PopupSound::File: the file to play
    bool show = false;      ///< Place: mark the slot in use and show the window
};

/// Decides a pop-up notification. A pop-up already on screen is refreshed; while a modal dialog is
/// open every pop-up hides; before the first detection has finished nothing shows. Otherwise the
/// first free slot is taken (with none free, the named pop-up is refreshed) and the pop-ups stack
/// upwards from the bottom-right corner of the work area.
PopupPlan PlanPopupNotification(const PopupRequest& request, const PopupFacts& facts, const GlobalState& state);

/// Records a plan in the state: HideAll frees every slot, a shown Place takes its slot.
void CommitPopupPlan(const PopupPlan& plan, GlobalState& state);

/// What decides a balloon tip.
struct BalloonFacts {
    int osMajorVersion = 0;
    std::string osName;       ///< "XP", "7", ...
    std::string servicePack;  ///< "SP2", ...
    bool mainIconLoaded = true;
    /// The desk band shows notifications (decided when the settings were loaded).
    bool deskBandRoute = false;
};

enum class BalloonRoute { None, DeskBand, Balloon };

struct BalloonPlan {
    BalloonRoute route = BalloonRoute::None;
    bool mainIcon = false;  ///< the program's 32×32 icon; else the standard icon below
    int standardIcon = 0;   ///< 1 for a plain balloon, 4 for a tracked one
    bool tracked = false;   ///< tracked at the bar and closed after 5 seconds
};

/// Decides a balloon notification (modes 1 and 2; other modes give BalloonRoute::None).
BalloonPlan PlanBalloonNotification(NotificationMode mode, const BalloonFacts& facts);

}  // namespace tessel
