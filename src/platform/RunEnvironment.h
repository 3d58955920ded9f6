#pragma once
/// The conditions a benchmark ran under, as the system tells them: the processor model, the logical
/// processors online, the memory size, the kernel release, the frequency governor and the
/// processors' thermal-throttle counters. Together with the power source (PowerStatus.h) they
/// let a reader of a score judge whether the machine ran at its usual speed.
///
/// Everything is read from files under the given roots, so a fixture tree stands in for a machine.
/// A value that cannot be read is empty or 0.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tessel::platform {

struct RunEnvironmentFacts {
    /// The first "model name" of <procRoot>/cpuinfo, blanks trimmed.
    std::string cpuModel;
    /// Logical processors in <sysRoot>/devices/system/cpu/online ("0-3,6" counts 5).
    int onlineProcessors = 0;
    /// "MemTotal" of <procRoot>/meminfo in MiB.
    std::uint64_t memoryMiB = 0;
    /// <procRoot>/sys/kernel/osrelease: the kernel release uname gives.
    std::string kernelRelease;
    /// <sysRoot>/devices/system/cpu/cpu0/cpufreq/scaling_governor; empty without frequency scaling.
    std::string governor;
};

RunEnvironmentFacts ReadRunEnvironmentFacts(const std::filesystem::path& procRoot = "/proc",
                                            const std::filesystem::path& sysRoot = "/sys");

/// The sum of every core_throttle_count and package_throttle_count under
/// <sysRoot>/devices/system/cpu/cpu*/thermal_throttle; 0 when the processors keep none. The count
/// only grows, so a larger value after a run means the processor was held back by heat during it.
std::uint64_t ReadThermalThrottleCount(const std::filesystem::path& sysRoot = "/sys");

}  // namespace tessel::platform
