#pragma once
// Processor load from /proc/stat: the share of busy time between two readings.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::probe {

/// The aggregate "cpu" line of /proc/stat, in clock ticks since boot.
struct CpuTimes {
    /// user + nice + system + irq + softirq + steal (guest time is already inside user).
    std::uint64_t busy = 0;
    /// busy + idle + iowait.
    std::uint64_t total = 0;
};

/// The "cpu" line of /proc/stat; nothing when it is missing or malformed.
std::optional<CpuTimes> ParseProcStat(std::string_view text);

/// 100 × Δbusy ÷ Δtotal, rounded, within 0–100; 0 when no time passed or the counters went back
/// (a processor taken offline).
std::int32_t CpuUsagePercent(const CpuTimes& before, const CpuTimes& after);

}  // namespace tessel::probe
