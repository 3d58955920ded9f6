#pragma once
// The desktop's own settings, reached through its command-line tools found in PATH: GNOME's idle
// times through `gsettings` (written to dconf on the user's session bus) and the sound output's
// mute through `pactl` (PulseAudio, or PipeWire's Pulse server). Each tool runs from an argument
// array with a time-out; a missing tool or session reads as "not reachable".
#include <optional>
#include <string>
#include <vector>

namespace tessel::powersave {

// A key of the desktop's idle settings the engine may change (and a restore note may name).
struct IdleKey {
    const char* schema;
    const char* key;
};
inline constexpr IdleKey kDisplayIdleDelay{"org.gnome.desktop.session", "idle-delay"};
inline constexpr IdleKey kSleepOnMains{"org.gnome.settings-daemon.plugins.power", "sleep-inactive-ac-timeout"};
inline constexpr IdleKey kSleepOnMainsType{"org.gnome.settings-daemon.plugins.power", "sleep-inactive-ac-type"};
inline constexpr IdleKey kSleepOnBattery{"org.gnome.settings-daemon.plugins.power", "sleep-inactive-battery-timeout"};
inline constexpr IdleKey kSleepOnBatteryType{"org.gnome.settings-daemon.plugins.power", "sleep-inactive-battery-type"};

// "schema:key" as the restore note names it; nothing for a name that is not one of the keys above.
std::string IdleKeyName(const IdleKey& key);
std::optional<IdleKey> FindIdleKey(const std::string& name);

class DesktopTools {
public:
    // The first line of the tool's output when it ran and succeeded.
    static std::optional<std::string> Run(const std::vector<std::string>& arguments);

    // The desktop's idle settings can be written: a session bus is there and gsettings calls the
    // display key writable (without a session it would only change a memory copy).
    static bool IdleSettingsReachable();
    // The value as GVariant text ("uint32 300", "'suspend'"), ready to be set again.
    static std::optional<std::string> GetIdle(const IdleKey& key);
    static bool SetIdle(const IdleKey& key, const std::string& value);

    // The default sound output is muted; nothing when no sound server answers.
    static std::optional<bool> OutputMuted();
    static bool SetOutputMuted(bool muted);
};

}  // namespace tessel::powersave
