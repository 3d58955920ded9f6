#pragma once
// The automatic memory optimisation's decision, pass by pass: the sensor thread asks it every
// 4.9 seconds whether to have the main window optimise and whether to trim its own working set.
#include <chrono>
#include <cstdint>

namespace tessel {

/// Section "MemDefrag" of the settings.
struct MemoryOptimisationSettings {
    bool automatic = false;     ///< "AutoMemDefrag"
    std::int32_t percent = 75;  ///< "AutoMemDefragPercent": the memory load above which it runs
    bool whenIdle = true;       ///< "MemDefragWhenIdle": only while the processor is below 30 %
};

struct MemoryReadings {
    std::int32_t memoryLoad = 0;  ///< percent
    std::int32_t cpuUsage = 0;    ///< percent
};

class MemoryOptimisationTrigger {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// At most one optimisation per this interval.
    static constexpr std::chrono::milliseconds kMinimumInterval{299999};
    static constexpr std::int32_t kIdleCpuUsage = 30;
    /// The working set is trimmed on every twelfth pass, starting with the second.
    static constexpr int kTrimEvery = 12;

    explicit MemoryOptimisationTrigger(TimePoint start) : m_last(start) {}

    struct Pass {
        bool optimise = false;  ///< post the memory optimisation command to the main window
        bool trim = false;      ///< trim the working set
    };

    /// One pass at `now`. An optimisation restarts the interval.
    Pass Next(TimePoint now, const MemoryReadings& readings, const MemoryOptimisationSettings& settings);

private:
    TimePoint m_last;
    int m_passes = 0;
};

}  // namespace tessel
