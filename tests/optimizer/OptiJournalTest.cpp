/*
 * Exercises OptiJournal, which keeps, per item id, the original values an optimisation overwrites,
 * and turns them into line-based text and back. Record keeps only the first entry list per id,
 * Find returns it or null, and Forget drops it. Parse skips each damaged line on its own but
 * yields an empty journal when the header line is wrong. EncodeOptiValue and DecodeOptiValue turn
 * typed registry values into tagged strings, and OptiJournalFile loads and saves the text at a
 * path.
 */
#include "optimizer/OptiJournal.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tessel {
namespace {

TEST(OptiJournal, RoundTripKeepsAwkwardTextAndAbsence) {
    OptiJournal journal;
    // Tab, CR, LF, a control byte and a percent sign, a missing value (nullopt) and an empty name
    // must all survive the round trip.
    journal.Record("system.5", {{"reg", "HKLM\\SYSTEM\\a\tb", "Max Cached Icons", "sz:50%\r\nx\x01"},
                                {"reg", R"(HKCU\Control Panel\Desktop)", "AutoEndTasks", std::nullopt},
                                {"desktop", "org.gnome.desktop.interface enable-animations", "", "true"}});
    // An item with no entries and a non-ASCII id must still be written and read back.
    journal.Record("文件.8", {});
    const std::string text = journal.Serialize();
    // No raw carriage return may reach the text, so the embedded CR LF has to be escaped rather
    // than written as is.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(std::ranges::count(text, '\n'), 6);  // header, two items, three values
    EXPECT_EQ(OptiJournal::Parse(text), journal);
}

TEST(OptiJournal, FirstRecordIsKept) {
    OptiJournal journal;
    EXPECT_TRUE(journal.Record("ui.1", {{"reg", R"(HKCU\k)", "MinAnimate", "sz:1"}}));
    // A second Record for the same id returns false and leaves the first data, sz:1, in place.
    EXPECT_FALSE(journal.Record("ui.1", {{"reg", R"(HKCU\k)", "MinAnimate", "sz:0"}}));
    EXPECT_EQ(journal.Find("ui.1")->front().data, "sz:1");
    journal.Forget("ui.1");
    EXPECT_EQ(journal.Find("ui.1"), nullptr);
}

TEST(OptiJournal, DamagedLinesCostOnlyThemselves) {
    const std::string text =
        "TesselOptimizerJournal 1\n"
        "value\treg\tHKCU\\x\tn\t+\tsz:orphan\n"  // before any item
        "item\tui.1\n"
        "value\treg\tHKCU\\k\tMinAnimate\t+\tsz:%4\n"  // cut escape
        "value\treg\tHKCU\\k\tMinAnimate\t?\tsz:1\n"   // neither + nor -
        "value\treg\tHKCU\\k\tMinAnimate\t+\tsz:1\n"
        "garbage\n"
        "item\tui.1\n"
        "value\treg\tHKCU\\k\tMinAnimate\t+\tsz:0\n";  // a repeated item never replaces the original
    // Of all the value lines, only the intact one under the first ui.1 header survives; the
    // orphan, the cut escape, the bad marker, the garbage line and the whole second ui.1 block are
    // dropped.
    const OptiJournal journal = OptiJournal::Parse(text);
    ASSERT_NE(journal.Find("ui.1"), nullptr);
    EXPECT_EQ(*journal.Find("ui.1"), (std::vector<OptiJournalEntry>{{"reg", R"(HKCU\k)", "MinAnimate", "sz:1"}}));
    // A wrong first line empties the result even though the following item line is well formed.
    EXPECT_TRUE(OptiJournal::Parse("something else\nitem\tui.1\n").Empty());
}

TEST(OptiJournal, ValueEncodingRoundTrips) {
    OptiValue binary;
    binary.type = platform::RegType::Binary;
    binary.bytes = {0x00, 0xAB, 0xFF};
    OptiValue multi;
    multi.type = platform::RegType::MultiString;
    multi.strings = {"a", "b c"};
    OptiValue expand = OptiValue::String("%SystemRoot%");
    expand.type = platform::RegType::ExpandString;
    for (const OptiValue& value : {OptiValue::String(""), OptiValue::String("2000"), OptiValue::Dword(0),
                                   OptiValue::Dword(0xFFFFFFFF), binary, multi, expand}) {
        // Covers an empty string, both Dword extremes, binary bytes, a multi-string with a space
        // and an expandable string; the encoding is printed on failure.
        EXPECT_EQ(DecodeOptiValue(EncodeOptiValue(value)), value) << EncodeOptiValue(value);
    }
    using namespace std::literals;
    // Rejected are empty text, dw: without digits, a negative number, one past 32 bits, three hex
    // digits, non-hex bytes, an embedded NUL in multi: and an unknown tag.
    for (std::string_view bad :
         {""sv, "dw:"sv, "dw:-1"sv, "dw:4294967296"sv, "bin:ABC"sv, "bin:zz"sv, "multi:a\0"sv, "xx:1"sv}) {
        EXPECT_FALSE(DecodeOptiValue(bad)) << bad;
    }
}

TEST(OptiJournal, FileSavesAndLoads) {
    test::TempDir dir;
    // The registry subfolder does not exist yet, and Load still succeeds with an empty journal, so
    // a missing file means nothing has been recorded.
    const OptiJournalFile file(dir.Path() / "registry" / std::string(kOptiJournalFileName));
    ASSERT_TRUE(file.Load());
    EXPECT_TRUE(file.Load()->Empty());
    OptiJournal journal;
    journal.Record("network.1", {{"sysctl", "net/ipv4/ip_default_ttl", "", "128"}});
    ASSERT_TRUE(file.Save(journal));
    EXPECT_EQ(file.Load(), journal);
}

}  // namespace
}  // namespace tessel
