/*
 * Ties the stored power-save settings to the shared PowerSaveStatus, an engine wrapper and a
 * power-save thread, both made on first use. The thread gets the status, a raw pointer to the
 * wrapper, and callbacks into this link. Each operation drives the engine and then records the
 * outcome in the status, which SaveSettings writes back as one group.
 */
#include "powersave/PowerSaveLink.h"

#include "base/Log.h"
#include "platform/PowerStatus.h"
#include "powersave/MessageSender.h"
#include "powersave/OtherPowerSaver.h"

namespace tessel {

// A stored smart-cooling or full-saving scheme is kept, and any other value is chosen by OS
// version: a stored 0 with version 5 gives full saving, and with version 6 smart cooling.
int SchemeWhileOn(int scheme, int osMajorVersion) {
    if (scheme == kSchemeSmartCooling || scheme == kSchemeFullSaving) return scheme;
    return osMajorVersion >= 6 ? kSchemeSmartCooling : kSchemeFullSaving;
}

PowerSaveLink::PowerSaveLink(Context context) : m_context(std::move(context)) {
    SettingsStore store(m_context.settings);
    const double total = store.ReadFloat(SettingId::TotalSavePower);
    const int scheme = store.ReadInteger(SettingId::SchemeIndex);
    const bool on = store.ReadBool(SettingId::PowerSaveStarting);
    m_status.Update([&](PowerSaveValues& values) {
        values.totalSaved = total;
        values.on = on;
        // The scheme is normalised only when power saving is on; otherwise the stored value stays
        // as read.
        values.scheme = on ? SchemeWhileOn(scheme, m_context.osMajorVersion) : scheme;
    });
}

PowerSaveLink::~PowerSaveLink() {
    // The thread goes first because it holds a raw pointer to the wrapper and callbacks capturing
    // this; freeing the wrapper first would leave the thread using freed memory.
    m_thread.reset();
    m_wrapper.reset();
}

TPowerSaveWrapper& PowerSaveLink::Wrapper() {
    if (!m_wrapper) {
        TPowerSaveWrapper::Context context;
        context.library =
            m_context.loadLibrary ? m_context.loadLibrary() : LoadPowerSaveLibrary(m_context.programFolder);
        context.status = &m_status;
        context.otherSaverRunning = m_context.otherSaverRunning
                                        ? m_context.otherSaverRunning
                                        : std::function<bool()>([] { return OtherSaverRunning(); });
        context.flatPanel = m_context.flatPanel;
        m_wrapper = std::make_unique<TPowerSaveWrapper>(std::move(context));
    }
    return *m_wrapper;
}

TPowerSaveThread& PowerSaveLink::Thread() {
    if (!m_thread) {
        TPowerSaveThread::Context context;
        context.status = &m_status;
        context.wrapper = &Wrapper();
        context.loop = m_context.loop;
        context.isOnBattery = [this] { return IsOnBattery(); };
        context.saveSettings = [this](const PowerSaveValues&) { SaveSettings(); };
        context.osMajorVersion = m_context.osMajorVersion;
        context.timing = m_context.timing;
        context.clock = m_context.clock;
        m_thread = std::make_unique<TPowerSaveThread>(std::move(context));
        // The page window stored so far is handed over before Resume, so the thread starts with
        // the current page.
        m_thread->SetPageWindow(m_pageWindow.load());
        m_thread->Resume();
    }
    return *m_thread;
}

bool PowerSaveLink::IsOnBattery() const {
    if (m_context.isOnBattery) return m_context.isOnBattery();
    return platform::ReadPowerStatus().acLine == platform::AcLineStatus::Offline;
}

void PowerSaveLink::SetPageWindow(platform::WindowHandle window) {
    // Stored even without a thread, so that Thread() can hand it over when it creates one.
    m_pageWindow = window;
    if (m_thread) m_thread->SetPageWindow(window);
}

void PowerSaveLink::SetCoolingReadings(const CoolingReadings& readings) {
    // Readings that arrive before the thread exists are dropped.
    if (m_thread) m_thread->SetCoolingReadings(readings);
}

bool PowerSaveLink::SaveSettings() {
    // One snapshot supplies all three values, so the written group never mixes two states.
    const PowerSaveValues values = m_status.Get();
    SettingsStore store(m_context.settings);
    return store.WriteGroup([&] {
        store.WriteFloat(SettingId::TotalSavePower, values.totalSaved);
        store.WriteInteger(SettingId::SchemeIndex, values.scheme);
        store.WriteBool(SettingId::PowerSaveStarting, values.on);
    });
}

PowerSaveLink::ResumeOutcome PowerSaveLink::ResumeAtStartup() {
    // Once the thread exists this returns NotOn, so a resume can happen only once.
    if (m_thread || !m_status.Get().on) return ResumeOutcome::NotOn;
    TPowerSaveWrapper& wrapper = Wrapper();
    if (wrapper.OtherSaverRunning()) {
        m_status.Update([](PowerSaveValues& values) {
            values.scheme = kSchemeNone;
            values.on = false;
        });
        TESSEL_TRACE("powersave", "not resumed: another power saver runs");
        return ResumeOutcome::OtherSaver;
    }
    const bool started = wrapper.Start(m_status.Get().scheme);
    // The thread is made even when the start failed, with `on` then false.
    m_status.Update([&](PowerSaveValues& values) { values.on = started; });
    Thread();
    return started ? ResumeOutcome::Started : ResumeOutcome::StartFailed;
}

bool PowerSaveLink::HandleStopMessage(const platform::WindowMessage& message) {
    if (!FromThisUser(message)) return false;
    const PowerSaveValues values = m_status.Get();
    // Without a wrapper only the status is reset. Finalize runs whether or not the engine was
    // running. The thread keeps running.
    if (m_wrapper) {
        if (values.on) m_wrapper->Stop();
        m_wrapper->Finalize();
    }
    m_status.Update([](PowerSaveValues& status) {
        status.on = false;
        status.scheme = kSchemeNone;
        status.heatMode = false;
        status.heldForBenchmark = false;
    });
    TESSEL_TRACE("powersave", "stopped from outside");
    return true;
}

void PowerSaveLink::PowerBroadcast(std::uint64_t wParam, std::int64_t lParam) {
    // The engine only gets the event once it is loaded and initialised; the page is considered
    // either way.
    if (m_wrapper && m_wrapper->Loaded() && m_wrapper->Initialized()) {
        m_wrapper->PowerEvent(WM_POWERBROADCAST, wParam, lParam, 0);
    }
    const bool vista = m_context.osMajorVersion >= 6;
    const platform::WindowHandle page = m_pageWindow.load();
    if (page == 0 || !m_context.loop) return;
    // From version 6 a resume is passed on with PBT_APMRESUMESUSPEND as wParam. Before that, a
    // power-status change is posted with wParam 0.
    if (vista && wParam == PBT_APMRESUMESUSPEND) {
        m_context.loop->PostMessage(page, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    } else if (!vista && wParam == PBT_APMPOWERSTATUSCHANGE) {
        m_context.loop->PostMessage(page, WM_POWERBROADCAST, 0);
    }
}

bool PowerSaveLink::StartFromPromotion() {
    TPowerSaveWrapper& wrapper = Wrapper();
    bool started = false;
    if (!wrapper.OtherSaverRunning()) {
        const int scheme = m_context.osMajorVersion >= 6 ? kSchemeSmartCooling : kSchemeFullSaving;
        // The scheme goes into the status before Start, so it is set even when the start fails.
        m_status.Update([&](PowerSaveValues& values) { values.scheme = scheme; });
        started = wrapper.Start(scheme);
        m_status.Update([&](PowerSaveValues& values) { values.on = started; });
        Thread();
    }
    // PowerSaveStarting is written true even when another saver runs or the start failed.
    SettingsStore(m_context.settings).WriteBool(SettingId::PowerSaveStarting, true);
    return started;
}

bool PowerSaveLink::HoldForBenchmark() {
    const PowerSaveValues values = m_status.Get();
    // `on` stays true while held, so ReleaseAfterBenchmark can restart the scheme that was stored.
    if (!values.on || values.heldForBenchmark || !m_wrapper) return false;
    m_wrapper->Stop();
    m_status.Update([](PowerSaveValues& status) {
        status.heldForBenchmark = true;
        status.heatMode = false;
    });
    TESSEL_TRACE("powersave", "held for a benchmark");
    return true;
}

bool PowerSaveLink::ReleaseAfterBenchmark() {
    const PowerSaveValues values = m_status.Get();
    // When nothing was held, the engine is left alone and the current `on` is returned.
    if (!values.heldForBenchmark) return values.on;
    // A missing wrapper counts as a failed start and turns power saving off.
    const bool started = m_wrapper && m_wrapper->Start(values.scheme);
    m_status.Update([&](PowerSaveValues& status) {
        status.heldForBenchmark = false;
        status.on = started;
    });
    TESSEL_TRACE("powersave", "benchmark over: power saving " << (started ? "runs again" : "stays off"));
    return started;
}

}  // namespace tessel
