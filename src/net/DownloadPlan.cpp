/*
 * Splits a file of known size into segments that start at multiples of the chunk, leaving out
 * those already running.
 */
#include "net/DownloadPlan.h"

#include <algorithm>

namespace tessel {

DownloadPlan PlanDownload(std::uint64_t size, int maxThreads, int running) {
    DownloadPlan plan;
    if (size <= kLargestSingleSegmentFile || maxThreads <= 1) return plan;
    const std::uint64_t segments = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(static_cast<std::uint64_t>(maxThreads), size / kSegmentAlignment));
    if (segments <= 1) return plan;
    // For example, with size 100000 and maxThreads 4, there are min(4, 12) = 4 segments and the
    // chunk is 25000/8192·8192 = 24576. With running 1, the new segments start at 24576, 49152 and
    // 73728, and the last is 26272 bytes long.
    plan.chunk = std::max(kSegmentAlignment, size / segments / kSegmentAlignment * kSegmentAlignment);
    // A negative running counts as none. If running is at least the segment count, no segments are
    // added.
    const auto already = static_cast<std::uint64_t>(std::max(running, 0));
    for (std::uint64_t index = already; index < segments; ++index) {
        THTTPSegment segment;
        segment.startPos = plan.chunk * index;
        segment.length = index + 1 < segments ? plan.chunk : size - plan.chunk * (segments - 1);
        plan.newSegments.push_back(segment);
    }
    return plan;
}

}  // namespace tessel
