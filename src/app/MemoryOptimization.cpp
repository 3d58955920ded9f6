/*
 * Measures available physical memory before and after asking the system to reclaim memory, and
 * words the outcome for display. SystemMemoryFacilities supplies the real readings, and callers
 * can pass their own facilities instead.
 */
#include "app/MemoryOptimization.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MemoryStatus.h"

namespace tessel {

std::string FormatFreedMemory(std::int64_t kilobytes) {
    // The sign is dropped, so a change of -2048 KB reads "2.00 MB", and 500 KB reads "500.00 KB".
    const std::int64_t amount = std::llabs(kilobytes);
    char text[64];
    if (amount < 1024) {
        std::snprintf(text, sizeof text, "%*.*f KB", 4, 2, static_cast<double>(amount));
    } else {
        std::snprintf(text, sizeof text, "%*.*f MB", 4, 2, static_cast<double>(amount) / 1024.0);
    }
    return text;
}

MemoryOptimizationResult OptimizeMemory(const MemoryOptimizationFacilities& facilities) {
    MemoryOptimizationResult result;
    const std::uint64_t before = facilities.availableKilobytes();
    const platform::ReclaimResult reclaim = facilities.reclaim();
    switch (reclaim.status) {
        case platform::ReclaimStatus::Reclaimed: {
            // Memory is read a second time only after a successful reclaim. The signed difference
            // can be negative if other programs took memory in between.
            const std::uint64_t after = facilities.availableKilobytes();
            result.reclaimed = true;
            result.freedKilobytes = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
            result.message = "本次共优化物理内存: " + FormatFreedMemory(result.freedKilobytes);
            break;
        }
        case platform::ReclaimStatus::Unsupported:
            result.message = "本系统没有提供回收其他程序内存的接口，未能优化物理内存。";
            break;
        case platform::ReclaimStatus::Denied:
            result.message = "没有回收内存的权限，未能优化物理内存。";
            break;
        case platform::ReclaimStatus::Failed:
            result.message = "回收内存失败（" + reclaim.detail + "），未能优化物理内存。";
            break;
    }
    return result;
}

MemoryOptimizationFacilities SystemMemoryFacilities() {
    return {[] {
                const auto status = platform::ReadMemoryStatus();
                // A failed status read counts as 0 KB, so a failure on just one side makes the
                // difference equal to the other reading.
                return status ? status->availablePhysical / 1024 : 0;
            },
            [] { return platform::ReclaimUserMemory(); }};
}

}  // namespace tessel
