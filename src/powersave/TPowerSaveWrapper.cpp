/*
 * Implements the gated, serialised access to the power-save engine library. Public methods take
 * m_mutex once and call the *Locked helpers, so Start can initialise and read settings without
 * locking again. All library calls apart from PreInit, Init and Finit pass through GetInfoLocked
 * or SetInfoLocked. While holding m_mutex, some methods read or update PowerSaveStatus, so the
 * wrapper's lock is taken before the status lock, never inside a status Update.
 */
#include "powersave/TPowerSaveWrapper.h"

#include "base/Log.h"

namespace tessel {

TPowerSaveWrapper::TPowerSaveWrapper(Context context) : m_context(std::move(context)) {
    std::lock_guard lock(m_mutex);
    m_loaded = m_context.library != nullptr;
    // PreInit writes the brightness flag through the pointer; without a library it stays 0 and
    // BrightnessSupported is false.
    if (m_loaded) m_context.library->PreInit(0, 0, &m_brightnessSupport);
    // The settings code passes the gate before Init, so this read can succeed straight after
    // PreInit; if it fails, the status is forced to the fallback values.
    if (!ReadSettingsLocked() && m_context.status) {
        m_context.status->Update([](PowerSaveValues& values) { values.settings = kFallbackPowerSaveState; });
    }
    TESSEL_TRACE("powersave",
                 "engine " << (m_loaded ? "loaded" : "missing") << ", brightness support " << m_brightnessSupport);
}

TPowerSaveWrapper::~TPowerSaveWrapper() {
    // Finalize takes the lock itself, so it runs before the lock below; the library is then
    // destroyed after Finit.
    Finalize();
    std::lock_guard lock(m_mutex);
    m_context.library.reset();
}

bool TPowerSaveWrapper::Initialized() const {
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

bool TPowerSaveWrapper::OtherSaverRunning() const {
    // False when no callback was given; it reads only the context, so callers may hold m_mutex.
    return m_context.otherSaverRunning && m_context.otherSaverRunning();
}

int TPowerSaveWrapper::GetInfo(int code, const void* in, void* out) {
    std::lock_guard lock(m_mutex);
    return GetInfoLocked(code, in, out);
}

int TPowerSaveWrapper::SetInfo(int code, const void* in, void* out) {
    std::lock_guard lock(m_mutex);
    return SetInfoLocked(code, in, out);
}

int TPowerSaveWrapper::GetInfoLocked(int code, const void* in, void* out) const {
    if (!m_loaded || !(code == kGetSettings || m_initialized)) return 0;
    return m_context.library->GetInfo(code, in, out);
}

int TPowerSaveWrapper::SetInfoLocked(int code, const void* in, void* out) const {
    if (!m_loaded || !(code == kSetApplySettings || m_initialized)) return 0;
    return m_context.library->SetInfo(code, in, out);
}

bool TPowerSaveWrapper::Initialize() {
    std::lock_guard lock(m_mutex);
    return InitializeLocked();
}

bool TPowerSaveWrapper::InitializeLocked() {
    if (!m_loaded || OtherSaverRunning()) {
        // Another saver took over the power scheme: nothing of ours may run beside it.
        if (m_initialized) m_context.library->Finit();
        m_initialized = false;
        return false;
    }
    if (!m_initialized) {
        // The flat-panel flag defaults to 1 without a callback; Init's whole answer must be
        // nonzero, unlike the low-byte rule of the gated calls.
        const std::int32_t arguments[2] = {m_context.flatPanel ? m_context.flatPanel() : 1, 1};
        m_initialized = m_context.library->Init(arguments) != 0;
        TESSEL_TRACE("powersave", "Init " << (m_initialized ? "succeeded" : "failed"));
        // Settings are read after every new Init attempt, even a failed one, since the settings
        // code still passes the gate.
        ReadSettingsLocked();
    }
    return m_initialized;
}

bool TPowerSaveWrapper::ReadSettings() {
    std::lock_guard lock(m_mutex);
    return ReadSettingsLocked();
}

bool TPowerSaveWrapper::ReadSettingsLocked() {
    PowerSaveState state{};
    if (!Succeeded(GetInfoLocked(kGetSettings, nullptr, &state))) return false;
    if (m_context.status) m_context.status->Update([&](PowerSaveValues& values) { values.settings = state; });
    return true;
}

bool TPowerSaveWrapper::Start(int scheme) {
    std::lock_guard lock(m_mutex);
    return StartLocked(scheme);
}

bool TPowerSaveWrapper::StartLocked(int scheme) {
    // The other-saver check repeats InitializeLocked's own, so a refused Start never finalises an
    // engine that is running.
    if (OtherSaverRunning()) return false;
    if (!m_initialized) InitializeLocked();
    if (!m_initialized) return false;
    const std::int32_t in = scheme;
    std::int32_t answer = 0;
    // Starting again while a scheme runs is allowed; ApplySettings relies on this to bring new
    // settings into effect.
    const bool started = Succeeded(SetInfoLocked(kSetStart, &in, &answer));
    TESSEL_TRACE("powersave", "start scheme " << scheme << (started ? "" : " refused"));
    return started;
}

bool TPowerSaveWrapper::Stop() {
    std::lock_guard lock(m_mutex);
    // Before Init the gate refuses this, so Stop answers false without calling the library.
    return Succeeded(SetInfoLocked(kSetStop, nullptr, nullptr));
}

bool TPowerSaveWrapper::ApplySettings(const PowerSaveState& state) {
    std::lock_guard lock(m_mutex);
    PowerSaveState copy = state;
    if (!Succeeded(SetInfoLocked(kSetApplySettings, &copy, nullptr))) return false;
    if (m_context.status) {
        const PowerSaveValues values = m_context.status->Get();
        // A benchmark hold makes EngineActive false, so held engines are not restarted; a failed
        // restart still leaves the answer true.
        if (values.EngineActive()) StartLocked(values.scheme);
    }
    return true;
}

bool TPowerSaveWrapper::SetCooling(int scheme, bool cooling) {
    std::lock_guard lock(m_mutex);
    const std::int32_t in[2] = {scheme, cooling ? 1 : 0};
    return Succeeded(SetInfoLocked(kSetCooling, in, nullptr));
}

std::optional<PowerSaveLevels> TPowerSaveWrapper::QueryLevels(int scheme, bool onMains) {
    std::lock_guard lock(m_mutex);
    const std::int32_t in[2] = {scheme, onMains ? 1 : 0};
    PowerSaveLevels levels{};
    // A zero-filled block is handed over, and nothing is returned unless the answer's low byte is
    // nonzero.
    if (!Succeeded(GetInfoLocked(kGetLevels, in, &levels))) return std::nullopt;
    return levels;
}

void TPowerSaveWrapper::Finalize() {
    std::lock_guard lock(m_mutex);
    // Without Init there is nothing to end, so Finit runs at most once per successful Init.
    if (!m_initialized) return;
    m_context.library->Finit();
    m_initialized = false;
    TESSEL_TRACE("powersave", "finalised");
}

bool TPowerSaveWrapper::EnterAwayMode(std::uint32_t pageWindow) {
    std::lock_guard lock(m_mutex);
    // A failed Init leaves the gate shut, so the call below answers 0 and away mode is not marked.
    if (m_loaded && !m_initialized) InitializeLocked();
    // The window handle is passed as a signed 32-bit value.
    const auto in = static_cast<std::int32_t>(pageWindow);
    const bool entered = Succeeded(SetInfoLocked(kSetEnterAwayMode, &in, nullptr));
    if (entered) m_awayMode = true;
    return entered;
}

bool TPowerSaveWrapper::AwayModeOn() const {
    std::lock_guard lock(m_mutex);
    return m_awayMode;
}

bool TPowerSaveWrapper::LeaveAwayMode() {
    std::lock_guard lock(m_mutex);
    // The flag is cleared before the call and stays cleared even when the engine refuses.
    m_awayMode = false;
    return Succeeded(SetInfoLocked(kSetLeaveAwayMode, nullptr, nullptr));
}

bool TPowerSaveWrapper::PowerEvent(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                                   std::int64_t result) {
    std::lock_guard lock(m_mutex);
    // Each parameter is narrowed to a signed 32-bit value, so the higher bits of wParam, lParam
    // and result are not passed.
    const std::int32_t in[4] = {static_cast<std::int32_t>(message), static_cast<std::int32_t>(wParam),
                                static_cast<std::int32_t>(lParam), static_cast<std::int32_t>(result)};
    return Succeeded(SetInfoLocked(kSetPowerEvent, in, nullptr));
}

}  // namespace tessel
