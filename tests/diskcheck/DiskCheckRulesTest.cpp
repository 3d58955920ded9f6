#include "diskcheck/DiskCheckRules.h"

#include <gtest/gtest.h>

#include <string>

#include "diskcheck/CheckGrid.h"

namespace tessel {
namespace {

TEST(DiskCheckRules, ClassOfReadTakesTheFirstLimitNotExceeded) {
    struct Case {
        std::int64_t milliseconds;
        bool failed;
        int expected;
    };
    const Case cases[] = {
        {0, false, 1},   {3, false, 1},     {4, false, 2},   {12, false, 2},  {13, false, 3},
        {25, false, 3},  // class 3's legend says "<20", its limit is 30
        {30, false, 3},  {31, false, 4},    {120, false, 4}, {121, false, 5}, {600, false, 5},
        {601, false, 6}, {90000, false, 6}, {0, true, 7},    {2, true, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassOfRead(c.failed, c.milliseconds), c.expected) << c.milliseconds << (c.failed ? " failed" : "");
    }
    EXPECT_STREQ(ResponseClass(3).title, "正常");
    EXPECT_STREQ(ResponseClass(3).legend, "<20毫秒响应");
    EXPECT_STREQ(ResponseClass(7).legend, "无法读取");
}

TEST(DiskCheckRules, BackupIsAdvisedFromFiftyVerySlowBlocksOrOneUnreadable) {
    ClassCounts counts{};
    counts[0] = 100000;
    counts[5] = 49;
    EXPECT_FALSE(NeedsBackupAdvice(counts));
    counts[5] = 50;
    EXPECT_TRUE(NeedsBackupAdvice(counts));
    counts[5] = 0;
    counts[6] = 1;
    EXPECT_TRUE(NeedsBackupAdvice(counts));
    counts[6] = 0;
    counts[4] = 5000;  // slow but readable blocks alone are no damage
    EXPECT_FALSE(NeedsBackupAdvice(counts));
}

TEST(DiskCheckRules, RemainingTimeAtThePaceSoFar) {
    // 1000 blocks of 256 KiB; 250 read in 30 s: 750 more take 90 s.
    EXPECT_EQ(RemainingSeconds(1000 * kCheckBlockSize, 250, std::chrono::seconds(30)), 90);
    EXPECT_EQ(RemainingSeconds(1000 * kCheckBlockSize, 0, std::chrono::seconds(30)), 0);
    EXPECT_EQ(RemainingSeconds(1000 * kCheckBlockSize, 1000, std::chrono::seconds(30)), 0);
    // Rounded to the nearest second: 2 left after 3 in 1 s is 0.67 s.
    EXPECT_EQ(RemainingSeconds(5 * kCheckBlockSize, 3, std::chrono::seconds(1)), 1);
    const std::pair<std::int64_t, const char*> texts[] = {
        {0, ""},
        {59, "59秒"},
        {60, "1分"},
        {3600, "1小时"},
        {3661, "1小时1分1秒"},
        {7260, "2小时1分"},
        {90061, "25小时1分1秒"},
    };
    for (const auto& [seconds, text] : texts) EXPECT_EQ(RemainingTimeText(seconds), text) << seconds;
}

TEST(CheckGrid, TheLiveWindowKeepsTheNewestRowAtTheBottom) {
    EXPECT_EQ(LiveFirstRow(0), 0u);
    EXPECT_EQ(LiveFirstRow(690), 0u);  // 23 full rows fit
    EXPECT_EQ(LiveFirstRow(691), 1u);  // the 24th row begins: the grid has scrolled one row
    EXPECT_EQ(LiveFirstRow(700), 1u);
    EXPECT_EQ(LiveFirstRow(721), 2u);

    std::vector<std::uint8_t> classes(700, 1);
    for (std::size_t i = 0; i < classes.size(); ++i) classes[i] = static_cast<std::uint8_t>(i % 7 + 1);
    const auto live = GridWindow(classes, LiveFirstRow(700));
    ASSERT_EQ(live.size(), 670u);  // rows 1 … 23: 22 full rows and the 10 blocks of the newest
    EXPECT_EQ(live.front().block, 30u);
    EXPECT_EQ(live.front().row, 0);
    EXPECT_EQ(live.front().responseClass, classes[30]);
    EXPECT_EQ(live.back().block, 699u);
    EXPECT_EQ(live.back().column, 9);
    EXPECT_EQ(live.back().row, 22);

    // After the scan the bar starts on the last page; scrolled back to 0 it shows blocks 0–689.
    const GridScroll scroll = GridScrollAfterScan(700);
    EXPECT_EQ(scroll.maximum, 1u);
    EXPECT_EQ(scroll.position, 1u);
    const auto top = GridWindow(classes, 0);
    ASSERT_EQ(top.size(), 690u);
    EXPECT_EQ(top.back().block, 689u);
    EXPECT_EQ(top.back().column, 29);
    EXPECT_EQ(top.back().row, 22);
    EXPECT_EQ(GridScrollAfterScan(100).maximum, 0u);

    std::uint64_t block = 0;
    EXPECT_TRUE(BlockAtCell(700, 1, 9, 22, block));
    EXPECT_EQ(block, 699u);
    EXPECT_FALSE(BlockAtCell(700, 1, 10, 22, block));
    EXPECT_FALSE(BlockAtCell(700, 0, 30, 0, block));
}

TEST(CheckGrid, ProgressTextAndFill) {
    const std::uint64_t total = 1000 * kCheckBlockSize;
    EXPECT_FALSE(ProgressOf(kCheckBlockSize - 1, 0).known);  // less than one block: nothing to measure
    const ScanProgressView start = ProgressOf(total, 0);
    EXPECT_TRUE(start.known);
    EXPECT_EQ(start.text, "0.0%");
    EXPECT_FALSE(start.textShown);
    EXPECT_EQ(ProgressFillHeight(start, 300), 1);
    const ScanProgressView part = ProgressOf(total, 333);
    EXPECT_EQ(part.text, "33.3%");
    EXPECT_TRUE(part.textShown);
    EXPECT_EQ(ProgressFillHeight(part, 301), 100);
    // A short last block makes one more block than the whole blocks of the size.
    const ScanProgressView over = ProgressOf(total + 4096, 1001);
    EXPECT_EQ(over.text, "100%");
    EXPECT_EQ(ProgressFillHeight(over, 300), 299);
}

}  // namespace
}  // namespace tessel
