#pragma once
// Runs one sub-test on several threads for a fixed time and measures its speed.
#include <atomic>

#include "BenchKernel.h"

namespace kestrix::bench {

struct SubTestSpeed {
    /// Units per second of processor time: summed over the threads, or their mean.
    double unitsPerSecond = 0.0;
    /// Every thread built its kernel and every unit passed its own check.
    bool verified = false;
};

/// Runs kernels from `make` on `threadCount` threads (each its own kernel) for `seconds` of wall
/// time, or until `stop` is set. The first tenth of the time is a warm-up that is not counted; the
/// rest is cut into `rounds` rounds of equal processor time. A round's speed is its units done per
/// second of the processor time the thread itself got, so other programs that take turns on the
/// same processors lower it little; a thread's speed is the `quantile` (0..1, 1 the best) of its
/// rounds' speeds.
SubTestSpeed RunSubTest(KernelFactory make, int threadCount, double seconds, int rounds, double quantile, bool ratesAdd,
                        const std::atomic<bool>& stop);

/// The number of threads a run uses: `requested` limited to 1.. the processors this process may
/// run on (more threads than processors would count shared processor time twice).
int UsableThreadCount(int requested);

}  // namespace kestrix::bench
