/*
 * Runs `gsettings` and `pactl` as child processes, with stdout captured, stderr discarded, a
 * five-second limit and a 64 KiB output cap. Run reduces each run to the first line of its output.
 * That line becomes an idle setting's GVariant text or the sink's mute state. A fixed list of five
 * idle keys maps "schema:key" names back to keys, so a restore note can be turned into settings
 * again.
 */
#include "DesktopTools.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "base/Log.h"
#include "platform/Process.h"

namespace tessel::powersave {
namespace {

constexpr auto kToolTimeout = std::chrono::seconds(5);
constexpr std::size_t kOutputLimit = std::size_t{64} * 1024;
// The five keys FindIdleKey accepts.
constexpr std::array<IdleKey, 5> kIdleKeys{kDisplayIdleDelay, kSleepOnMains, kSleepOnMainsType, kSleepOnBattery,
                                           kSleepOnBatteryType};

}  // namespace

std::string IdleKeyName(const IdleKey& key) {
    return std::string(key.schema) + ":" + key.key;
}

// "org.gnome.desktop.session:idle-delay" gives kDisplayIdleDelay; a name that matches none of the
// five gives nothing.
std::optional<IdleKey> FindIdleKey(const std::string& name) {
    for (const auto& key : kIdleKeys) {
        if (IdleKeyName(key) == name) return key;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopTools::Run(const std::vector<std::string>& arguments) {
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Discard;
    auto spawned = platform::Spawn(arguments, options);
    if (!spawned) return std::nullopt;
    auto& child = *spawned.child;
    const auto output = child.ReadOutput(kToolTimeout, kOutputLimit);
    // Output that is complete gets up to five more seconds for the tool to exit; otherwise the
    // tool is checked once without waiting. A tool still running is killed and then waited on, so
    // it is reaped.
    auto status =
        child.Wait(output.complete ? std::optional(kToolTimeout) : std::optional(std::chrono::milliseconds(0)));
    if (!status) {
        child.Signal(SIGKILL);
        status = child.Wait();
    }
    if (!status || !status->Succeeded()) {
        TESSEL_TRACE("powersave", arguments.front() << " " << (arguments.size() > 1 ? arguments[1] : "") << " failed");
        return std::nullopt;
    }
    // Only the first line counts, with trailing CR and spaces removed: "Mute: yes\n" becomes
    // "Mute: yes".
    std::string line = output.output.substr(0, output.output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool DesktopTools::IdleSettingsReachable() {
    const char* sessionBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // Either variable names the session bus, or $XDG_RUNTIME_DIR/bus exists; gsettings is asked
    // only when one of these holds.
    const bool session =
        (sessionBus && *sessionBus) ||
        (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error));
    return session && Run({"gsettings", "writable", kDisplayIdleDelay.schema, kDisplayIdleDelay.key}) == "true";
}

std::optional<std::string> DesktopTools::GetIdle(const IdleKey& key) {
    auto value = Run({"gsettings", "get", key.schema, key.key});
    // A run that succeeded but printed nothing gives no value, so an empty value is never set
    // again later.
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool DesktopTools::SetIdle(const IdleKey& key, const std::string& value) {
    TESSEL_TRACE("powersave", key.schema << " " << key.key << " := " << value);
    return Run({"gsettings", "set", key.schema, key.key, value}).has_value();
}

std::optional<bool> DesktopTools::OutputMuted() {
    const auto answer = Run({"pactl", "get-sink-mute", "@DEFAULT_SINK@"});
    if (answer == "Mute: yes") return true;
    if (answer == "Mute: no") return false;
    return std::nullopt;
}

bool DesktopTools::SetOutputMuted(bool muted) {
    return Run({"pactl", "set-sink-mute", "@DEFAULT_SINK@", muted ? "1" : "0"}).has_value();
}

}  // namespace tessel::powersave
