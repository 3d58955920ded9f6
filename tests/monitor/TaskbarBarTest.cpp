/*
 * Tests the bar's logic apart from any widget. ReadingOf turns BarInputs into a value, unit, fill
 * colour and status line, or into nothing. TaskbarBarModel::Tick keeps the last good reading and,
 * from an explicit clock, decides on redraws, balloons and hiding the pop-ups. BarInputsOf fills
 * BarInputs from a shared block's bytes. The Cpu and Battery helpers build inputs of kind 2 and
 * kind 1, so the tables vary only the number under test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/GlobalDataLayout.h"
#include "monitor/TGlobalData.h"
#include "monitor/TaskbarBar.h"

namespace tessel {
namespace {

namespace L = GlobalDataLayout;
using Clock = TaskbarBarModel::Clock;

// Only the first threshold, the one the CPU reading is compared with, is varied.
BarInputs Cpu(int temperature, int threshold = 80) {
    BarInputs inputs;
    inputs.kind = 2;
    inputs.cpuTemperature = temperature;
    inputs.thresholds = {threshold, 85, 55, 75};
    return inputs;
}

BarInputs Battery(int level, std::string powerState, std::string timeToFull = {}) {
    BarInputs inputs;
    inputs.kind = 1;
    inputs.battery.batteryPresent = true;
    inputs.battery.chargeLevel = level;
    inputs.battery.powerState = std::move(powerState);
    inputs.battery.timeToFull = std::move(timeToFull);
    // A fixed remaining time, which a battery reading uses as its status line when not charging.
    inputs.battery.remainingTime = "剩余 2 小时";
    return inputs;
}

TEST(TaskbarBar, EachChoiceReadsItsValueUnitAndFill) {
    struct Case {
        const char* name;
        BarInputs inputs;
        int value;
        const char* unit;
        BarFill fill;
        const char* statusLine;
        bool low;
    };
    BarInputs memory;
    memory.kind = 6;
    memory.memoryLoad = 47;
    BarInputs battery26 = Battery(26, "");
    // The rows sit on the edges: CPU at 80 is blue and at 81 red; battery 26 is green, 16 blue,
    // and 15 red and low; charging at 10 stays green and shows the time to full.
    const Case cases[] = {
        {"CPU at its threshold", Cpu(80), 80, "℃", BarFill::Blue, "CPU温度: 80 ℃", false},
        {"CPU one above", Cpu(81), 81, "℃", BarFill::Red, "CPU温度: 81 ℃", false},
        {"memory load", memory, 47, "%", BarFill::Green, "物理内存使用率: 47", false},
        {"battery 26 % on battery", battery26, 26, "%", BarFill::Green, "剩余 2 小时", false},
        {"battery 16 % on battery", Battery(16, ""), 16, "%", BarFill::Blue, "剩余 2 小时", false},
        {"battery 15 % on battery", Battery(15, ""), 15, "%", BarFill::Red, "剩余 2 小时", true},
        {"battery 10 % charging", Battery(10, "正在充电", "1 小时"), 10, "%", BarFill::Green, "正在充电: 1 小时",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = ReadingOf(c.inputs);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->value, c.value);
        EXPECT_EQ(reading->unit, c.unit);
        EXPECT_EQ(reading->fill, c.fill);
        EXPECT_EQ(reading->statusLine, c.statusLine);
        EXPECT_EQ(reading->lowBattery, c.low);
        // The battery frame is drawn exactly when the kind is 1.
        EXPECT_EQ(reading->batteryFrame, c.inputs.kind == 1);
    }

    // Values that are not available give nothing: the display stays as it was.
    BarInputs outOfRange = memory;
    outOfRange.memoryLoad = 150;
    BarInputs noBattery;
    noBattery.kind = 1;
    BarInputs none;
    // Zero and negative temperatures, a load of 150, kind 1 without a battery and default inputs
    // all give no reading.
    for (const BarInputs& inputs : {Cpu(0), Cpu(-1), outOfRange, noBattery, none}) {
        EXPECT_FALSE(ReadingOf(inputs));
    }
}

TEST(TaskbarBar, BeforeAnySampleTheBarSaysTesselOnAFullGreenFill) {
    TaskbarBarModel bar;
    // With no reading, the model shows a placeholder text on a full-width green fill, and this
    // first tick asks for a redraw.
    const auto result = bar.Tick(BarInputs{}, true, "", Clock::now());
    EXPECT_TRUE(result.redraw);
    EXPECT_EQ(bar.Text(), "Tessel");
    EXPECT_EQ(bar.Fill(), BarFill::Green);
    EXPECT_EQ(bar.FillWidth(), kBarFillWidth);

    bar.Tick(Cpu(81), true, "", Clock::now());
    EXPECT_EQ(bar.Text(), "81℃");
    EXPECT_EQ(bar.Fill(), BarFill::Red);
    // Fill width is the value scaled to 49 pixels in integer arithmetic: 81 × 49 / 100 = 39.
    EXPECT_EQ(bar.FillWidth(), 81 * 49 / 100);
}

TEST(TaskbarBar, AnOutOfRangeLoadKeepsTheLastValueAndDrawsNothing) {
    TaskbarBarModel bar;
    BarInputs memory;
    memory.kind = 6;
    memory.memoryLoad = 47;
    EXPECT_TRUE(bar.Tick(memory, true, "", Clock::now()).redraw);
    memory.memoryLoad = 150;
    // The out-of-range tick changes nothing, so there is no redraw and the text stays at 47%.
    EXPECT_FALSE(bar.Tick(memory, true, "", Clock::now()).redraw);
    EXPECT_EQ(bar.Value(), 47);
    EXPECT_EQ(bar.Text(), "47%");
}

TEST(TaskbarBar, LowBatteryRaisesOneBalloonPer120SecondsAndItsEndHidesThePopups) {
    TaskbarBarModel bar;
    // A default time point serves as a fixed origin; later ticks add seconds to it, so the
    // 120-second spacing is exact.
    const Clock::time_point start{};
    auto result = bar.Tick(Battery(15, ""), true, "CPU温度: 50 ℃", start);
    EXPECT_TRUE(result.warningRaised);
    EXPECT_TRUE(result.showBalloon);
    EXPECT_EQ(bar.StatusLine(), kLowBatteryText);
    EXPECT_EQ(bar.BalloonTitle(), "剩余 2 小时") << "the battery line becomes the title";
    EXPECT_EQ(bar.BalloonText(), kLowBatteryText) << "only the low-battery text";

    // The level falls further within 120 s: redrawn, no second balloon.
    result = bar.Tick(Battery(14, ""), true, "", start + std::chrono::seconds(60));
    EXPECT_TRUE(result.redraw);
    EXPECT_FALSE(result.showBalloon);
    // Unchanged value in the low state: not even redrawn.
    EXPECT_FALSE(bar.Tick(Battery(14, ""), true, "", start + std::chrono::seconds(90)).redraw);
    // At 181 s the last balloon, shown at 0 s, is more than 120 s back, so another one is shown.
    result = bar.Tick(Battery(13, ""), true, "", start + std::chrono::seconds(181));
    EXPECT_TRUE(result.showBalloon) << "more than 120 s after the last one";

    // Plugged in: the warning is over and the pop-ups go.
    result = bar.Tick(Battery(13, "正在充电", "2 小时"), true, "", start + std::chrono::seconds(200));
    EXPECT_FALSE(result.warningRaised);
    EXPECT_TRUE(result.hideAllPopups);
    EXPECT_EQ(bar.Fill(), BarFill::Green);
}

TEST(TaskbarBar, TheBalloonCarriesTheBatteryLineTheStatusLinesAndTheSavings) {
    TaskbarBarModel bar;
    BarInputs cpu = Cpu(50);
    cpu.battery.batteryPresent = true;
    cpu.battery.chargeLevel = 80;
    cpu.battery.powerState = "交流电源";
    // Balloon lines are joined with \r, with the power state first.
    bar.Tick(cpu, true, "CPU温度: 50 ℃\r显卡温度: 40 ℃", Clock::now());
    EXPECT_EQ(bar.BalloonText(), "交流电源\rCPU温度: 50 ℃\r显卡温度: 40 ℃");

    cpu.battery.powerState = "";
    cpu.battery.chargeLevel = 12;
    // Money comes before energy, each printed with five decimals: 0.612345678 becomes 0.61235 and
    // 1.25 becomes 1.25000.
    cpu.energySaved = 1.25;
    cpu.moneySaved = 0.612345678;
    bar.Tick(cpu, true, "CPU温度: 50 ℃", Clock::now());
    EXPECT_EQ(bar.BalloonText(),
              std::string(kLowBatteryText) + "\r累计已节省电费: 0.61235元\r累计已节约电能: 1.25000度");

    TaskbarBarModel plain;
    plain.Tick(Cpu(50), true, "", Clock::now());
    EXPECT_EQ(plain.BalloonText(), "CPU温度: 50 ℃") << "without status lines: the bar's own line";
}

TEST(TaskbarBar, InputsComeFromTheSharedBlock) {
    std::vector<std::uint8_t> bytes(L::kSize, 0);
    GlobalDataView block(bytes);
    block.SetByte(L::kTaskbarSensorKind, 3);
    block.SetInt(L::kGraphicsTemperature, 71);
    // With 70 written at kThresholds + 4, the graphics reading of 71 fills red.
    block.SetInt(L::kThresholds + 4, 70);
    // A level of -1 reads as no battery present.
    block.SetInt(L::kBatteryLevel, -1);
    BarInputs inputs = BarInputsOf(block);
    EXPECT_EQ(inputs.kind, 3);
    EXPECT_FALSE(inputs.battery.batteryPresent);
    const auto reading = ReadingOf(inputs);
    ASSERT_TRUE(reading);
    EXPECT_EQ(BarText(reading->value, reading->unit), "71℃");
    EXPECT_EQ(reading->fill, BarFill::Red);

    block.SetByte(L::kTaskbarSensorKind, 200);  // another process's byte out of the table
    EXPECT_EQ(BarInputsOf(block).kind, 0);
}

}  // namespace
}  // namespace tessel
