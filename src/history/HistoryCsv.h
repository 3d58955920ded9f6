#pragma once
// The history export: a chart's series as a CSV file that spreadsheet programs open as they are.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

namespace tessel {

/// One series of the export: its column header and its points.
struct HistoryCsvColumn {
    std::string header;
    std::vector<HistoryPoint> points;
};

/// The columns as CSV for spreadsheet programs: UTF-8 with a byte-order mark, CRLF line ends,
/// "时间" then each column's header; one line per time present in any column, in time order,
/// the time as `formatTime` gives it, each cell the point's average with one decimal ("52.5"),
/// empty where a column has no point at that time; fields with a comma, quote or line break quoted.
/// The decimal point is '.' whatever the locale. Of two points of a column at one time, the first
/// counts.
std::string HistoryCsv(std::span<const HistoryCsvColumn> columns,
                       const std::function<std::string(std::int64_t timeMs)>& formatTime);

}  // namespace tessel
