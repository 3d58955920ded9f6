/*
 * Collects a scan's results batch by batch in read order, so the index in Classes and Latencies is
 * the block number. Counts is kept in step with Classes on every Add, and Reset clears all three
 * together.
 */
#include "diskcheck/CheckScan.h"

namespace tessel {

void CheckScan::Reset() {
    m_classes.clear();
    m_latencies.clear();
    m_counts = {};
}

void CheckScan::Add(const std::vector<BlockResult>& results) {
    for (const BlockResult& result : results) {
        const int responseClass =
            result.responseClass >= 1 && result.responseClass <= kResponseClasses ? result.responseClass : kFailedClass;
        m_classes.push_back(static_cast<std::uint8_t>(responseClass));
        m_latencies.push_back(result.latencyMicroseconds);
        ++m_counts[static_cast<std::size_t>(responseClass - 1)];
    }
}

std::vector<std::uint64_t> CheckScan::SlowBlocks() const {
    std::vector<std::uint64_t> blocks;
    for (std::size_t i = 0; i < m_classes.size(); ++i) {
        // Classes 5, 6 and 7 are the slow ones; the index i is the block number.
        if (m_classes[i] >= 5) blocks.push_back(i);
    }
    return blocks;
}

// Static, so it works from the counts it is given, not from this object's own.
std::optional<DiskReport> CheckScan::ReportOf(const CheckEnd& end, const ClassCounts& counts) {
    if (!end.opened) return std::nullopt;
    return DiskReport{counts, NeedsBackupAdvice(counts)};
}

}  // namespace tessel
