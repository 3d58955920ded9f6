/*
 * Tests that `HistoryCsv` turns columns of history points into spreadsheet bytes. The output
 * starts with a UTF-8 byte order mark, then a header row, and rows end in CRLF. Rows follow the
 * times of all columns merged in ascending order, with empty cells where a column has no point.
 * Values take one decimal place, and fields holding commas, quotes or line breaks are quoted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "history/HistoryCsv.h"

namespace tessel {
namespace {

// Times as plain text, so the test sees which line is which.
std::string TimeText(std::int64_t timeMs) {
    // A time of 2000 ms becomes "t2000", so each row shows which time produced it.
    return "t" + std::to_string(timeMs);
}

HistoryPoint At(std::int64_t timeMs, double average) {
    // Minimum and maximum sit one below and one above the average, and only the average shows in
    // the CSV.
    return {timeMs, average - 1, average, average + 1};
}

TEST(HistoryCsv, SpreadsheetBytes) {
    const std::vector<HistoryCsvColumn> columns = {
        {"CPU温度", {At(2000, 52.46), At(3000, 50)}},
        // Out of order, starting earlier than the first column, and a header to be quoted.
        {"风扇,转速", {At(3000, 1200.04), At(1000, 1199.96), At(4000, -0.04)}},
        {"说\"明\"", {}},
    };
    // The 52.46 reading rounds to 52.5, and -0.04 rounds to 0.0 with no minus sign; the empty
    // column still adds a trailing empty cell to every row.
    const std::string expected =
        "\xEF\xBB\xBF"
        "时间,CPU温度,\"风扇,转速\",\"说\"\"明\"\"\"\r\n"
        "t1000,,1200.0,\r\n"
        "t2000,52.5,,\r\n"
        "t3000,50.0,1200.0,\r\n"
        "t4000,,0.0,\r\n";
    EXPECT_EQ(HistoryCsv(columns, TimeText), expected);
}

TEST(HistoryCsv, FieldsAndValues) {
    struct Case {
        const char* name;
        std::vector<HistoryCsvColumn> columns;
        std::string time;  // what formatTime gives
        std::string expected;
    };
    const Case cases[] = {
        {"no columns", {}, "x", "\xEF\xBB\xBF时间\r\n"},
        {"a column without points", {{"CPU", {}}}, "x", "\xEF\xBB\xBF时间,CPU\r\n"},
        {"a time with a comma", {{"CPU", {At(1, 7)}}}, "1,5", "\xEF\xBB\xBF时间,CPU\r\n\"1,5\",7.0\r\n"},
        {"a header with a line break", {{"a\r\nb", {At(1, 99.95)}}}, "x", "\xEF\xBB\xBF时间,\"a\r\nb\"\r\nx,100.0\r\n"},
        {"a large and a negative value",
         {{"A", {At(1, 123456.78)}}, {"B", {At(1, -3.26)}}},
         "x",
         "\xEF\xBB\xBF时间,A,B\r\nx,123456.8,-3.3\r\n"},
        {"two points of a column at one time: the first",
         {{"A", {At(1, 1), At(1, 2)}}},
         "x",
         "\xEF\xBB\xBF时间,A\r\nx,1.0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `formatTime` ignores its argument and returns the case's text for every row.
        EXPECT_EQ(HistoryCsv(c.columns, [&](std::int64_t) { return c.time; }), c.expected);
    }
}

}  // namespace
}  // namespace tessel
