/*
 * Tests the pure scoring functions: half-to-even rounding, the four sub-scores made from raw
 * measurements, graphics outcome messages, totals, what counts as measured, percentiles from the
 * table or from rank counts, medals, badges, sub-test names and digit splitting. Each test is
 * table-driven. It builds a Case array, then loops over it and streams the inputs into the failure
 * message so a failing row can be identified.
 */
#include "benchmark/BenchmarkScores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessel {
namespace {

// kNaN and kInfinity feed the DiskScore and GraphicsScore rows that check measurements which are
// not numbers or are infinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An exact half goes to the even neighbour: 0.5 becomes 0 and 2.5 becomes 2, while 2.4999 and
// 2.5001 show that only an exact half is affected. Negatives mirror this, so −2.5 becomes −2.
TEST(BenchmarkScores, RoundingHalvesGoToEven) {
    struct Case {
        double value;
        double rounded;
    };
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {2.4999, 2}, {2.5001, 3}, {-2.5, -2}, {-3.5, -4}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(BenchmarkScores, DiskScore) {
    struct Case {
        double read;
        double write;
        std::optional<std::int32_t> score;
    };
    // The rows fit mean of the usable speeds × 30. For example, 400 and 600 average 500, and 500 ×
    // 30 = 15000. A speed that is zero, negative, NaN or infinite drops out, and the other speed
    // stands alone: 0 and 50 give 50 × 30 = 1500. A speed of 1.5 rounds to 2, giving 60, but 0.5
    // rounds to 0 and gives nullopt. Results above the cap, such as 21000 or the 1e300 row, come
    // back as 1000.
    const Case cases[] = {
        {400, 600, 15000},     {700, 700, 1000},                              // 21000 is above the cap
        {666, 667, 19980},                                                    // the mean 666.5 rounds to even
        {667, 668, 1000},                                                     // 667.5 rounds to 668: 20040
        {0, 50, 1500},         {50, 0, 1500},        {0.5, 0, std::nullopt},  // rounds to no throughput
        {1.5, 0, 60},          {0, 0, std::nullopt}, {kNaN, 50, 1500},  // a read that is not a number is no result
        {50, kInfinity, 1500}, {-40, 50, 1500},      {kNaN, kNaN, std::nullopt}, {1e300, 1e300, 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(DiskScore(c.read, c.write), c.score) << c.read << " " << c.write;
}

TEST(BenchmarkScores, GraphicsScore) {
    struct Case {
        std::optional<int> run;
        double fps;
        bool measured;
        std::int32_t score;
        const char* message;
    };
    // Measured scores follow Round(fps × 500) + 300, so 2.5 fps gives 1250 + 300 = 1550, and 1e12
    // is held at kMaxSubScore. A run value other than 0, or no run value, means not measured. A
    // negative fps maps through the same formula to a code. −0.602 to −0.608 give −1 to −4, and
    // each has its own message. −0.7 gives −50 and −1.11 gives −255; both share the invalid-result
    // message with NaN and −infinity. −0.5 gives 50, which counts as measured.
    const Case cases[] = {
        {0, 0.0, true, 300, ""},
        {0, 2.5, true, 1550, ""},
        {0, 0.001, true, 300, ""},  // Round(0.5) is 0
        {0, 0.003, true, 302, ""},  // Round(1.5) is 2
        {0, 1e12, true, kMaxSubScore, ""},
        {1, 60.0, false, 0, "错误：由于系统原因显卡性能测试失败。"},
        {std::nullopt, 60.0, false, 0, "错误：由于系统原因显卡性能测试失败。"},
        {0, kNaN, false, 0, "提示：显卡性能测试结果异常，得分无效。"},
        {0, -kInfinity, false, 0, "提示：显卡性能测试结果异常，得分无效。"},
        {0, -0.602, false, 0,
         "错误：未检测到DirectX 9.0或您的显卡不支持!\r建议：请检查显卡驱动是否正常安装，显卡硬件加速是否开启。"},
        {0, -0.604, false, 0, "提示：您取消了显卡性能测试，无法获得正确的测试结果。"},
        {0, -0.606, false, 0, "错误：由于系统原因显卡性能测试失败。"},
        {0, -0.608, false, 0, "提示：您按下了Ctrl+Alt+Del，无法获得正确的测试结果。"},
        {0, -1.11, false, 0, "提示：显卡性能测试结果异常，得分无效。"},  // −255
        {0, -0.7, false, 0, "提示：显卡性能测试结果异常，得分无效。"},   // −50: no message of its own
        {0, -0.5, true, 50, ""},
    };
    for (const Case& c : cases) {
        const GraphicsOutcome outcome = GraphicsScore(c.run, c.fps);
        EXPECT_EQ(outcome.measured, c.measured) << c.fps;
        // The score is compared only for measured outcomes; unmeasured ones are checked on their
        // message alone.
        if (c.measured) {
            EXPECT_EQ(outcome.score, c.score) << c.fps;
        }
        EXPECT_EQ(outcome.message, c.message) << c.fps;
    }
}

TEST(BenchmarkScores, ProcessorMemoryAndTotal) {
    // ProcessorScore adds its two parts (6000 + 4000 = 10000), leaves out a negative part, and
    // caps at kMaxSubScore instead of overflowing int64.
    EXPECT_EQ(ProcessorScore(6000, 4000), 10000);
    EXPECT_EQ(ProcessorScore(6000, -5), 6000);
    EXPECT_EQ(ProcessorScore(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()),
              kMaxSubScore);
    // MemoryScore is Round(value × 1.2) × 3, so 3000 gives 3600 × 3 = 10800; a negative input
    // gives 0.
    EXPECT_EQ(MemoryScore(50), 180);  // Round(60) × 3
    EXPECT_EQ(MemoryScore(2), 6);     // Round(2.4) × 3
    EXPECT_EQ(MemoryScore(5), 18);    // Round(6) × 3
    EXPECT_EQ(MemoryScore(3000), 10800);
    EXPECT_EQ(MemoryScore(-7), 0);
    EXPECT_EQ(MemoryScore(std::numeric_limits<std::int64_t>::max()), kMaxSubScore);

    // The fields are, in order, total, processor, graphics, memory and disk. TotalScore sums the
    // four parts and ignores the stored total: 10000 + 1550 + 10800 + 15000 = 37350. A graphics
    // score of −1 is left out, giving 35800. Four capped parts add up without overflow.
    BenchmarkScores scores{0, 10000, 1550, 10800, 15000};
    EXPECT_EQ(TotalScore(scores), 37350);
    scores.graphics = -1;
    EXPECT_EQ(TotalScore(scores), 35800);
    const BenchmarkScores largest{0, kMaxSubScore, kMaxSubScore, kMaxSubScore, kMaxSubScore};
    EXPECT_EQ(TotalScore(largest), 4 * kMaxSubScore);
}

// Graphics counts as measured at 0 but not at −1. Processor, memory, disk and the total each need
// a nonzero value.
TEST(BenchmarkScores, WhatCountsAsMeasured) {
    BenchmarkScores scores{1, 1, 0, 1, 1};
    EXPECT_TRUE(AllMeasured(scores)) << "a graphics score of 0 is measured";
    scores.graphics = -1;
    EXPECT_FALSE(AllMeasured(scores));
    for (ScoreKind kind : {ScoreKind::Processor, ScoreKind::Memory, ScoreKind::Disk}) {
        BenchmarkScores missing{1, 1, 0, 1, 1};
        if (kind == ScoreKind::Processor) missing.processor = 0;
        if (kind == ScoreKind::Memory) missing.memory = 0;
        if (kind == ScoreKind::Disk) missing.disk = 0;
        EXPECT_FALSE(IsMeasured(missing, kind));
        EXPECT_FALSE(AllMeasured(missing));
    }
    EXPECT_FALSE(AllMeasured(BenchmarkScores{0, 1, 1, 1, 1})) << "the total counts too";
}

TEST(BenchmarkScores, PercentileTableEdges) {
    // The table strictly increases from 3483 to 130119, and the boundary totals sit at twice its
    // entries. For example, 6966 = 2 × 3483 is the last total that reads 1, and 260238 = 2 ×
    // 130119 reads 99. Negative and huge totals clamp to 1 and 99.
    EXPECT_EQ(kPercentileTable.front(), 3483);
    EXPECT_EQ(kPercentileTable.back(), 130119);
    for (std::size_t i = 1; i < kPercentileTable.size(); ++i) EXPECT_LT(kPercentileTable[i - 1], kPercentileTable[i]);
    struct Case {
        std::int64_t total;
        int percentile;
    };
    const Case cases[] = {
        {-5, 1},     {0, 1},       {6966, 1},    {6967, 2},    {9438, 2},    {9439, 3},
        {37350, 67}, {222570, 98}, {222571, 99}, {260238, 99}, {260239, 99}, {999999999, 99},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentileOfScore(c.total), c.percentile) << c.total;
}

TEST(BenchmarkScores, PercentileFromRankData) {
    struct Case {
        // Here RankFigures is {flag, service score, above count, beaten count}, and only rank type
        // 3 with the flag set uses them. With counts, the percentile is beaten / (above + beaten)
        // × 100 in integers, so 29 of 100 is exactly 29, clamped to 1..99. Without counts, the
        // service's score is looked up in the table; in every other case the local total is. Two
        // int64 max counts give 50 without overflow.
        RankFigures rank;
        std::int64_t total;
        int rankType;
        int percentile;
    };
    const Case cases[] = {
        {{1, 0, 30, 70}, 6000, 3, 70},    // the counts decide, whatever the total
        {{1, 9439, 0, 0}, 6000, 3, 3},    // no counts: the service's score in the table
        {{0, 9439, 30, 70}, 6000, 3, 1},  // no service flag: the total in the table
        {{1, 0, 30, 70}, 6000, 5, 1},     // another rank type: the total
        {{1, 0, 0, 500}, 6000, 3, 99},    // everyone beaten is still 99
        {{1, 0, 500, 0}, 6000, 3, 1},     // nobody beaten is still 1
        {{1, 0, 71, 29}, 6000, 3, 29},    // exact: no floating-point 28.999…
        {{1, 0, -30, 70}, 6000, 3, 99},   // a negative count is no count
        {{1, 0, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()}, 0, 3, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Percentile(c.rankType, c.rank, c.total), c.percentile)
            << c.rank.aboveCount << "/" << c.rank.beatenCount << " type " << c.rankType;
    }
}

TEST(BenchmarkScores, Medal) {
    struct Case {
        int percentile;
        std::int32_t graphics;
        Medal medal;
    };
    // MedalFor gives Copper up to 20 and Silver from 21 to 80. Above 80 it gives Gold only with a
    // graphics score of 700 or more, otherwise Silver.
    const Case cases[] = {
        {1, 5000, Medal::Copper}, {20, 5000, Medal::Copper}, {21, 0, Medal::Silver}, {80, 5000, Medal::Silver},
        {81, 699, Medal::Silver}, {85, 650, Medal::Silver},  {85, 700, Medal::Gold}, {99, 700, Medal::Gold},
    };
    for (const Case& c : cases) EXPECT_EQ(MedalFor(c.percentile, c.graphics), c.medal) << c.percentile;
    EXPECT_EQ(TextsOf(Medal::Gold).image, "pc_gold");
    EXPECT_EQ(MedalLine(Medal::Silver), "授予这台电脑 白银 奖牌。");
    EXPECT_EQ(TextsOf(Medal::Copper).sentence, "这台电脑可以流畅地上网聊天、办公炒股和玩小游戏。击败了全国 ");
    EXPECT_EQ(FormatPercent(63), "63%");
}

TEST(BenchmarkScores, Badges) {
    struct Case {
        ScoreKind kind;
        std::optional<std::int32_t> score;
        Badge badge;
    };
    // Each kind has its own threshold: processor 600, graphics 10, memory 90, disk 40. Below it
    // the badge is yellow, at or above it green, and with no score it shows the blue in-progress
    // badge.
    const Case cases[] = {
        {ScoreKind::Processor, 599, {"599分", "scorebg_yellow"}},
        {ScoreKind::Processor, 600, {"600分", "scorebg_green"}},
        {ScoreKind::Graphics, 9, {"9分", "scorebg_yellow"}},
        {ScoreKind::Graphics, 10, {"10分", "scorebg_green"}},
        {ScoreKind::Memory, 89, {"89分", "scorebg_yellow"}},
        {ScoreKind::Memory, 90, {"90分", "scorebg_green"}},
        {ScoreKind::Disk, 39, {"39分", "scorebg_yellow"}},
        {ScoreKind::Disk, 40, {"40分", "scorebg_green"}},
        {ScoreKind::Disk, std::nullopt, {"测试中", "scorebg_blue"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BadgeFor(c.kind, c.score), c.badge) << c.badge.text;
}

TEST(BenchmarkScores, SubTestsAndDigits) {
    // Indices 0 to 9 name processor sub-tests, while 10 and −1 have no text. DigitsOf lists
    // decimal digits with the most significant first, and 0 gives no digits at all.
    EXPECT_EQ(SubTestDescription(0), "正在评估处理器(CPU)，进行整形数字排序");
    EXPECT_EQ(SubTestDescription(9), "正在评估处理器(CPU)，进行浮点多项式计算");
    EXPECT_EQ(SubTestName(5), "IDEA解密运算");
    EXPECT_EQ(SubTestDescription(10), "") << "memory sub-tests have no name";
    EXPECT_EQ(SubTestDescription(-1), "");
    EXPECT_EQ(DigitsOf(37350), (std::vector<int>{3, 7, 3, 5, 0}));
    EXPECT_EQ(DigitsOf(7), (std::vector<int>{7}));
    EXPECT_TRUE(DigitsOf(0).empty());
}

}  // namespace
}  // namespace tessel
