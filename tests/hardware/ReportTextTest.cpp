/*
 * Checks the fixed-width report layout, where ReportRow, ReportHeader and FoldBlankLines count
 * widths in code page 936 bytes.
 */
#include <gtest/gtest.h>

#include "base/TextCodec.h"
#include "hardware/ReportText.h"

namespace tessel {
namespace {

TEST(ReportText, RowsPadLabelsByCp936Bytes) {
    struct Case {
        const char* label;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"软件:", "Tessel 1.0", "  软件:             Tessel 1.0"},  // 5 bytes + 13 blanks
        {"Serial", "X1", "  Serial            X1"},
        {"", "续行", "                    续行"},
        {"一个很长很长的标签名字:", "v", "  一个很长很长的标签名字:v"},  // longer than 18: not cut
    };
    for (const auto& c : cases) EXPECT_EQ(ReportRow(c.label, c.value), c.expected) << c.label;
}

TEST(ReportText, HeadersArePaddedTo98Bytes) {
    const std::string header = ReportHeader("处理器");
    EXPECT_EQ(header.rfind("--------[ 处理器 ]-", 0), 0u);
    EXPECT_EQ(Utf8ToCp936(header).size(), 98u);
    // A label too long for 98 bytes gets no trailing dashes: eight dashes, "[ ", 120 bytes and "
    // ]" make 132.
    EXPECT_EQ(Utf8ToCp936(ReportHeader(std::string(120, 'x'))).size(), 8u + 2 + 120 + 2);
}

TEST(ReportText, BlankLinesAreFolded) {
    const std::vector<std::string> lines = {"a", "", " ", "b", " ", "", "", "c", ""};
    // Each run of blank lines keeps only its first line: "" and " " keep the "", and " ", "", ""
    // keep the " ".
    EXPECT_EQ(FoldBlankLines(lines), (std::vector<std::string>{"a", "", "b", " ", "c", ""}));
}

}  // namespace
}  // namespace tessel
