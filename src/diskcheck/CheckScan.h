#pragma once
// What a scan has found so far: one class per block in read order, the time of each read, and
// the blocks counted per class. The page adds each batch the worker hands over and draws from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diskcheck/DiskCheckRules.h"
#include "diskcheck/TCheckThread.h"

namespace tessel {

/// The report at a scan's end: the seven counts, sent as p0 … p6, and whether to advise a backup.
struct DiskReport {
    ClassCounts counts{};
    bool backupAdvice = false;
};

class CheckScan {
public:
    void Reset();
    void Add(const std::vector<BlockResult>& results);

    std::uint64_t Blocks() const { return m_classes.size(); }
    const std::vector<std::uint8_t>& Classes() const { return m_classes; }
    const std::vector<std::uint32_t>& Latencies() const { return m_latencies; }
    const ClassCounts& Counts() const { return m_counts; }
    /// Blocks in classes 5 to 7: slow, very slow or unreadable.
    std::vector<std::uint64_t> SlowBlocks() const;

    /// The report of a scan that ended; nothing for a disk that could not be opened.
    static std::optional<DiskReport> ReportOf(const CheckEnd& end, const ClassCounts& counts);

private:
    std::vector<std::uint8_t> m_classes;
    std::vector<std::uint32_t> m_latencies;
    ClassCounts m_counts{};
};

}  // namespace tessel
