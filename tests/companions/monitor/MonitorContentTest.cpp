/*
 * Tests MonitorContentOf, which reads a block into lines of label, text, percent and a hot flag,
 * and MonitorCaptionOf, which joins those lines into one caption. Each case sets a few fields over
 * a default BlockBuffer, where every sensor holds -1 and the thresholds are 80, 85, 55 and 75.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "BlockBuffer.h"
#include "MonitorContent.h"

namespace tessel::companion {

// Lets googletest print a MonitorLine in failure messages. It must stay in the companion namespace
// so that argument-dependent lookup finds it.
void PrintTo(const MonitorLine& line, std::ostream* out) {
    *out << "{" << line.label << ", " << line.value << ", " << line.percent << (line.hot ? ", hot}" : "}");
}

namespace {

namespace L = GlobalDataLayout;
using test::BlockBuffer;

struct Field {
    std::size_t offset;
    std::int32_t value;
};

struct Case {
    const char* what;
    std::vector<Field> fields;
    std::vector<MonitorLine> lines;
};

// The two load lines always come first; a missing value, or one outside 0 to 100, shows as "--"
// with percent -1. A temperature line appears only when its value is above 0. A line is hot only
// when the value strictly exceeds its own threshold: CPU 81 is above 80, disk 56 is above 55,
// graphics 85 equals 85 and is not hot. The battery's threshold slot is the fifth one, which holds
// 0, so 99 is not hot. Zeroing the CPU threshold likewise leaves 95 unmarked.
const Case kCases[] = {
    {"no value yet", {}, {{"CPU", "--", -1, false}, {"内存", "--", -1, false}}},
    {"loads and a cool processor",
     {{L::kCpuUsage, 23}, {L::kMemoryLoad, 45}, {L::kCpuTemperature, 52}},
     {{"CPU", "23%", 23, false}, {"内存", "45%", 45, false}, {"CPU温度", "52 ℃", -1, false}}},
    {"loads at their ends",
     {{L::kCpuUsage, 0}, {L::kMemoryLoad, 100}},
     {{"CPU", "0%", 0, false}, {"内存", "100%", 100, false}}},
    {"a load out of range is no value",
     {{L::kCpuUsage, 101}, {L::kMemoryLoad, 150}},
     {{"CPU", "--", -1, false}, {"内存", "--", -1, false}}},
    {"each part against its own threshold; equal is not hot",
     {{L::kCpuTemperature, 81},
      {L::kGraphicsTemperature, 85},
      {L::kDiskTemperature, 56},
      {L::kBoardTemperature, 75},
      {L::kBatteryTemperature, 99}},
     {{"CPU", "--", -1, false},
      {"内存", "--", -1, false},
      {"CPU温度", "81 ℃", -1, true},
      {"显卡温度", "85 ℃", -1, false},
      {"主硬盘温度", "56 ℃", -1, true},
      {"主板温度", "75 ℃", -1, false},
      {"电池温度", "99 ℃", -1, false}}},
    {"a temperature of 0 is not measured",
     {{L::kCpuTemperature, 0}, {L::kDiskTemperature, 40}},
     {{"CPU", "--", -1, false}, {"内存", "--", -1, false}, {"主硬盘温度", "40 ℃", -1, false}}},
    {"a threshold of 0 warns of nothing",
     {{L::kThresholds, 0}, {L::kCpuTemperature, 95}},
     {{"CPU", "--", -1, false}, {"内存", "--", -1, false}, {"CPU温度", "95 ℃", -1, false}}},
};

TEST(MonitorContent, LinesAndHotMarksFollowTheBlock) {
    for (const Case& c : kCases) {
        BlockBuffer block;
        for (const Field& field : c.fields) block->SetInt(field.offset, field.value);
        const MonitorContent content = MonitorContentOf(&block.View());
        EXPECT_FALSE(content.waiting) << c.what;
        EXPECT_EQ(content.lines, c.lines) << c.what;
    }
}

TEST(MonitorContent, WithoutTheProgramItWaits) {
    EXPECT_EQ(MonitorContentOf(nullptr), MonitorContent{});
    // The program withdrew its main window at exit; its last values are not shown as live.
    BlockBuffer stopped(0);
    // A main window value of 0 means the program has gone. The content then waits and shows no
    // lines, even though a load value is still stored.
    stopped->SetInt(L::kCpuUsage, 30);
    const MonitorContent content = MonitorContentOf(&stopped.View());
    EXPECT_TRUE(content.waiting);
    EXPECT_TRUE(content.lines.empty());
}

TEST(MonitorContent, CaptionNamesEveryLineAndMarksTheHotOnes) {
    // Content with no lines gives the bare name. Otherwise the lines follow a colon, joined by " |
    // ", with a marker in parentheses after each hot value.
    EXPECT_EQ(MonitorCaptionOf(MonitorContent{}), "KestrixMon");
    BlockBuffer block;
    block->SetInt(L::kCpuUsage, 23);
    block->SetInt(L::kCpuTemperature, 81);
    block->SetInt(L::kDiskTemperature, 40);
    EXPECT_EQ(MonitorCaptionOf(MonitorContentOf(&block.View())),
              "KestrixMon: CPU 23% | 内存 -- | CPU温度 81 ℃ (过热) | 主硬盘温度 40 ℃");
}

}  // namespace
}  // namespace tessel::companion
