#pragma once
// The engine's side of the system bus: power-profiles-daemon, logind (brightness, the sleep and
// idle inhibitor) and systemd's unit states. The bus is the one of DBUS_SYSTEM_BUS_ADDRESS when
// set, else the machine's system bus; it is connected on first use and every call gives up after
// two seconds, so a missing or silent bus costs little and means "not available".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

struct sd_bus;

namespace tessel::powersave {

class PowerBus {
public:
    PowerBus() = default;
    ~PowerBus();
    PowerBus(const PowerBus&) = delete;
    PowerBus& operator=(const PowerBus&) = delete;

    // True when a power-profiles service (under its old or its new name) answers with its
    // profile list; the answering one is used from then on.
    bool FindPowerProfiles();
    std::optional<std::string> ActiveProfile();
    // The profiles the service offers ("power-saver", "balanced", "performance").
    std::vector<std::string> Profiles();
    bool SetActiveProfile(const std::string& profile);

    // logind: a "block" inhibitor of sleep and idle held as long as the descriptor is open.
    platform::UniqueFd InhibitSleepAndIdle(const std::string& why);
    // logind: sets a backlight through the caller's session (for users who may not write sysfs).
    bool SetBrightness(const std::string& device, std::uint32_t value);

    // systemd: the unit is loaded and "active" (or "activating", "reloading").
    bool UnitActive(const std::string& unit);

private:
    sd_bus* Bus();

    sd_bus* m_bus = nullptr;
    bool m_connectTried = false;
    const char* m_profilesName = nullptr;
    const char* m_profilesPath = nullptr;
};

}  // namespace tessel::powersave
