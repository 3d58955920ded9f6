/*
 * Runs one benchmark sub-test on several threads, each with its own kernel, and combines their
 * rates into one speed. RunSubTest starts one RunThread per thread. A shared latch holds every
 * thread until all of them have tried to build their kernel, and a shared stop flag can end them
 * early. Each thread writes only its own ThreadOutcome, which RunSubTest reads after joining them
 * all. Each thread's checksum goes into one atomic sink.
 */
#include "SubTestRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <latch>
#include <thread>
#include <vector>

#include <sched.h>

namespace kestrix::bench {
namespace {

constexpr double kWarmUpShare = 0.1;
// Checksums of all units end here, so no unit's work can be left out by the compiler.
std::atomic<std::uint64_t> g_checksumSink{0};

// Returns the processor time used so far by the calling thread alone, in seconds. Rounds are timed
// with this clock, so time spent waiting for the processor does not lower a round's speed.
double ThreadProcessorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ThreadOutcome {
    double unitsPerSecond = 0.0;
    bool verified = false;
};

void RunThread(KernelFactory make, double seconds, int rounds, double quantile, const std::atomic<bool>& stop,
               std::latch& ready, ThreadOutcome& outcome) {
    std::unique_ptr<BenchKernel> kernel;
    try {
        kernel = make();
    } catch (...) {
        kernel.reset();
    }
    // The thread arrives at the latch even when its kernel could not be built, because the latch
    // waits for every started thread. Only after that does a failed thread return, leaving its
    // speed at zero.
    ready.arrive_and_wait();
    if (!kernel) return;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto warmUpEnd =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds * kWarmUpShare));
    std::uint64_t checksum = 0;
    // This is a do-while loop, so at least one unit runs even if stop is already set.
    do {
        checksum += kernel->RunUnit();
    } while (Clock::now() < warmUpEnd && !stop.load(std::memory_order_relaxed));

    // Example: 10 seconds and 9 rounds give 10 × 0.9 / 9 = 1 second of processor time per round.
    const double roundSeconds = seconds * (1.0 - kWarmUpShare) / rounds;
    std::vector<double> speeds;
    double partial = 0.0;
    // At least one round is measured, even when other programs kept this thread from running
    // until the deadline had passed; only a stop request leaves a thread without a speed.
    while (!stop.load(std::memory_order_relaxed)) {
        const double roundStart = ThreadProcessorSeconds();
        double used = 0.0;
        std::uint64_t units = 0;
        do {
            checksum += kernel->RunUnit();
            ++units;
            used = ThreadProcessorSeconds() - roundStart;
        } while (used < roundSeconds && !stop.load(std::memory_order_relaxed) && Clock::now() < deadline);
        if (used > 0.0) {
            const double speed = static_cast<double>(units) / used;
            // A round cut short by the deadline counts only when no whole round was done.
            if (used >= roundSeconds / 2) {
                speeds.push_back(speed);
            } else {
                partial = std::max(partial, speed);
            }
        }
        if (Clock::now() >= deadline) break;
    }
    g_checksumSink.fetch_add(checksum, std::memory_order_relaxed);
    if (speeds.empty()) {
        outcome.unitsPerSecond = partial;
    } else {
        std::sort(speeds.begin(), speeds.end());
        // Example: five sorted speeds and quantile 0.75 give lround(0.75 × 4) = 3, the
        // fourth-slowest speed. Quantile 0 picks the slowest speed.
        const auto position = static_cast<std::size_t>(std::lround(quantile * static_cast<double>(speeds.size() - 1)));
        outcome.unitsPerSecond = speeds[std::min(position, speeds.size() - 1)];
    }
    outcome.verified = kernel->Verified();
}

}  // namespace

int UsableThreadCount(int requested) {
    int processors = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the affinity mask can be read, its count replaces hardware_concurrency, which may be 0.
    // Example: a request for 16 threads with 4 allowed processors gives 4, and a request for 0
    // gives 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    return std::clamp(requested, 1, std::max(processors, 1));
}

SubTestSpeed RunSubTest(KernelFactory make, int threadCount, double seconds, int rounds, double quantile, bool ratesAdd,
                        const std::atomic<bool>& stop) {
    std::vector<ThreadOutcome> outcomes(static_cast<std::size_t>(threadCount));
    std::latch ready(threadCount);
    std::vector<std::thread> threads;
    threads.reserve(outcomes.size());
    for (auto& outcome : outcomes) {
        try {
            threads.emplace_back(RunThread, make, seconds, std::max(rounds, 1), std::clamp(quantile, 0.0, 1.0),
                                 std::cref(stop), std::ref(ready), std::ref(outcome));
        } catch (...) {
            ready.count_down();  // a thread that could not start must not hold the others back
        }
    }
    for (auto& thread : threads) thread.join();

    SubTestSpeed speed;
    // verified starts false if any thread failed to start. A started thread also makes it false by
    // building no kernel (its speed is then zero) or by failing its own check.
    speed.verified = threads.size() == outcomes.size();
    for (const auto& outcome : outcomes) {
        speed.unitsPerSecond += outcome.unitsPerSecond;
        speed.verified = speed.verified && outcome.verified && outcome.unitsPerSecond > 0.0;
    }
    // The mean divides by threadCount, so threads that never started or built no kernel count as
    // zero.
    if (!ratesAdd) speed.unitsPerSecond /= static_cast<double>(threadCount);
    return speed;
}

}  // namespace kestrix::bench
