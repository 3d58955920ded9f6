/*
 * Checks the text of the stress overlay. ElapsedText turns a second count into a clock, and
 * StressOverlayLines builds the rows from a mode, the elapsed seconds and the monitor content read
 * from a shared data block. StressCaption joins the title and the clock. Readings are written into
 * a test block buffer and read back through MonitorContentOf, and a null view stands for a missing
 * monitor program.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "StressOverlay.h"
#include "companions/monitor/BlockBuffer.h"

namespace tessel::stress {

// Lets gtest print an OverlayLine as {text} or {text, hot} when two row vectors differ.
void PrintTo(const OverlayLine& line, std::ostream* out) {
    *out << "{" << line.text << (line.hot ? ", hot}" : "}");
}

namespace {

namespace L = GlobalDataLayout;

TEST(StressOverlay, ElapsedTime) {
    // Hours are neither wrapped nor capped at two digits, and a negative count clamps to zero.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "00:00:00"},           {59, "00:00:59"},
                                                          {61, "00:01:01"},          {3 * 3600 + 7, "03:00:07"},
                                                          {100 * 3600, "100:00:00"}, {-5, "00:00:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ElapsedText(seconds), text) << seconds;
}

TEST(StressOverlay, ShowsTheBlocksTemperaturesWithTheHotOnesMarked) {
    companion::test::BlockBuffer block;
    block->SetInt(L::kCpuUsage, 100);
    block->SetInt(L::kMemoryLoad, 40);
    block->SetInt(L::kCpuTemperature, 81);
    block->SetInt(L::kGraphicsTemperature, 70);
    const auto lines = StressOverlayLines(StressMode::Graphics, 125, companion::MonitorContentOf(&block.View()));
    EXPECT_EQ(lines, (std::vector<OverlayLine>{{"温度压力测试 - 显卡", false},
                                               {"已运行 00:02:05", false},
                                               {"CPU: 100%", false},
                                               {"内存: 40%", false},
                                               {"CPU温度: 81 ℃ (过热)", true},
                                               {"显卡温度: 70 ℃", false},
                                               {"按 Esc 键结束测试", false}}));
}

TEST(StressOverlay, WithoutTheProgramSaysItWaits) {
    const auto lines = StressOverlayLines(StressMode::Processors, 3, companion::MonitorContentOf(nullptr));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].text, "温度压力测试 - CPU");
    EXPECT_EQ(lines[2].text, companion::kMonitorWaitingText);
    EXPECT_EQ(StressCaption(StressMode::Processors, 3), "温度压力测试 - CPU 00:00:03");
}

}  // namespace
}  // namespace tessel::stress
