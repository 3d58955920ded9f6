/*
 * Owns one pop-up form per slot and turns notification requests into actions on them. Each form
 * gets an Owner whose callbacks lead back here: closed silences a warning's sensor and frees the
 * slot, while dropped only frees the slot. ShowNotification gathers the facts (window visibility,
 * work area, window size, sound settings) and lets PlanPopupNotification decide. It then refreshes
 * a window, hides all of them, or sets up, sounds and shows one, committing the plan to the shared
 * state. The state's popup hider points at HideAll for the notifier's lifetime.
 */
#include "monitor/gui/TPopupNotifier.h"

#include <QGuiApplication>
#include <QScreen>

#include "base/Log.h"
#include "monitor/AlarmSound.h"
#include "monitor/PopupContent.h"
#include "platform/Sound.h"

namespace tessel {

TPopupNotifier::TPopupNotifier(Context context) : m_context(std::move(context)) {
    for (std::size_t i = 0; i < m_popups.size(); ++i) {
        // Form i is built with window number i and lives as long as the notifier. Popup(window)
        // indexes this array with at(), so a window number out of range throws.
        m_popups[i] = std::make_unique<TPopupForm>(static_cast<int>(i), *m_context.loop, MakeOwner(), m_context.timing);
    }
    // The destructor clears this hider, so the state does not keep a callback into a destroyed
    // notifier.
    m_context.state->SetPopupHider([this] { HideAll(); });
}

TPopupNotifier::~TPopupNotifier() {
    m_context.state->SetPopupHider({});
}

TPopupForm::Owner TPopupNotifier::MakeOwner() {
    TPopupForm::Owner owner;
    owner.reading = [this](int window) { return Reading(window); };
    owner.closed = [this](TPopupForm& popup) {
        if (const auto sensor = SensorOfWindow(popup.Window()); sensor && m_context.warnings) {
            m_context.warnings->Silence(*sensor);
        }
        // Closing the report clears the stacked offset in the shared state.
        if (popup.Style() == PopupStyle::MemoryReport) m_context.state->stackedPopupOffset = false;
        FreeSlot(popup);
    };
    owner.dropped = [this](TPopupForm& popup) { FreeSlot(popup); };
    owner.enableSmartCooling = [this] {
        if (m_context.enableSmartCooling) m_context.enableSmartCooling();
        RefreshSmartCoolingLinks();
    };
    owner.openCleaningPage = [this] {
        if (m_context.usagePing) m_context.usagePing(std::string(kCleaningUsageEvent));
        if (m_context.openWebPage) {
            m_context.openWebPage(std::string(kCleaningPagePath), std::string(kCleaningPageQuery));
        }
    };
    return owner;
}

std::pair<std::int32_t, std::int32_t> TPopupNotifier::Reading(int window) const {
    const auto sensor = SensorOfWindow(window);
    // A window without a sensor reads as value 0 and threshold 0.
    if (!sensor) return {0, 0};
    // Taking one snapshot for both numbers makes the value and the threshold come from the same
    // moment.
    const auto snapshot = m_context.stores->Snapshot();
    return {snapshot->Value(*sensor), snapshot->Threshold(*sensor)};
}

platform::ScreenRect TPopupNotifier::WorkArea() const {
    // The work area is taken in order: first the injected work area, then the primary screen's
    // available geometry, then a fixed 1024×768 at the origin.
    if (m_context.workArea) {
        if (const auto area = m_context.workArea()) return *area;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        return {area.left(), area.top(), area.width(), area.height()};
    }
    return {0, 0, 1024, 768};
}

int TPopupNotifier::PowerSavingMode() const {
    return m_context.powerSavingMode ? m_context.powerSavingMode() : 0;
}

void TPopupNotifier::FreeSlot(const TPopupForm& popup) const {
    const int slot = popup.Slot();
    // Slot -1 from the initial set-up, or any slot out of range, frees nothing.
    if (slot >= 0 && slot < static_cast<int>(kPopupSlotCount)) {
        m_context.state->popupInUse[static_cast<std::size_t>(slot)] = false;
    }
}

void TPopupNotifier::ShowNotification(const PopupRequest& request) {
    PopupStyle style = PopupStyle::Plain;
    if (request.kind == kTemperatureWarningKind) style = PopupStyle::Warning;
    if (request.kind == kMemoryReportKind) style = PopupStyle::MemoryReport;

    PopupFacts facts;
    int requested = -1;
    // Only a single digit from '0' to '4' names a window. For example, "3" asks for window 3 and
    // records whether it is already on screen. Any other title leaves windowVisible at its
    // default.
    if (request.titleOrSlot.size() == 1 && request.titleOrSlot[0] >= '0' && request.titleOrSlot[0] <= '4') {
        requested = request.titleOrSlot[0] - '0';
        facts.windowVisible = Popup(requested).isVisible();
    }
    const platform::ScreenRect area = WorkArea();
    facts.workAreaLeft = area.left;
    facts.workAreaTop = area.top;
    facts.workAreaWidth = area.width;
    facts.workAreaHeight = area.height;
    facts.windowWidth = kPopupWidth;
    facts.windowHeight = PopupHeightOf(style);
    SettingsStore settings(m_context.settings);
    facts.warningSound = settings.ReadBool(SettingId::NeedPlaySound);
    facts.soundFile = settings.ReadString(SettingId::WarnningWaveFile);
    std::error_code error;
    // The error_code overload makes an unreadable path count as a missing file instead of
    // throwing.
    facts.soundFileExists = !facts.soundFile.empty() && std::filesystem::is_regular_file(facts.soundFile, error);

    const PopupPlan plan = PlanPopupNotification(request, facts, *m_context.state);
    switch (plan.action) {
        case PopupAction::None:
            return;
        case PopupAction::Refresh:
            // The refresh goes through the message loop to the window's handle, so RefreshReading
            // runs when the loop delivers it, not here.
            m_context.loop->PostMessage(Popup(plan.window).Handle(), kPopupRefreshMessage);
            return;
        case PopupAction::HideAll:
            // The plan is committed to the shared state; no form is touched here.
            CommitPopupPlan(plan, *m_context.state);
            return;
        case PopupAction::Place:
            break;
    }
    TPopupForm& popup = Popup(plan.window);
    popup.SetUp(plan.slot, plan.style, plan.text);
    // The sound plays even when the plan does not show the window. The plan is committed only when
    // it does.
    PlaySound(plan);
    if (!plan.show) return;
    CommitPopupPlan(plan, *m_context.state);
    int x = plan.x;
    int y = plan.y;
    // The report has its own place, at the very bottom of the work area.
    if (plan.window == kMemoryReportWindow) {
        // For example, a 1920×1040 work area at 0,0 with a 250×130 report gives x = 1920 − 250 − 2
        // = 1668 and y = 1040 − 130 = 910.
        x = area.left + area.width - popup.width() - 2;
        y = area.top + area.height - popup.height();
    }
    TESSEL_TRACE("messages", "pop-up " << plan.window << " in slot " << plan.slot << " at " << x << "," << y);
    // Any nonzero power-saving mode counts as on for the smart-cooling link.
    popup.ShowAt(x, y, m_context.osMajorVersion, PowerSavingMode() != 0);
}

void TPopupNotifier::PlaySound(const PopupPlan& plan) const {
    if (plan.sound == PopupSound::None) return;
    const std::filesystem::path file =
        plan.sound == PopupSound::File ? std::filesystem::path(plan.soundFile) : std::filesystem::path();
    // An injected player takes precedence over the platform's player. An empty path asks it for
    // the alarm.
    if (m_context.playSound) {
        m_context.playSound(file);
        return;
    }
    // Sound is a courtesy: a machine that cannot play it shows the pop-up all the same.
    if (file.empty()) {
        // Without a configured file, a synthesised alarm wave is played under the name "Alarm".
        const auto wave = SynthesizeAlarmWave();
        platform::PlaySoundBytes("Alarm", wave);
    } else {
        platform::PlaySoundFile(file);
    }
}

void TPopupNotifier::ShowMemoryReport(const std::string& text, bool freed) {
    // The freed flag is set before ShowNotification, so LayOut during SetUp already writes the
    // right title.
    Popup(kMemoryReportWindow).SetMemoryFreed(freed);
    PopupRequest request;
    // The window number written as text is what ShowNotification parses to choose the report
    // window.
    request.titleOrSlot = std::to_string(kMemoryReportWindow);
    request.kind = std::string(kMemoryReportKind);
    request.text = text;
    ShowNotification(request);
}

void TPopupNotifier::HideAll() {
    for (auto& popup : m_popups) popup->HideQuietly();
}

void TPopupNotifier::RefreshSmartCoolingLinks() {
    const bool on = PowerSavingMode() != 0;
    for (auto& popup : m_popups) {
        // Only links currently set visible are updated. Hidden ones get their state on the next
        // ShowAt.
        if (popup->SmartCoolingLinkVisible()) popup->UpdateSmartCoolingLink(m_context.osMajorVersion, on);
    }
}

}  // namespace tessel
