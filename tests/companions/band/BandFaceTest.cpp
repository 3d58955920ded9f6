/*
 * Checks how NextBandFace turns a BlockBuffer into the band's text and bar fill. Each table case
 * sets the sensor kind byte, the battery power state text and some int fields, then compares the
 * face computed from an empty one. Further tests cover four cases: an unavailable value keeps the
 * earlier face, a null or zero-built block starts over at "--", the caption adds a colour word,
 * and the tooltip reuses the tray text with line feeds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BandFace.h"
#include "companions/monitor/BlockBuffer.h"

namespace tessel::companion {
namespace {

namespace L = GlobalDataLayout;
using test::BlockBuffer;

struct Field {
    std::size_t offset;
    std::int32_t value;
};

// The table maps kind to a value: 1 battery level, 2 CPU, 3 graphics, 4 disk, 5 board and 8
// battery temperature, 6 memory load, 7 CPU usage, and 0 chooses nothing.
struct Case {
    const char* what;
    std::vector<Field> fields;
    const char* powerState;  // the block's battery power state text ("" on battery)
    const char* text;
    std::uint8_t kind;
    BarFill fill;
};

// Temperatures at their threshold stay Blue and turn Red one above, for example CPU 80 Blue and 81
// Red. On battery, 15 % is Red, 16 % Blue and 26 % Green. Mains or charging power keeps even 15 %
// or 10 % Green.
const Case kCases[] = {
    {"CPU at its threshold", {{L::kCpuTemperature, 80}}, "", "80℃", 2, BarFill::Blue},
    {"CPU one above", {{L::kCpuTemperature, 81}}, "", "81℃", 2, BarFill::Red},
    {"graphics against its own threshold",
     {{L::kGraphicsTemperature, 85}, {L::kCpuTemperature, 99}},
     "",
     "85℃",
     3,
     BarFill::Blue},
    {"disk above its threshold", {{L::kDiskTemperature, 56}}, "", "56℃", 4, BarFill::Red},
    {"board at its threshold", {{L::kBoardTemperature, 75}}, "", "75℃", 5, BarFill::Blue},
    {"battery temperature has no threshold", {{L::kBatteryTemperature, 99}}, "", "99℃", 8, BarFill::Blue},
    {"memory load", {{L::kMemoryLoad, 45}}, "", "45%", 6, BarFill::Green},
    {"memory load 150 keeps what was there", {{L::kMemoryLoad, 150}}, "", "--", 6, BarFill::Green},
    {"CPU usage", {{L::kCpuUsage, 7}}, "", "7%", 7, BarFill::Green},
    {"no sensor chosen", {{L::kCpuTemperature, 60}}, "", "--", 0, BarFill::Green},
    {"a temperature not measured", {}, "", "--", 2, BarFill::Green},
    {"battery at 15 % on battery", {{L::kBatteryLevel, 15}}, "", "15%", 1, BarFill::Red},
    {"battery at 16 % on battery", {{L::kBatteryLevel, 16}}, "", "16%", 1, BarFill::Blue},
    {"battery at 26 % on battery", {{L::kBatteryLevel, 26}}, "", "26%", 1, BarFill::Green},
    {"battery at 15 % on mains", {{L::kBatteryLevel, 15}}, "交流电源", "15%", 1, BarFill::Green},
    {"battery at 10 % while charging", {{L::kBatteryLevel, 10}}, "正在充电", "10%", 1, BarFill::Green},
    {"no battery", {}, "", "--", 1, BarFill::Green},
};

TEST(BandFace, ChosenValueAndFillFromTheBlock) {
    for (const Case& c : kCases) {
        BlockBuffer block;
        block->SetByte(L::kTaskbarSensorKind, c.kind);
        block->SetText(L::kBatteryPowerState, c.powerState);
        for (const Field& field : c.fields) block->SetInt(field.offset, field.value);
        // Starting from an empty BandFace, an unavailable or unchosen value shows as "--" with
        // Green fill.
        const BandFace face = NextBandFace(BandFace{}, &block.View());
        EXPECT_EQ(face.Text(), c.text) << c.what;
        EXPECT_EQ(face.fill, c.fill) << c.what;
    }
}

TEST(BandFace, AnUnavailableValueKeepsThePreviousFace) {
    BlockBuffer block;
    block->SetByte(L::kTaskbarSensorKind, 6);
    block->SetInt(L::kMemoryLoad, 45);
    const BandFace shown = NextBandFace(BandFace{}, &block.View());
    ASSERT_EQ(shown.Text(), "45%");
    block->SetInt(L::kMemoryLoad, 150);
    // A memory load of 150 counts as unavailable, so the whole face shown before comes back
    // unchanged.
    EXPECT_EQ(NextBandFace(shown, &block.View()), shown);
}

TEST(BandFace, WithoutTheProgramTheIconStartsOver) {
    BandFace hot;
    hot.number = "81";
    hot.unit = "℃";
    hot.fill = BarFill::Red;
    EXPECT_EQ(NextBandFace(hot, nullptr), BandFace{});
    // A block made with 0 gives "--" even with a CPU temperature of 81 set.
    BlockBuffer stopped(0);
    stopped->SetByte(L::kTaskbarSensorKind, 2);
    stopped->SetInt(L::kCpuTemperature, 81);
    EXPECT_EQ(NextBandFace(hot, &stopped.View()).Text(), "--");
}

TEST(BandFace, CaptionGivesTheTextAndTheColour) {
    EXPECT_EQ(BandCaptionOf(BandFace{}), "Kestrix7");
    BandFace face;
    face.number = "81";
    face.unit = "℃";
    face.fill = BarFill::Red;
    EXPECT_EQ(BandCaptionOf(face), "Kestrix7: 81℃ 红");
    face.fill = BarFill::Blue;
    EXPECT_EQ(BandCaptionOf(face), "Kestrix7: 81℃ 蓝");
}

TEST(BandFace, TooltipIsTheTrayText) {
    BlockBuffer block;
    EXPECT_EQ(BandTooltip(nullptr), "Tessel");
    EXPECT_EQ(BandTooltip(&block.View()), "Tessel");
    block->SetText(L::kTrayText, "CPU温度: 52 ℃\r内存使用率: 45%");
    // Carriage returns in the tray text become line feeds; empty tray text falls back to "Tessel".
    EXPECT_EQ(BandTooltip(&block.View()), "CPU温度: 52 ℃\n内存使用率: 45%");
}

}  // namespace
}  // namespace tessel::companion
