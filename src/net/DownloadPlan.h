#pragma once
// How a download of known size is split into segments, one worker each.
//
// Files of up to 50000 bytes are fetched by one worker. Otherwise the chunk is the size divided by
// the number of segments, rounded down to a multiple of 8192 bytes (at least 8192); the number of
// segments is kept to one per 8192 bytes, so no segment starts at or past the end of the file.
// The first segment (from 0) is the one already running; the others follow it chunk by chunk, and
// the last takes what is left.
#include <cstdint>
#include <vector>

#include "net/THTTPSegment.h"

namespace tessel {

inline constexpr std::uint64_t kSegmentAlignment = 8192;
inline constexpr std::uint64_t kLargestSingleSegmentFile = 50000;

struct DownloadPlan {
    /// The length of every segment but the last; 0 when the file is not split.
    std::uint64_t chunk = 0;
    /// The segments to add to the running ones (received 0).
    std::vector<THTTPSegment> newSegments;
};

/// The plan for a file of `size` bytes with at most `maxThreads` segments, `running` of which
/// (those from the start of the file) already exist.
DownloadPlan PlanDownload(std::uint64_t size, int maxThreads, int running = 1);

}  // namespace tessel
