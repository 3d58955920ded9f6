#include "history/HistoryCsv.h"

#include <charconv>
#include <map>
#include <optional>
#include <string_view>

namespace tessel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTimeHeader = "时间";

void AppendField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// One decimal with '.', from the exact value (std::to_chars knows no locale).
void AppendValue(std::string& out, double value) {
    char buffer[64];
    const auto [end, failed] = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, 1);
    if (failed != std::errc()) return;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // A small negative average rounds to zero, which a spreadsheet should not see as "-0.0".
    if (text == "-0.0") text = "0.0";
    out += text;
}

}  // namespace

std::string HistoryCsv(std::span<const HistoryCsvColumn> columns,
                       const std::function<std::string(std::int64_t timeMs)>& formatTime) {
    // Every time of any column, each with the average of every column that has a point there.
    std::map<std::int64_t, std::vector<std::optional<double>>> rows;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        for (const HistoryPoint& point : columns[column].points) {
            auto& cells = rows[point.timeMs];
            cells.resize(columns.size());
            if (!cells[column]) cells[column] = point.average;
        }
    }

    std::string out(kByteOrderMark);
    out += kTimeHeader;
    for (const HistoryCsvColumn& column : columns) {
        out += ',';
        AppendField(out, column.header);
    }
    out += kLineEnd;
    for (const auto& [timeMs, cells] : rows) {
        AppendField(out, formatTime(timeMs));
        for (const auto& cell : cells) {
            out += ',';
            if (cell) AppendValue(out, *cell);
        }
        out += kLineEnd;
    }
    return out;
}

}  // namespace tessel
