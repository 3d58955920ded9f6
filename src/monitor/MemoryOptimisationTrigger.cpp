/*
 * Counts passes and remembers the last optimisation's time to decide, on each pass, whether to
 * optimise memory and whether to trim.
 */
#include "monitor/MemoryOptimisationTrigger.h"

namespace tessel {

MemoryOptimisationTrigger::Pass MemoryOptimisationTrigger::Next(TimePoint now, const MemoryReadings& readings,
                                                                const MemoryOptimisationSettings& settings) {
    Pass pass;
    ++m_passes;
    // Counting from 1, passes 2, 14, 26 and so on trim.
    pass.trim = m_passes % kTrimEvery == 2;
    if (settings.automatic && readings.memoryLoad > settings.percent && now - m_last > kMinimumInterval &&
        (!settings.whenIdle || readings.cpuUsage < kIdleCpuUsage)) {
        pass.optimise = true;
        m_last = now;
    }
    return pass;
}

}  // namespace tessel
