#pragma once
// The byte ranges of a download that have not been written yet, as sorted, disjoint half-open
// ranges. A download is complete exactly when none is left. Writing a byte twice (two segments
// overlapping for a while) is harmless: only the first write of a byte counts.
#include <cstdint>
#include <utility>
#include <vector>

namespace tessel {

class MissingRanges {
public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;  ///< [from, to)

    /// Everything missing: [0, size).
    void Reset(std::uint64_t size);
    /// Marks [from, to) as written; returns how many of those bytes were still missing.
    std::uint64_t Subtract(std::uint64_t from, std::uint64_t to);

    bool Empty() const { return m_ranges.empty(); }
    std::uint64_t MissingBytes() const;
    const std::vector<Range>& Ranges() const { return m_ranges; }

private:
    std::vector<Range> m_ranges;
};

}  // namespace tessel
