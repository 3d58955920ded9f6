/*
 * Keeps a download's missing byte ranges sorted and disjoint: Reset seeds one range, Subtract
 * trims, splits or erases the ranges a write overlaps, and MissingBytes sums what is left.
 */
#include "net/MissingRanges.h"

#include <algorithm>

namespace tessel {

void MissingRanges::Reset(std::uint64_t size) {
    m_ranges.clear();
    if (size > 0) m_ranges.emplace_back(0, size);
}

std::uint64_t MissingRanges::Subtract(std::uint64_t from, std::uint64_t to) {
    if (from >= to) return 0;
    // The first range that ends after `from` is the first one the write can touch.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), from,
                               [](std::uint64_t position, const Range& range) { return position < range.second; });
    std::uint64_t covered = 0;
    // Example: ranges [0,10) and [20,100), Subtract(5,30): the first shrinks to [0,5), the second
    // starts at 30, and 15 is returned.
    while (it != m_ranges.end() && it->first < to) {
        const std::uint64_t cutFrom = std::max(it->first, from);
        const std::uint64_t cutTo = std::min(it->second, to);
        covered += cutTo - cutFrom;
        if (cutFrom > it->first && cutTo < it->second) {
            // The write lies inside this range: it splits in two.
            const Range tail{cutTo, it->second};
            it->second = cutFrom;
            // insert may invalidate it, which is why the loop stops right after.
            m_ranges.insert(it + 1, tail);
            break;
        }
        if (cutFrom > it->first) {
            it->second = cutFrom;
            ++it;
        } else if (cutTo < it->second) {
            it->first = cutTo;
            ++it;
        } else {
            it = m_ranges.erase(it);
        }
    }
    return covered;
}

std::uint64_t MissingRanges::MissingBytes() const {
    std::uint64_t total = 0;
    for (const auto& [from, to] : m_ranges) total += to - from;
    return total;
}

}  // namespace tessel
