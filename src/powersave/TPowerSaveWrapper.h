#pragma once
// The program's side of the power-save engine library: it loads nothing itself (it is handed the
// library, or nothing when it could not be loaded), guards every call with the gate below and
// serialises the calls, since the UI thread and the power-save thread both use it.
//
// Gate: GetInfo runs only while the library is loaded and (code 5 or initialised); SetInfo only
// while loaded and (code 9 or initialised); otherwise the answer is 0 (failure) without a call.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "powersave/PowerSaveLibrary.h"
#include "powersave/PowerSaveRecords.h"
#include "powersave/PowerSaveStatus.h"

namespace tessel {

class TPowerSaveWrapper {
public:
    struct Context {
        /// The loaded library; null when it is missing or incomplete (nothing is then called).
        std::unique_ptr<PowerSaveLibrary> library;
        /// Where `settings`, `on` and `scheme` live.
        PowerSaveStatus* status = nullptr;
        /// Another power saver runs (OtherSaverRunning in OtherPowerSaver.h in the program).
        std::function<bool()> otherSaverRunning;
        /// The flat-panel flag of the computer summary (nonzero LCD) handed to Init.
        std::function<std::int32_t()> flatPanel;
    };

    /// Calls PreInit and reads the engine's settings; without a library, or when they cannot be
    /// read, the status gets the fallback settings.
    explicit TPowerSaveWrapper(Context context);
    /// Finit when initialised; the library is unloaded afterwards.
    ~TPowerSaveWrapper();
    TPowerSaveWrapper(const TPowerSaveWrapper&) = delete;
    TPowerSaveWrapper& operator=(const TPowerSaveWrapper&) = delete;

    bool Loaded() const { return m_loaded; }
    bool Initialized() const;
    /// The brightness can be lowered (PreInit said so).
    bool BrightnessSupported() const { return m_brightnessSupport != 0; }
    bool OtherSaverRunning() const;

    /// Init unless another saver runs (then not initialised); reads the settings after a new Init.
    bool Initialize();
    /// Refused while another saver runs; initialises first when needed.
    bool Start(int scheme);
    bool Stop();
    /// Applies the user's settings; when they took and power saving is on, the scheme is started
    /// again so they come into effect.
    bool ApplySettings(const PowerSaveState& state);
    bool SetCooling(int scheme, bool cooling);
    std::optional<PowerSaveLevels> QueryLevels(int scheme, bool onMains);
    /// Reads the engine's settings into the status; false (the status unchanged) on failure.
    bool ReadSettings();
    /// Finit when initialised; the next Start initialises again.
    void Finalize();
    bool EnterAwayMode(std::uint32_t pageWindow);
    bool LeaveAwayMode();
    /// Away mode was entered and not left since.
    bool AwayModeOn() const;
    bool PowerEvent(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam, std::int64_t result);

    /// The gated calls (the answer's low byte is nonzero on success).
    int GetInfo(int code, const void* in, void* out);
    int SetInfo(int code, const void* in, void* out);

private:
    static bool Succeeded(int answer) { return (answer & 0xFF) != 0; }
    int GetInfoLocked(int code, const void* in, void* out) const;
    int SetInfoLocked(int code, const void* in, void* out) const;
    bool InitializeLocked();
    bool ReadSettingsLocked();
    bool StartLocked(int scheme);

    Context m_context;
    mutable std::mutex m_mutex;  // every library call and m_initialized
    bool m_loaded = false;
    bool m_initialized = false;
    bool m_awayMode = false;
    int m_brightnessSupport = 0;
};

}  // namespace tessel
