#pragma once
// The power-save engine behind the library's exports: it switches the processor profile and the
// screen brightness for a scheme, records every original value in the restore note before it
// changes it, and puts them all back when power saving stops, when the engine is finalised, and
// (through the note) at the next start after a process died.
//
// The processor profile goes through the first of these the machine offers: power-profiles-daemon
// on the system bus, else the ACPI platform profile, else the cpufreq governors with their
// energy-performance preference. Brightness goes through the backlight class (logind's
// SetBrightness when this user may not write it); the display-off and stand-by times through the
// desktop's idle settings. Away mode holds a logind inhibitor, turns the backlight off, mutes the
// sound output and tells the page when an input device reports the user's return. Where none of
// this is offered the scheme is refused:
// the engine never reports a saving it cannot make.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PowerBus.h"
#include "PowerSaveRecords.h"
#include "PowerSysfs.h"
#include "RestoreNote.h"
#include "SavingRateModel.h"
#include "platform/UniqueFd.h"

namespace tessel::powersave {

struct EngineEnvironment {
    std::filesystem::path sysRoot = "/";            // sysfs and procfs are read below it
    std::optional<std::filesystem::path> notePath;  // nothing: the engine may not change anything
    // KESTRIX_POWERSAVE_SYSROOT (default "/") and the runtime root's "powersave-restore.note".
    static EngineEnvironment FromProcess();
};

class PowerSaveEngine {
public:
    explicit PowerSaveEngine(EngineEnvironment environment);
    // Leaves away mode and restores everything, as Finit does.
    ~PowerSaveEngine();
    PowerSaveEngine(const PowerSaveEngine&) = delete;
    PowerSaveEngine& operator=(const PowerSaveEngine&) = delete;

    // Puts back what a dead process left in the restore note; true when the screen brightness can
    // be lowered.
    bool PreInit();
    // Ready to change the machine; false while another power saver runs or no restore note can be
    // kept.
    bool Init();
    void Finit();
    bool Initialized() const { return m_initialized; }

    bool Start(int scheme);
    bool Stop();
    bool SetCooling(int scheme, bool cooling);
    bool PowerEvent(std::uint32_t message, std::uint32_t wParam);
    bool EnterAwayMode(std::int32_t window);
    bool LeaveAwayMode();
    // The scheme in effect is still applied (nothing reset it behind our back).
    bool CheckScheme();

    PowerSaveState Settings() const { return m_settings; }
    bool ApplySettings(const PowerSaveState& state);
    PowerSaveLevels Levels(int scheme, bool onMains);
    std::uint32_t Capabilities();

    // The named mutex "Global\KestrixPowerSaver" is held, or TLP or auto-cpufreq runs.
    bool OtherSaverRunning();

private:
    enum class Level { PowerSaver, Balanced };
    bool OpenNote();
    bool ApplyScheme();
    bool ApplyProcessorLevel(Level level);
    bool ApplyPlatformProfile(Level level);
    bool ApplyCpuFrequency(Level level);
    bool ApplyBrightness();
    // The desktop's display-off and stand-by times, where the user chose them and they are reachable.
    bool ApplyIdleSettings();
    bool SetBacklight(const std::string& device, std::uint32_t value);
    // Records the original value of a control before its first change; false when the note
    // cannot be written (the control is then left alone).
    bool Remember(const std::string& kind, const std::string& name, const std::optional<std::string>& current);
    std::optional<std::string> Original(const std::string& kind, const std::string& name) const;
    bool Restore(const RestoreItem& item);
    // Restores the recorded values whose kind matches (all when empty) and forgets them.
    void RestoreKinds(const std::vector<std::string>& kinds);
    void RestoreWhere(const std::function<bool(const RestoreItem&)>& selected);
    bool ProcessorProfileControl();
    void StopAwayWatch();
    void AwayWatch(const std::vector<platform::UniqueFd>& inputs, std::int32_t window);

    EngineEnvironment m_environment;
    PowerSysfs m_sysfs;
    PowerBus m_bus;
    SavingRateModel m_meter;
    std::unique_ptr<RestoreNote> m_note;
    std::vector<RestoreItem> m_originals;
    PowerSaveState m_settings{};
    bool m_initialized = false;
    int m_scheme = kSchemeNone;
    bool m_cooling = false;
    std::optional<std::string> m_appliedProfile;  // what the profile service was last set to

    bool m_away = false;
    platform::UniqueFd m_inhibitor;
    platform::UniqueFd m_awayStop;  // eventfd that ends the watch
    std::thread m_awayWatcher;
};

}  // namespace tessel::powersave
