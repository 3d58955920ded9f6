#pragma once
// The memory sub-tests of Kestrix_Bench.dll. Their progress indices follow the processor ones
// (10 read, 11 write, 12 copy, 13 latency), so a caller that names only 0..9 shows nothing false.
#include "BenchKernel.h"

namespace kestrix::bench {

inline constexpr int kMemorySubTestCount = 4;
inline constexpr int kFirstMemorySubTestIndex = 10;

/// The kernel of memory sub-test `index` (10..13); null for any other index.
KernelFactory MemoryKernel(int index);

/// Sizes the buffers of the memory kernels made from now on for `threadCount` threads.
void PrepareMemorySubTests(int threadCount);

/// How a sub-test's threads add up: bandwidth is shared work, so the rates add; latency is a
/// property of one access, so the rates are averaged.
bool MemoryRatesAdd(int index);

}  // namespace kestrix::bench
