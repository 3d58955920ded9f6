#pragma once
// Whether another power saver has taken over the power scheme: power saving stays off beside it.
#include <filesystem>

namespace tessel {

/// The mutex the suite's own power saver holds while it runs.
inline constexpr const char* kOtherPowerSaverMutex = "Global\\KestrixPowerSaver";

/// Where the machine is read; tests give fixture trees.
struct OtherSaverRoots {
    std::filesystem::path procRoot = "/proc";
    std::filesystem::path runRoot = "/run";
};

/// The named mutex "Global\KestrixPowerSaver" is held, or TLP or auto-cpufreq is at work (its
/// systemd unit is active or its program runs): both change the same processor and screen
/// controls as our engine.
bool OtherSaverRunning(const OtherSaverRoots& roots = {});

}  // namespace tessel
