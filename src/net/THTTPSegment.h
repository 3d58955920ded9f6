#pragma once
// One byte range of a segmented download. The manager owns its segments; the worker of a segment
// and its request series refer to it. Every field is read and written under the download's write
// lock.
#include <cstdint>

namespace tessel {

struct THTTPSegment {
    /// Offset of the range's first byte in the file.
    std::uint64_t startPos = 0;
    /// Bytes of this range already written.
    std::uint64_t received = 0;
    /// Bytes in the range; 0 while not yet known.
    std::uint64_t length = 0;

    bool operator==(const THTTPSegment&) const = default;
};

}  // namespace tessel
