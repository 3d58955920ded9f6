/*
 * Tests the text helpers behind the driver-failure forms: the contact report string, the need for
 * at least one contact, the saved solution's file name, cutting text to a pixel width, and when
 * the advice box needs a scroll bar. Each test runs a table of inputs through one function and
 * compares the result.
 */
#include <gtest/gtest.h>

#include "drivers/DriverFailureForms.h"

namespace tessel::drivers {
namespace {

TEST(DriverFailureForms, ReportContentAppendsTheTrimmedEncodedContacts) {
    struct Case {
        const char* qq;
        const char* msn;
        const char* fetion;
        const char* content;
    };
    const Case cases[] = {
        {"12345", "", "", "stat=1|12345||"},
        {"  12345\t", " a@b.com ", "\r\n", "stat=1|12345|a%40b%2Ecom|"},
        // A "|" or "&" typed by the user must not split the report's fields.
        {"1|2", "x&y=z", "", "stat=1|1%7C2|x%26y%3Dz|"},
        {"", "", "王 小", "stat=1|||%E7%8E%8B+%E5%B0%8F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureReportContent("stat=1", c.qq, c.msn, c.fetion), c.content) << c.qq << "/" << c.msn;
    }
}

// A contact made only of spaces, tabs or line breaks counts as missing.
TEST(DriverFailureForms, AContactIsNeeded) {
    struct Case {
        const char* qq;
        const char* msn;
        const char* fetion;
        bool has;
    };
    const Case cases[] = {
        {"", "", "", false},   {" ", "\t", "\r\n ", false}, {"1", "", "", true},
        {"", " m ", "", true}, {"", "", "139", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasContact(c.qq, c.msn, c.fetion), c.has) << "[" << c.qq << "][" << c.msn << "][" << c.fetion << "]";
    }
}

// Path separators, other forbidden characters and control bytes are removed and the rest is
// trimmed; an empty result falls back to a default title. The suffix is then appended.
TEST(DriverFailureForms, SolutionFileNameDropsWhatNoFileNameMayHold) {
    struct Case {
        const char* title;
        const char* name;
    };
    const Case cases[] = {
        {"Realtek RTL8822BE 无线网卡", "Realtek RTL8822BE 无线网卡的解决方案.txt"},
        {"A\\B/C:D*E?F\"G<H>I|J", "ABCDEFGHIJ的解决方案.txt"},
        {"Tab\there\x01\x1F\x7F", "Tabhere的解决方案.txt"},
        // A title of a folder path cannot lead the file out of the chosen folder.
        {"../../etc/passwd", "....etcpasswd的解决方案.txt"},
        {"  声卡  ", "声卡的解决方案.txt"},
        {"", "设备的解决方案.txt"},
        {"<>:|?*", "设备的解决方案.txt"},
        {" \\ / ", "设备的解决方案.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SolutionFileName(c.title), c.name) << c.title;
}

// Every byte 10 pixels wide: a UTF-8 Chinese character (3 bytes) is 30.
int ByteWidth(std::string_view text) {
    return static_cast<int>(text.size()) * 10;
}

// The dots cost 30 at 10 per byte. "abcdefg" at 60 keeps three letters, since 30 + 30 = 60. At
// 100, "声卡声卡" keeps two characters (60 + 30); a third would need 120.
TEST(DriverFailureForms, CutToWidthKeepsWholeCharactersAndEndsWithDots) {
    struct Case {
        const char* text;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdef", 60, "abcdef"},   // fits exactly
        {"abcdefg", 60, "abc..."},  // 3 letters and the dots
        {"abcdefg", 65, "abc..."},
        {"abcdefg", 70, "abcdefg"},
        {"声卡声卡", 100, "声卡..."},  // 60 + 30 > 100 would split the third character
        {"声卡声卡", 80, "声..."},
        {"声卡", 30, "..."},  // not even one character with the dots
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutToWidth(c.text, c.width, ByteWidth), c.shown) << c.text << " " << c.width;
}

// The advice box scrolls from 10 lines in most fonts and from 14 in SimSun, whichever way that
// font's name is written.
TEST(DriverFailureForms, AdviceScrollBarFromTenLinesOrFourteenInSimSun) {
    struct Case {
        const char* font;
        int lines;
        bool scroll;
    };
    const Case cases[] = {
        {"微软雅黑", 9, false}, {"微软雅黑", 10, true}, {"宋体", 13, false},
        {"宋体", 14, true},     {"宋体", 0, false},     {"SimSun", 10, true},
    };
    for (const auto& c : cases) EXPECT_EQ(AdviceNeedsScrollBar(c.lines, c.font), c.scroll) << c.lines << c.font;
}

}  // namespace
}  // namespace tessel::drivers
