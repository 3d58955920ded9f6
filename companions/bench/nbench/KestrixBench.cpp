// Kestrix_Bench.dll: the processor and memory benchmark.
//
//   void Run_nBench(int group, int* result, void* context, void (*progress)(int index, void* context),
//                   int threadCount)
//       Runs the sub-tests of `group` one after the other and writes the group's value to *result.
//       Before each sub-test it calls progress(index, context) on the calling thread.
//         group 1: integer processor work   0 integer sort, 1 bit fields, 2 emulated floating point,
//                                           4 assignment, 5 IDEA, 7 greatest common divisor,
//                                           8 Huffman                         (1.2 s each, 8.4 s)
//         group 3: floating-point work      3 Fourier coefficients, 6 neural network,
//                                           9 floating-point polynomial      (1.2 s each, 3.6 s)
//         group 2: memory                   10 read, 11 write, 12 copy bandwidth, 13 latency
//                                                      (1.2 s each, 4.8 s, and about 1.5 s more
//                                                       filling buffers of twice the cache size)
//       Each sub-test runs on `threadCount` threads (at least 1, at most the processors this
//       process may use). Any other group writes 0. The value is 0 when the run was stopped, when a
//       sub-test could not run or when a sub-test's own check of its results failed.
//   void Terminate_nBench()
//       Asks a running Run_nBench to return early; it returns once each thread has finished its
//       current unit of work (about a millisecond; a memory kernel first finishes filling its
//       buffer) and writes 0. A request made while no run is in progress ends the next run at its start
//       (a cancel that races with the start of a run is not lost); the request is used up when the
//       run it ends returns.
//
// The calling convention is the platform's C convention. KESTRIX_BENCH_SECONDS_SCALE scales the
// times above (see BenchScale.h). TESSEL_DEBUG=bench traces every sub-test's speed.
//
// Units (calibrated once, on the project's CI machine: 2 processors of an Intel Xeon server with a
// 480 MiB shared cache, under KVM, release build):
//   Processor: a sub-test's index is its speed divided by the reference speed of one thread of
//   that machine, summed over the threads. A group's value is its scale (3000 for group 1, 2000
//   for group 3) times the geometric mean of its sub-tests' indices, so the reference machine with
//   its two threads scores about 6000 + 4000 = 10000.
//   Memory: indices are relative to the whole reference machine (read 19.9 GB/s, write 14.3 GB/s,
//   copy 13 GB/s, one dependent load in 290 ns, in buffers of twice its 480 MiB shared cache);
//   group 2 is 1000 times their geometric mean, a memory score of 3600 there.
//   The reference machine's total, with no graphics processor, lands near the 20th percentile of
//   the score table. A current desktop with 8 cores and 16 threads should do some 6 times its
//   processor work with 2 to 3 times its memory bandwidth, which with the graphics and disk units
//   of the other libraries puts it between the 75th and 99th percentile (an estimate: only the
//   reference machine was measured).
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <span>

#include "../BenchScale.h"
#include "MemoryKernels.h"
#include "ProcessorKernels.h"
#include "SubTestRunner.h"
#include "base/Log.h"

namespace {

using ProgressCallback = void (*)(int index, void* context);

struct SubTest {
    int index;
    double referenceUnitsPerSecond;  // one thread of the reference machine
};

constexpr double kSubTestSeconds = 1.2;
// A thread's speed is a high quantile of its rounds' speeds. For processor work it is the best
// round: other programs only ever slow a round down. Memory speed also suffers from every other
// program's memory traffic, and a lucky round may find part of its buffer still in a large shared
// cache: many short rounds and their 90th percentile, which leaves out the few luckiest rounds
// (the upper quartile let the traffic of a shared host through: five runs spread by 8.8 % against
// under 2 % with this).
constexpr int kProcessorRounds = 32;
constexpr int kMemoryRounds = 96;
constexpr double kProcessorQuantile = 1.0;
constexpr double kMemoryQuantile = 0.9;

// Reference speeds: units per second of processor time of one thread of the reference machine
// (processor sub-tests), and of the whole reference machine with its two threads (memory: latency
// does not add up over threads, and bandwidth is shared by them).
constexpr std::array<SubTest, 7> kIntegerSubTests = {{
    {0, 1772.0},
    {1, 24900.0},
    {2, 24660.0},
    {4, 15100.0},
    {5, 16260.0},
    {7, 7404.0},
    {8, 2029.0},
}};
constexpr std::array<SubTest, 3> kFloatSubTests = {{{3, 7554.0}, {6, 4792.0}, {9, 11480.0}}};
constexpr std::array<SubTest, 4> kMemorySubTests = {{{10, 18980.0}, {11, 13680.0}, {12, 12410.0}, {13, 420.0}}};
constexpr double kIntegerScale = 3000.0;
constexpr double kFloatScale = 2000.0;
constexpr double kMemoryScale = 1000.0;

std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_activeRuns{0};

kestrix::bench::KernelFactory FactoryFor(int index) {
    if (auto factory = kestrix::bench::ProcessorKernel(index)) return factory;
    return kestrix::bench::MemoryKernel(index);
}

// The group's value, or 0 when it was stopped or a sub-test failed.
double RunGroup(std::span<const SubTest> subTests, double scale, void* context, ProgressCallback progress,
                int threadCount) {
    const double seconds = kSubTestSeconds * kestrix::bench::SecondsScale();
    double logSum = 0.0;
    for (const SubTest& subTest : subTests) {
        if (g_stopRequested.load()) return 0.0;
        if (progress != nullptr) progress(subTest.index, context);
        const bool ratesAdd =
            subTest.index < kestrix::bench::kFirstMemorySubTestIndex || kestrix::bench::MemoryRatesAdd(subTest.index);
        const bool processor = subTest.index < kestrix::bench::kFirstMemorySubTestIndex;
        const int rounds = processor ? kProcessorRounds : kMemoryRounds;
        const double quantile = processor ? kProcessorQuantile : kMemoryQuantile;
        const auto speed = kestrix::bench::RunSubTest(FactoryFor(subTest.index), threadCount, seconds, rounds, quantile,
                                                      ratesAdd, g_stopRequested);
        TESSEL_TRACE("bench", "sub-test " << subTest.index << " threads " << threadCount << " units/s "
                                          << speed.unitsPerSecond << " index "
                                          << speed.unitsPerSecond / subTest.referenceUnitsPerSecond
                                          << (speed.verified ? "" : " FAILED"));
        if (g_stopRequested.load()) return 0.0;
        if (!speed.verified || !(speed.unitsPerSecond > 0.0)) return 0.0;
        logSum += std::log(speed.unitsPerSecond / subTest.referenceUnitsPerSecond);
    }
    return scale * std::exp(logSum / static_cast<double>(subTests.size()));
}

int ToResult(double value) {
    if (!(value > 0.0)) return 0;
    return static_cast<int>(std::min(std::round(value), static_cast<double>(INT_MAX)));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void Run_nBench(int group, int* result, void* context,
                                                                  ProgressCallback progress, int threadCount) {
    g_activeRuns.fetch_add(1);
    double value = 0.0;
    try {
        const int threads = kestrix::bench::UsableThreadCount(threadCount);
        switch (group) {
            case 1:
                value = RunGroup(kIntegerSubTests, kIntegerScale, context, progress, threads);
                break;
            case 2:
                kestrix::bench::PrepareMemorySubTests(threads);
                value = RunGroup(kMemorySubTests, kMemoryScale, context, progress, threads);
                break;
            case 3:
                value = RunGroup(kFloatSubTests, kFloatScale, context, progress, threads);
                break;
            default:
                break;
        }
    } catch (...) {
        value = 0.0;  // nothing may leave through the C interface
    }
    TESSEL_TRACE("bench", "group " << group << " value " << value);
    if (result != nullptr) *result = ToResult(value);
    if (g_activeRuns.fetch_sub(1) == 1) g_stopRequested.store(false);
}

extern "C" __attribute__((visibility("default"))) void Terminate_nBench() {
    g_stopRequested.store(true);
}
