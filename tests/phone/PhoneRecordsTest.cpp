/*
 * Checks the parsers and formatters that turn adb output, shell answers and the phone's JSON-like
 * records into values, and the item rows, totals and overview built from them. Each test feeds
 * literal text and compares the result, printing the input with a failure so the broken case is
 * named. The round-trip cases check that formatting a record and parsing the text back gives an
 * equal record.
 */
#include <gtest/gtest.h>

#include "phone/AdbOutput.h"
#include "phone/PhoneBenchItems.h"
#include "phone/PhoneProtocol.h"

namespace tessel {
namespace {

// Only lines after the header count, and the header is matched ignoring case, trailing blanks and
// CR. A line counts only when its state field is exactly "device", whether a tab or a space
// separates it from the serial. A serial that contains a state word changes nothing.
TEST(AdbOutput, ReadyDevicesOnly) {
    struct Case {
        const char* output;
        std::vector<std::string> serials;
    };
    const Case cases[] = {
        {"List of devices attached\nR58M123ABC\tdevice\n\n", {"R58M123ABC"}},
        {"* daemon started successfully\r\nlist of devices ATTACHED \r\nemulator-5554\tdevice\r\n", {"emulator-5554"}},
        {"List of devices attached\nR58M123ABC\tunauthorized\n", {}},
        {"List of devices attached\nR58M123ABC\toffline\n", {}},
        // The serial trap: a phone whose serial holds the word is still unauthorized.
        {"List of devices attached\nmydevice01\tunauthorized\n", {}},
        {"List of devices attached\ndevices\tno permissions (user in plugdev group)\n", {}},
        // Lines before the header are no devices.
        {"R58M123ABC\tdevice\nList of devices attached\n", {}},
        {"", {}},
        {"List of devices attached\na\tdevice\nb\toffline\nc device product:x model:y\n", {"a", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdbReadyDevices(c.output), c.serials) << c.output;
        // AdbListsPhone must agree with AdbReadyDevices: it is true only when at least one ready
        // serial was found.
        EXPECT_EQ(AdbListsPhone(c.output), !c.serials.empty()) << c.output;
    }
}

TEST(AdbOutput, ShellAnswers) {
    // Line endings are trimmed from shell answers, and a blank answer or an error message gives no
    // value.
    EXPECT_EQ(AdbAbi("arm64-v8a\r\n"), "arm64-v8a");
    EXPECT_EQ(AdbAbi("x86_64\n"), "x86_64");
    EXPECT_EQ(AdbAbi("\n"), std::nullopt);
    EXPECT_EQ(AdbAbi("/system/bin/sh: getprop: not found\n"), std::nullopt);

    const std::string hash(64, 'a');
    // AdbSha256 takes the first field only when it is exactly 64 hex digits, and returns it in
    // lower case; the 63 'a' plus 'g' case fails on the one non-hex digit.
    EXPECT_EQ(AdbSha256(hash + "  /data/local/tmp/TesselPhoneBench\n"), hash);
    EXPECT_EQ(AdbSha256("ABCDEF" + std::string(58, '0') + "  x\n"), "abcdef" + std::string(58, '0'));
    EXPECT_EQ(AdbSha256("sha256sum: /data/local/tmp/TesselPhoneBench: No such file or directory\n"), std::nullopt);
    EXPECT_EQ(AdbSha256(std::string(63, 'a') + "g  x\n"), std::nullopt);

    EXPECT_EQ(WmSize("Physical size: 1080x2340\n"), (std::pair{1080, 2340}));
    // When an Override line follows the Physical line, the override (720x1560) wins over
    // 1080x2340; a zero dimension or a negative density gives no value.
    EXPECT_EQ(WmSize("Physical size: 1080x2340\nOverride size: 720x1560\n"), (std::pair{720, 1560}));
    EXPECT_EQ(WmSize("Physical size: 0x2340\n"), std::nullopt);
    EXPECT_EQ(WmSize("/system/bin/sh: wm: not found\n"), std::nullopt);
    EXPECT_EQ(WmDensity("Physical density: 420\n"), 420);
    EXPECT_EQ(WmDensity("Physical density: -1\n"), std::nullopt);
}

TEST(PhoneProtocol, FlatObjects) {
    // Escapes, including a surrogate pair, are decoded to UTF-8 and whole numbers are kept as
    // 64-bit integers. A fractional value is dropped from the map without failing the whole parse.
    const auto members = ParseFlatJsonObject(R"( {"a":"x\"y\u4e2d\ud83d\ude00","n":-5,"f":1.5,"b":true,"z":null} )");
    ASSERT_TRUE(members);
    EXPECT_EQ(std::get<std::string>(members->at("a")), "x\"y中😀");
    EXPECT_EQ(std::get<std::int64_t>(members->at("n")), -5);
    EXPECT_EQ(members->count("f"), 0u);  // no whole number
    // Every case here makes the whole parse fail: nesting, a trailing comma, text after the
    // object, a number past 64 bits, an unknown escape or a raw control byte.
    const char* refused[] = {
        "",
        "{",
        R"({"a":1,})",
        R"({"a":[1]})",
        R"({"a":{"b":1}})",
        R"({"a":1} trailing)",
        R"({"a":"unterminated})",
        R"({"a":99999999999999999999})",  // beyond 64 bits
        R"({"a":"\q"})",
        "{\"a\":\"ctl\x01\"}",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseFlatJsonObject(text)) << text;
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
}

TEST(PhoneProtocol, AnswersAndVersions) {
    struct Case {
        const char* answer;
        std::optional<std::int64_t> version;
    };
    const Case cases[] = {{"25\r\n", 25},       {"24", 24},         {"0", std::nullopt},
                          {"-3", std::nullopt}, {"", std::nullopt}, {"25 beta", std::nullopt},
                          {"OK", std::nullopt}};
    // Only a positive integer, after its line ending is trimmed, is a version; zero, a negative,
    // extra words or "OK" give none.
    for (const Case& c : cases) EXPECT_EQ(ParsePhoneVersion(c.answer), c.version) << c.answer;
    EXPECT_EQ(TrimAnswerLine("IDLE\r\n"), "IDLE");
    EXPECT_EQ(TrimAnswerLine("IDLE\r"), "IDLE");
    EXPECT_EQ(TrimAnswerLine("IDLE\n"), "IDLE");
    // Exactly one line ending (CRLF, CR or LF) is removed, so a doubled newline keeps one.
    EXPECT_EQ(TrimAnswerLine("IDLE\n\n"), "IDLE\n");
}

TEST(PhoneProtocol, RecordsRoundTrip) {
    PhoneInformation information{"Pixel \"7\"", "8 × Cortex-A76", "7.6 GB", "1080x2400 420dpi", "87%", "Android 14"};
    // Quotes and non-ASCII text in the fields must survive the round trip.
    EXPECT_EQ(ParsePhoneInformation(FormatPhoneInformation(information)), information);
    // The screen size comes from the leading WxH of the screen field, so "420dpi" is ignored; an
    // empty record gives no size.
    EXPECT_EQ(PhoneScreenSize(information), (std::pair{1080, 2400}));
    EXPECT_EQ(PhoneScreenSize(PhoneInformation{}), std::nullopt);

    PhoneScores scores;
    scores.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    scores.id = 8;
    EXPECT_EQ(ParsePhoneScores(FormatPhoneScores(scores)), scores);
    scores.id = -1;  // a finished run names no test
    EXPECT_EQ(ParsePhoneScores(FormatPhoneScores(scores)), scores);
    // With id -1 the "id" key is left out of the text entirely, yet the parse still gives back id
    // -1.
    EXPECT_EQ(FormatPhoneScores(scores).find("\"id\""), std::string::npos);
    // A score given as text refuses the record rather than counting as 0.
    EXPECT_FALSE(ParsePhoneScores(R"({"int":"100"})"));
}

// Each case applies one record to fresh rows and reads one row's text. A 2d score of 8 reads as
// unrated while 11 reads as its number, and a negative score reads as unrated.
TEST(PhoneBenchItems, ProgressRows) {
    struct Case {
        const char* record;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {R"({"int":100,"2d":8,"id":4})", "2d", "未评测"},
        {R"({"int":100,"2d":11,"id":4})", "2d", "11"},
        {R"({"int":100,"2d":11,"id":4})", "3d", "评测中…"},
        {R"({"int":0,"id":0})", "int", "评测中…"},
        {R"({"int":120,"id":0})", "int", "120"},
        {R"({"screen":40,"db":0,"id":7})", "screen", "未评测"},
        {R"({"screen":40,"db":20,"id":7})", "screen", "40"},
        {R"({"screen":40,"db":20,"id":7})", "db", "评测中…"},
        {R"({"mem":-5,"id":9})", "mem", "未评测"},
    };
    for (const Case& c : cases) {
        PhoneBenchItems items;
        ASSERT_TRUE(items.ApplyProgress(c.record)) << c.record;
        const auto& rows = items.Items();
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const PhoneItem& item) { return item.key == c.key; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(PhoneItemScoreText(*row), c.text) << c.record << " " << c.key;
    }
}

// A refused record, whether it is not JSON or gives a score as text, must leave the earlier scores
// and states as they were. The float score stays 200 and item 2 stays running after both refusals.
TEST(PhoneBenchItems, BadRecordChangesNothing) {
    PhoneBenchItems items;
    ASSERT_TRUE(items.ApplyProgress(R"({"int":100,"float":200,"id":2})"));
    EXPECT_FALSE(items.ApplyProgress("not json"));
    EXPECT_FALSE(items.ApplyProgress(R"({"int":100,"float":"x"})"));
    EXPECT_EQ(items.Items()[1].score, 200);
    EXPECT_EQ(items.Items()[2].state, PhoneItemState::Running);
    items.Reset();
    // Reset returns every row to the unrated text.
    for (const PhoneItem& item : items.Items()) EXPECT_EQ(PhoneItemScoreText(item), "未评测");
}

TEST(PhoneBenchItems, Totals) {
    struct Case {
        const char* record;
        std::int64_t total;
    };
    // Negative items add nothing: int -100 plus float 50 gives 50. A 2d or 3d score of 10 adds
    // nothing while 11 adds 11. Each item is capped at kMaxPhoneItemScore before summing.
    const Case cases[] = {
        {R"({"int":100,"float":200,"mem":50,"2d":5,"3d":30,"rom":10,"sd":0,"db":20,"screen":40})", 450},
        {R"({"2d":10,"3d":10})", 0},
        {R"({"2d":11})", 11},
        {R"({"int":-100,"float":50})", 50},
        // Huge values are held at the largest item score, so the sum cannot overflow.
        {R"({"int":9223372036854775807,"float":9223372036854775807,"mem":9223372036854775807,"2d":9223372036854775807,
            "3d":9223372036854775807,"sd":9223372036854775807,"rom":9223372036854775807,"db":9223372036854775807,
            "screen":9223372036854775807})",
         9 * kMaxPhoneItemScore},
    };
    for (const Case& c : cases) {
        const auto scores = ParsePhoneScores(c.record);
        ASSERT_TRUE(scores) << c.record;
        EXPECT_EQ(PhoneTotal(*scores), c.total) << c.record;
    }
    // The digits come most significant first, and a total of zero gives no digits at all.
    EXPECT_EQ(PhoneTotalDigits(450), (std::vector<int>{4, 5, 0}));
    EXPECT_TRUE(PhoneTotalDigits(0).empty());
}

TEST(PhoneBenchItems, Overview) {
    // Without information there are six placeholder rows. With information, only the fields that
    // are set give rows, in a fixed order: model then system.
    const auto empty = PhoneOverview(nullptr);
    ASSERT_EQ(empty.size(), 6u);
    for (const auto& row : empty) EXPECT_EQ(row.value, "未获取");
    PhoneInformation information;
    information.model = "Pixel 7";
    information.os = "Android 14";
    const auto rows = PhoneOverview(&information);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "型号");
    EXPECT_EQ(rows[1].label, "系统");
    EXPECT_EQ(rows[1].value, "Android 14");
}

}  // namespace
}  // namespace tessel
