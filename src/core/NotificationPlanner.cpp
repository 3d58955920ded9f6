/*
 * Turns a pop-up request and the facts of the moment into a plan, records the plan's effect on the
 * shared slots, and decides how a balloon tip is shown. PlanPopupNotification only reads the
 * state; CommitPopupPlan must follow it for a slot to count as taken, so the next request picks
 * another slot.
 */
#include "core/NotificationPlanner.h"

#include <optional>

namespace tessel {
namespace {

std::optional<int> ParsePopupIndex(std::string_view text) {
    // At most nine digits keep the value inside int; "03" parses as 3, while "5", "-1" or " 3"
    // give nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value >= static_cast<int>(kPopupSlotCount)) return std::nullopt;
    return value;
}

PopupStyle StyleOf(std::string_view kind) {
    if (kind == kTemperatureWarningKind) return PopupStyle::Warning;
    if (kind == kMemoryReportKind) return PopupStyle::MemoryReport;
    return PopupStyle::Plain;
}

}  // namespace

PopupPlan PlanPopupNotification(const PopupRequest& request, const PopupFacts& facts, const GlobalState& state) {
    PopupPlan plan;
    const auto window = ParsePopupIndex(request.titleOrSlot);
    if (!window) return plan;
    plan.window = *window;
    // The visibility test comes first, so a pop-up already on screen is refreshed even while a
    // modal dialog is open.
    if (facts.windowVisible) {
        plan.action = PopupAction::Refresh;
        return plan;
    }
    if (state.modalDialog) {
        plan.action = PopupAction::HideAll;
        return plan;
    }
    if (!state.detectionComplete) return plan;

    int slot = -1;
    for (std::size_t i = 0; i < kPopupSlotCount; ++i) {
        if (!state.popupInUse[i]) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        plan.action = PopupAction::Refresh;
        return plan;
    }

    plan.action = PopupAction::Place;
    plan.slot = slot;
    // Example: work area 0,0,1920×1040 and a 250×120 pop-up in slot 1 give x = 1920−250−2 = 1668
    // and y = 1040−240−2 = 798, or 868 with the stacked offset.
    plan.x = facts.workAreaLeft + facts.workAreaWidth - facts.windowWidth - 2;
    plan.y = facts.workAreaTop + facts.workAreaHeight - facts.windowHeight * (slot + 1) - 2;
    if (state.stackedPopupOffset) plan.y += kStackedPopupOffset;
    plan.title = request.titleOrSlot;
    plan.text = request.text;
    plan.style = StyleOf(request.kind);
    if (plan.style == PopupStyle::Warning && facts.warningSound) {
        // An empty or missing sound file falls back to the built-in alarm.
        if (!facts.soundFile.empty() && facts.soundFileExists) {
            plan.sound = PopupSound::File;
            plan.soundFile = facts.soundFile;
        } else {
            plan.sound = PopupSound::AlarmResource;
        }
    }
    plan.show = request.showFlag == 1;
    return plan;
}

void CommitPopupPlan(const PopupPlan& plan, GlobalState& state) {
    if (plan.action == PopupAction::HideAll) {
        state.HideAllPopups();
    } else if (plan.action == PopupAction::Place && plan.show && plan.slot >= 0 &&
               plan.slot < static_cast<int>(kPopupSlotCount)) {
        state.popupInUse[static_cast<std::size_t>(plan.slot)] = true;
    }
}

BalloonPlan PlanBalloonNotification(NotificationMode mode, const BalloonFacts& facts) {
    BalloonPlan plan;
    if (mode != NotificationMode::Balloon && mode != NotificationMode::TrackedBalloon) return plan;
    const bool tracked = mode == NotificationMode::TrackedBalloon;
    const bool iconSupported = facts.osMajorVersion > 5 ||
                               (facts.osName == "XP" && (facts.servicePack == "SP2" || facts.servicePack == "SP3"));
    plan.mainIcon = iconSupported && facts.mainIconLoaded;
    plan.standardIcon = tracked ? 4 : 1;
    // The desk-band route returns before tracked is set, so it is false there, while both icon
    // fields are still filled.
    if (facts.deskBandRoute) {
        plan.route = BalloonRoute::DeskBand;
        return plan;
    }
    plan.route = BalloonRoute::Balloon;
    plan.tracked = tracked;
    return plan;
}

}  // namespace tessel
