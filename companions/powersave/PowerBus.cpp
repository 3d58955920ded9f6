/*
 * Talks to the system D-Bus through sd-bus over one connection, opened on first use and shared by
 * every call. It covers the power-profiles daemon's properties, a logind sleep-and-idle inhibitor,
 * logind backlight brightness and systemd unit state. Profile calls need m_profilesName and
 * m_profilesPath, which only FindPowerProfiles sets; before it succeeds they return nothing or
 * false. Every call keeps its error and reply in a CallScope, which frees them on each return
 * path.
 */
#include "PowerBus.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace tessel::powersave {
namespace {

// Two seconds, in the microseconds that sd_bus_set_method_call_timeout takes.
constexpr std::uint64_t kCallTimeoutMicroseconds = 2'000'000;

struct ProfileService {
    const char* name;
    const char* path;
};
// The daemon answers under both names since it moved into UPower's namespace; each name is also
// the interface of its object.
constexpr std::array<ProfileService, 2> kProfileServices{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
}};

// Frees what an sd-bus call handed out, on every path.
struct CallScope {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    ~CallScope() {
        // Frees the error, then drops the reply, which also frees any strings read out of it.
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
};

}  // namespace

PowerBus::~PowerBus() {
    // Flushes queued messages before the connection closes.
    sd_bus_flush_close_unref(m_bus);
}

sd_bus* PowerBus::Bus() {
    if (m_connectTried) return m_bus;
    // Marked before the attempt, so a failed connection is not retried: later calls get the null
    // m_bus at once.
    m_connectTried = true;
    sd_bus* bus = nullptr;
    const int result = sd_bus_open_system(&bus);
    if (result < 0) {
        TESSEL_TRACE("powersave", "system bus unavailable: " << std::strerror(-result));
        return nullptr;
    }
    // Each method call on this connection fails after two seconds instead of waiting on an
    // unresponsive service.
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    m_bus = bus;
    return m_bus;
}

bool PowerBus::FindPowerProfiles() {
    if (m_profilesName) return true;
    if (!Bus()) return false;
    for (const auto& service : kProfileServices) {
        // Set before the checks, because Profiles and ActiveProfile read these fields. The first
        // name that gives a non-empty list and an active profile is kept.
        m_profilesName = service.name;
        m_profilesPath = service.path;
        if (!Profiles().empty() && ActiveProfile()) {
            TESSEL_TRACE("powersave", "power profiles at " << service.name);
            return true;
        }
    }
    // Cleared when no name works, so the profile calls keep returning nothing.
    m_profilesName = nullptr;
    m_profilesPath = nullptr;
    return false;
}

std::optional<std::string> PowerBus::ActiveProfile() {
    if (!m_profilesName || !Bus()) return std::nullopt;
    CallScope call;
    char* value = nullptr;
    const int result = sd_bus_get_property_string(m_bus, m_profilesName, m_profilesPath, m_profilesName,
                                                  "ActiveProfile", &call.error, &value);
    if (result < 0 || !value) return std::nullopt;
    std::string profile(value);
    // The string from sd_bus_get_property_string belongs to the caller; it is copied, then freed.
    std::free(value);
    return profile;
}

std::vector<std::string> PowerBus::Profiles() {
    std::vector<std::string> profiles;
    if (!m_profilesName || !Bus()) return profiles;
    CallScope call;
    if (sd_bus_get_property(m_bus, m_profilesName, m_profilesPath, m_profilesName, "Profiles", &call.error, &call.reply,
                            "aa{sv}") < 0) {
        return profiles;
    }
    sd_bus_message* reply = call.reply;
    // The reply is an array of dictionaries. Each dictionary is entered, and only the string under
    // "Profile" is kept, other values being skipped. With dictionaries for "power-saver",
    // "balanced" and "performance", those three come back in that order.
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "a{sv}") <= 0) return profiles;
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
        while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* key = nullptr;
            // Any failed read, skip or exit gives an empty list rather than a partial one.
            if (sd_bus_message_read(reply, "s", &key) < 0) return {};
            const char* profile = nullptr;
            if (key && std::strcmp(key, "Profile") == 0 && sd_bus_message_read(reply, "v", "s", &profile) > 0) {
                profiles.emplace_back(profile);
            } else if (sd_bus_message_skip(reply, "v") < 0) {
                return {};
            }
            if (sd_bus_message_exit_container(reply) < 0) return {};
        }
        if (sd_bus_message_exit_container(reply) < 0) return {};
    }
    return profiles;
}

bool PowerBus::SetActiveProfile(const std::string& profile) {
    if (!m_profilesName || !Bus()) return false;
    CallScope call;
    const int result = sd_bus_set_property(m_bus, m_profilesName, m_profilesPath, m_profilesName, "ActiveProfile",
                                           &call.error, "s", profile.c_str());
    // The result is logged whether or not the daemon accepted it.
    TESSEL_TRACE("powersave", "ActiveProfile := " << profile << (result < 0 ? " refused" : ""));
    return result >= 0;
}

platform::UniqueFd PowerBus::InhibitSleepAndIdle(const std::string& why) {
    if (!Bus()) return {};
    CallScope call;
    // "block" mode holds off sleep and idle as long as the returned descriptor is open; logind
    // ends the inhibition when every copy is closed.
    if (sd_bus_call_method(m_bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "Inhibit", &call.error, &call.reply, "ssss", "sleep:idle", "Tessel", why.c_str(),
                           "block") < 0) {
        return {};
    }
    int fd = -1;
    if (sd_bus_message_read(call.reply, "h", &fd) < 0) return {};
    // The message owns its descriptor; ours must outlive it.
    return platform::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

bool PowerBus::SetBrightness(const std::string& device, std::uint32_t value) {
    if (!Bus()) return false;
    CallScope call;
    // "session/auto" names the caller's own session. No reply is wanted, so none is kept.
    return sd_bus_call_method(m_bus, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                              "org.freedesktop.login1.Session", "SetBrightness", &call.error, nullptr, "ssu",
                              "backlight", device.c_str(), value) >= 0;
}

bool PowerBus::UnitActive(const std::string& unit) {
    if (!Bus()) return false;
    CallScope call;
    if (sd_bus_call_method(m_bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "GetUnit", &call.error, &call.reply, "s",
                           unit.c_str()) < 0) {
        return false;
    }
    // The path points into the reply owned by `call`, which lives until the function returns, past
    // the property read that uses it.
    const char* path = nullptr;
    // A unit that GetUnit does not know gives false here.
    if (sd_bus_message_read(call.reply, "o", &path) < 0 || !path) return false;
    CallScope state;
    char* value = nullptr;
    if (sd_bus_get_property_string(m_bus, "org.freedesktop.systemd1", path, "org.freedesktop.systemd1.Unit",
                                   "ActiveState", &state.error, &value) < 0 ||
        !value) {
        return false;
    }
    const std::string activeState(value);
    std::free(value);
    // Starting and reloading units also count as active.
    return activeState == "active" || activeState == "activating" || activeState == "reloading";
}

}  // namespace tessel::powersave
