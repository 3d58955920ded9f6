#pragma once
// The one-click memory optimisation: ask the system to reclaim memory, measure what became
// available, and word the result for the memory pop-up. Where the system offers no way to reclaim
// memory for other programs, the result says so instead of reporting a number.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/MemoryReclaim.h"

namespace tessel {

/// "%*.*f" of width 4 with 2 decimals: kilobytes below 1024 followed by " KB", else megabytes
/// followed by " MB". The difference is taken as an absolute value.
std::string FormatFreedMemory(std::int64_t kilobytes);

struct MemoryOptimizationResult {
    bool reclaimed = false;  ///< the system was asked and accepted
    std::int64_t freedKilobytes = 0;
    /// What the pop-up shows: "本次共优化物理内存: …", or why nothing could be done.
    std::string message;
};

struct MemoryOptimizationFacilities {
    /// Available physical memory in kilobytes.
    std::function<std::uint64_t()> availableKilobytes;
    std::function<platform::ReclaimResult()> reclaim;
};

MemoryOptimizationResult OptimizeMemory(const MemoryOptimizationFacilities& facilities);

/// The real machine: /proc/meminfo and the user's cgroup.
MemoryOptimizationFacilities SystemMemoryFacilities();

}  // namespace tessel
