/*
 * Parses the aggregate processor line of /proc/stat into busy and total ticks, and turns two such
 * readings into a rounded load percentage.
 */
#include "probe/ProcStat.h"

#include <array>

#include "probe/TextFormat.h"

namespace tessel::probe {

std::optional<CpuTimes> ParseProcStat(std::string_view text) {
    for (const auto line : SplitLines(text)) {
        if (!StartsWith(line, "cpu ")) continue;
        // user nice system idle iowait irq softirq steal [guest guest_nice]
        std::array<std::uint64_t, 8> fields{};
        std::size_t count = 0;
        std::string_view rest = line.substr(4);
        // Up to eight numbers are read, so guest fields after them are ignored, and slots not read
        // stay 0. A field that is not a number, or is negative, rejects the line.
        while (count < fields.size()) {
            rest = TrimView(rest);
            if (rest.empty()) break;
            const auto blank = rest.find(' ');
            const auto value = ParseInteger(rest.substr(0, blank));
            if (!value || *value < 0) return std::nullopt;
            fields[count++] = static_cast<std::uint64_t>(*value);
            if (blank == std::string_view::npos) break;
            rest.remove_prefix(blank);
        }
        // Kernels since 2.6.11 give at least eight fields; fewer means a damaged line.
        if (count < 4) return std::nullopt;
        const auto& [user, nice, system, idle, iowait, irq, softirq, steal] = fields;
        CpuTimes times;
        times.busy = user + nice + system + irq + softirq + steal;
        times.total = times.busy + idle + iowait;
        return times;
    }
    return std::nullopt;
}

std::int32_t CpuUsagePercent(const CpuTimes& before, const CpuTimes& after) {
    if (after.total <= before.total || after.busy < before.busy) return 0;
    const std::uint64_t total = after.total - before.total;
    const std::uint64_t busy = after.busy - before.busy;
    if (busy >= total) return 100;
    // The result rounds to the nearest percent: a Δbusy of 305 over a Δtotal of 1,000 gives
    // (30,500 + 500) ÷ 1,000 = 31.
    return static_cast<std::int32_t>((busy * 100 + total / 2) / total);
}

}  // namespace tessel::probe
