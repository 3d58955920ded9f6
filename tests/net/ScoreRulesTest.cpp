// The ranking service's rules: reading and validating score reports, judging them, rank texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ScoreReportFixture.h"
#include "webservice/ScoreRules.h"

namespace tessel::webservice {
namespace {

using test::ReportFields;
using test::ReportXml;

// Builds a report from the fixture's default fields with two overrides, enciphers it with the
// fixture key and reads it back; the expected macid, scores and texts below are those defaults.
TEST(ScoreReport, ReadsEveryRankedFieldOfAnEncipheredReport) {
    ReportFields fields;
    fields.type = "1";
    // The spread is written as decimal text and read as tenths of a percent, so "12.5" becomes
    // 125.
    fields.environment->spread = "12.5";
    fields.environment->power = "battery";
    // ReadScoreReport takes the enciphered Base64 body and the key; ParseScoreReport, used further
    // down, takes the plain XML.
    const auto read = ReadScoreReport(test::Encipher(ReportXml(fields)), test::kReportKey);
    // The streamed message is only evaluated when the assertion fails, so the refusal is read from
    // the variant only when it holds one, and its reason shows in the log.
    ASSERT_TRUE(std::holds_alternative<ScoreReport>(read)) << std::get<ReportRefusal>(read).reason;
    const auto& report = std::get<ScoreReport>(read);
    EXPECT_EQ(report.macid, "112394521950");
    EXPECT_EQ(report.type, 1);
    EXPECT_EQ(report.total, 5000);
    EXPECT_EQ(report.processor, 2000);
    EXPECT_EQ(report.graphics, 1000);
    EXPECT_EQ(report.memory, 1200);
    EXPECT_EQ(report.disk, 800);
    EXPECT_EQ(report.videoAdapter, "Intel Iris Xe Graphics");
    EXPECT_EQ(report.memoryText, "16 GB (DDR4 3200)");
    EXPECT_EQ(report.monitor, "BOE 14\"");
    EXPECT_EQ(RankedScore(report), 2000);  // type 1 ranks the processor
    ASSERT_TRUE(report.environment);
    EXPECT_EQ(report.environment->cpuModel, "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(report.environment->cores, 8);
    EXPECT_EQ(report.environment->memoryMb, 16384);
    EXPECT_EQ(report.environment->spreadTenths, 125);
    EXPECT_EQ(report.environment->power, "battery");

    // Without the environment element the report still parses; the environment stays empty rather
    // than the report being refused.
    fields.environment.reset();
    const auto older = ParseScoreReport(ReportXml(fields));
    ASSERT_TRUE(std::holds_alternative<ScoreReport>(older));
    EXPECT_FALSE(std::get<ScoreReport>(older).environment);
}

TEST(ScoreReport, RefusesWhatIsNotAValidReport) {
    const std::string valid = ReportXml(ReportFields{});
    // Builds the XML from default fields after one change, so each case made with it differs from
    // a valid report in a single field.
    const auto with = [](const std::function<void(ReportFields&)>& change) {
        ReportFields fields;
        change(fields);
        return ReportXml(fields);
    };
    // Three nested internal entities: a is 10 characters, b is eight a's (80) and c is eight b's
    // (640); the DOCTYPE goes in front of the valid report's userdata element.
    std::string bomb = R"(<?xml version="1.0"?><!DOCTYPE userdata [<!ENTITY a "aaaaaaaaaa">)"
                       R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]>)" +
                       valid.substr(valid.find("<userdata>"));
    // The reference to c goes just after "<cpu>", which is 5 characters, so it lands inside the
    // leaf's text.
    bomb.replace(bomb.find("<cpu>") + 5, 0, "&c;");
    std::string external = valid;
    // A DOCTYPE declaring a SYSTEM entity that names a local file goes before userdata, and the
    // entity is referenced inside the cpu leaf.
    external.replace(external.find("<userdata>"), 0, "<!DOCTYPE userdata [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>");
    external.replace(external.find("<cpu>") + 5, 0, "&x;");
    struct Case {
        const char* what;
        std::string xml;
    };
    // Each case breaks one rule: the XML's form, the root or element order, a number's range or
    // form, the type, the macid's digits, a leaf's content or length, an environment word or form,
    // or the total size. "too large" appends kMaxReportBytes spaces, so it is past the limit
    // whatever the valid report's length.
    const Case cases[] = {
        {"not XML", "userdata"},
        {"not well-formed", valid.substr(0, valid.size() - 5)},
        {"entity bomb", bomb},
        {"external entity", external},
        {"another root", "<report/>"},
        {"scores missing", "<userdata><basehw/></userdata>"},
        {"environment before scores",
         with([](ReportFields& f) { f.environment.reset(); }).replace(valid.find("<scores>"), 0, "<environment/>")},
        {"negative score", with([](ReportFields& f) { f.total = "-5"; })},
        {"score beyond range", with([](ReportFields& f) { f.processor = "99999999999"; })},
        {"score with a fraction", with([](ReportFields& f) { f.memory = "12.5"; })},
        {"ranked score zero", with([](ReportFields& f) { f.total = "0"; })},
        {"type 4", with([](ReportFields& f) { f.type = "4"; })},
        {"type text", with([](ReportFields& f) { f.type = "total"; })},
        {"macid not decimal", with([](ReportFields& f) { f.macid = "001A2B3C4D5E"; })},
        {"element inside a leaf", std::string(valid).replace(valid.find("<cpu>") + 5, 0, "<b>x</b>")},
        {"power word", with([](ReportFields& f) { f.environment->power = "mains"; })},
        {"spread with two decimals", with([](ReportFields& f) { f.environment->spread = "2.55"; })},
        {"no cores", with([](ReportFields& f) { f.environment->cores = "0"; })},
        {"overlong leaf", with([](ReportFields& f) { f.cpu = std::string(600, 'x'); })},
        {"too large", valid + std::string(kMaxReportBytes, ' ')},
    };
    // Every case must come back as a ReportRefusal; the case name is printed on failure.
    for (const auto& c : cases) {
        const auto read = ParseScoreReport(c.xml);
        EXPECT_TRUE(std::holds_alternative<ReportRefusal>(read)) << c.what;
    }
    // A leaf twice and an unknown leaf.
    std::string twice = valid;
    // Inserts a second cpu leaf before the first, so the element appears twice.
    twice.replace(twice.find("<cpu>"), 0, "<cpu>a</cpu>");
    EXPECT_TRUE(std::holds_alternative<ReportRefusal>(ParseScoreReport(twice)));
    std::string unknown = valid;
    // An unknown leaf in the same place must be refused as well.
    unknown.replace(unknown.find("<cpu>"), 0, "<gpu>a</gpu>");
    EXPECT_TRUE(std::holds_alternative<ReportRefusal>(ParseScoreReport(unknown)));
}

TEST(ScoreReport, RefusesBodiesThatAreNotEncipheredReports) {
    const std::string xml = ReportXml(ReportFields{});
    // An empty body, text outside the Base64 alphabet, a short Base64 body, and a proper report
    // enciphered under a different 32-character key must all be refused.
    const std::string bodies[] = {
        "", "not base64 at all!",
        "q83v+/8=",                                                            // not whole cipher blocks
        Base64Encode(*ReportEncrypt(xml, "another key of 32 characters...")),  // another key
    };
    for (const auto& body : bodies) {
        EXPECT_TRUE(std::holds_alternative<ReportRefusal>(ReadScoreReport(body, test::kReportKey))) << body;
    }
}

TEST(ScoreJudge, FlagsBatterySpreadMissingEnvironmentAndModelOutliers) {
    // Builds a type 3 report with an environment; only the total, the power word and the spread
    // vary between cases.
    const auto report = [](std::int64_t total, const std::string& power, const std::string& spread) {
        ScoreReport r;
        r.type = 3;
        r.total = total;
        r.environment = ScoreEnvironment{};
        r.environment->power = power;
        // The spread is in tenths of a percent, so "100" is exactly 10.0 % and "101" is 10.1 %.
        r.environment->spreadTenths = std::stoi(spread);
        return r;
    };
    // Sorted 9900, 9950, 10000, 10050, 10100: median 10000; deviations 0, 50, 50, 100, 100 give
    // the median deviation 50.
    const std::vector<std::int64_t> model = {10000, 10100, 9900, 10050, 9950};  // median 10000, MAD 50
    // Only four same-model scores; the last case expects no model flag with them, even for a total
    // three times the median.
    const std::vector<std::int64_t> four = {10000, 10100, 9900, 10050};
    struct Case {
        const char* what;
        ScoreReport report;
        std::vector<std::int64_t> sameModel;
        unsigned flags;
    };
    // A report without an environment is expected to get kScoreUnverified whatever its score.
    ScoreReport older = report(10000, "ac", "0");
    older.environment.reset();
    // Only "battery" raises the power flag. Flags combine as bits, and with an empty same-model
    // list the power and spread flags are still given.
    const Case cases[] = {
        {"trusted", report(10000, "ac", "25"), model, 0},
        {"unknown power is trusted", report(10000, "unknown", "0"), model, 0},
        {"on battery", report(10000, "battery", "0"), model, kScoreOnBattery},
        {"spread exactly 10 %", report(10000, "ac", "100"), model, 0},
        {"spread above 10 %", report(10000, "ac", "101"), model, kScoreHighSpread},
        {"battery and spread", report(10000, "battery", "300"), {}, kScoreOnBattery | kScoreHighSpread},
        {"no environment", older, model, kScoreUnverified},
        // The MAD is small, so the 25 % floor decides: 7500..12500 is in.
        {"25 % below the median", report(7500, "ac", "0"), model, 0},
        {"26 % above the median", report(12600, "ac", "0"), model, kScoreFarFromModel},
        {"far, but only four of the model", report(30000, "ac", "0"), four, 0},
    };
    // With deviation 50 the bound is 4 × 1.4826 × 50 ≈ 297, below the floor of 25 % of 10000 =
    // 2500, so 7500 (2500 away) passes and 12600 (2600 away) is flagged.
    for (const auto& c : cases) EXPECT_EQ(JudgeScore(c.report, c.sameModel), c.flags) << c.what;

    // A widely spread model: 4 × 1.4826 × MAD exceeds the floor.
    const std::vector<std::int64_t> wide = {4000, 7000, 10000, 13000, 16000};  // median 10000, MAD 3000
    // Deviations from 10000 are 6000, 3000, 0, 3000, 6000, median 3000; 4 × 1.4826 × 3000 =
    // 17791.2 is above the 2500 floor, so 27000 (17000 away) passes and 28000 (18000 away) is
    // flagged.
    EXPECT_EQ(JudgeScore(report(27000, "ac", "0"), wide), 0u);                 // within 17791
    EXPECT_EQ(JudgeScore(report(28000, "ac", "0"), wide), unsigned{kScoreFarFromModel});
}

TEST(RankText, CountsAndTheEvenPlaceWhenNothingCompares) {
    // The last two fields are the counts above and below; when both are zero they are written as 1
    // and 1, while a single zero is kept.
    EXPECT_EQ(RankText(3, 5000, ScoreCounts{30, 70}), "1,3,5000,0,0,30,70");
    EXPECT_EQ(RankText(1, 42, ScoreCounts{0, 0}), "1,1,42,0,0,1,1");
    EXPECT_EQ(RankText(2, 42, ScoreCounts{0, 9}), "1,2,42,0,0,0,9");
    struct Case {
        ScoreCounts counts;
        int percent;
    };
    // The cases fit below × 100 / (above + below), rounded down and kept within 1..99, with 50
    // when both are zero: 70 of 100 gives 70, 9 of 9 gives 100 held at 99, 0 of 9 gives 0 raised
    // to 1, and 1 of 3 gives 33.
    const Case cases[] = {{{30, 70}, 70}, {{0, 9}, 99}, {{9, 0}, 1}, {{0, 0}, 50}, {{1, 1}, 50}, {{2, 1}, 33}};
    for (const auto& c : cases) EXPECT_EQ(Percentile(c.counts), c.percent) << c.counts.above << "/" << c.counts.below;
}

TEST(RankText, QueryValuesDecipherWithBlanksReadAsPlus) {
    // Find a value whose Base64 holds a "+", as a query sent without percent-encoding carries it.
    for (int value = 1; value < 5000; ++value) {
        const std::string base64 = test::Encipher(std::to_string(value));
        if (base64.find('+') == std::string::npos) continue;
        std::string blanks = base64;
        // Each '+' becomes a blank, as form decoding of a query turns an unencoded '+' into a
        // space; DecipherValue must still read the original value.
        std::ranges::replace(blanks, '+', ' ');
        EXPECT_EQ(DecipherValue(blanks, test::kReportKey), std::to_string(value));
        // One value holding a '+' is enough, so the loop stops at the first.
        return;
    }
    // Reached only when no value from 1 to 4999 enciphers to Base64 holding a '+'.
    FAIL() << "no value enciphers with a \"+\"";
}

}  // namespace
}  // namespace tessel::webservice
