/*
 * Tests the window-free logic behind the screen tests. GradeOf turns the four last-readable column
 * indices into a grade, and LegendRowOf turns that grade into a legend row. ColorTest holds the
 * step and the answers and returns a grade only on the fourth click. DeadPixelAfter gives the
 * background and text colours for a click count, and FromWinColor unpacks a Windows colour value.
 */
#include "tools/ScreenTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

TEST(ScreenTests, GradesOfTheFourColumns) {
    struct Case {
        std::array<int, 4> columns;
        const char* grade;
        int legendRow;
    };
    // The table pins the boundaries between grades. The grade does not come from the smallest
    // column alone: 15,15,15,17 grades higher than 16,16,16,16.
    const Case cases[] = {
        {{26, 26, 26, 26}, "极品显示器", 0}, {{26, 26, 26, 25}, "优质显示器", 1}, {{24, 24, 24, 24}, "优质显示器", 1},
        {{21, 21, 21, 21}, "合格显示器", 2}, {{21, 21, 21, 20}, "中档显示器", 3}, {{20, 18, 22, 17}, "中档显示器", 3},
        {{16, 16, 16, 16}, "低端显示器", 4}, {{26, 26, 26, 14}, "低端显示器", 4}, {{15, 15, 15, 17}, "中档显示器", 3},
    };
    for (const Case& c : cases) {
        const DisplayGrade grade = GradeOf(c.columns[0], c.columns[1], c.columns[2], c.columns[3]);
        EXPECT_EQ(grade.text, c.grade) << c.columns[0] << c.columns[1] << c.columns[2] << c.columns[3];
        // Each grade text has a fixed legend row, from 0 for the best grade down to 4.
        EXPECT_EQ(LegendRowOf(grade), c.legendRow);
    }
}

TEST(ScreenTests, TheStepsColourTheColumnsAndTheFourthClickGrades) {
    ColorTest test;
    EXPECT_EQ(test.Step(), ColorStep::Grey);
    EXPECT_EQ(test.StepLine(), "这是第一步，剩余四步。");
    // Column text colours depend on both the step and the column: column 0 on grey is 202,202,202,
    // and column 26 on blue is 0,0,254.
    EXPECT_EQ(ColumnTextColour(ColorStep::Grey, 0), (Rgb{202, 202, 202}));
    EXPECT_EQ(ColumnTextColour(ColorStep::Blue, 26), (Rgb{0, 0, 254}));
    EXPECT_EQ(StepBackground(ColorStep::Green), (Rgb{0, 255, 0}));

    // Click returns an empty optional for the first three answers and only moves the step on.
    EXPECT_FALSE(test.Click(24));
    EXPECT_EQ(test.Step(), ColorStep::Blue);
    EXPECT_EQ(test.Instruction(), "第二步：蓝色测试，请用鼠标点击屏幕上能看清楚的最后一列文字");
    EXPECT_FALSE(test.Click(25));
    EXPECT_FALSE(test.Click(26));
    EXPECT_EQ(test.StepLine(), "这是第四步，剩余一步。");
    // Escape before the fourth click leaves no result: there is none until then.
    const auto grade = test.Click(24);
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->text, "优质显示器");
    // Results keeps the answers in step order, one for each colour.
    EXPECT_EQ(test.Results(), (std::array<int, 4>{24, 25, 26, 24}));
    EXPECT_EQ(test.Step(), ColorStep::Finished);
    // Later clicks change nothing.
    EXPECT_FALSE(test.Click(0));
    EXPECT_EQ(test.Results()[0], 24);
}

// The screen for n clicks is a pair of background and text colours, for n from 0 to 6. From 7 on
// the result is empty, which is what the window takes as its cue to close. The text turns black on
// the amber and white backgrounds.
TEST(ScreenTests, DeadPixelColoursThenTheSeventhClickCloses) {
    const std::vector<DeadPixelScreen> expected = {
        {{0, 0, 0}, {255, 255, 255}},       {{255, 0, 0}, {255, 255, 255}}, {{0, 128, 0}, {255, 255, 255}},
        {{0, 0, 255}, {255, 255, 255}},     {{255, 180, 0}, {0, 0, 0}},     {{255, 255, 255}, {0, 0, 0}},
        {{128, 128, 128}, {255, 255, 255}},
    };
    for (int clicks = 0; clicks < 7; ++clicks) {
        EXPECT_EQ(DeadPixelAfter(clicks), expected[static_cast<std::size_t>(clicks)]) << clicks;
    }
    EXPECT_FALSE(DeadPixelAfter(7));
}

TEST(ScreenTests, WindowsColours) {
    // A Windows colour packs red in the low byte: 2465878 is 0x25A056, which gives R 0x56, G 0xA0
    // and B 0x25. 16711680 is 0xFF0000, which is pure blue.
    EXPECT_EQ(FromWinColor(2465878), (Rgb{0x56, 0xA0, 0x25}));
    EXPECT_EQ(FromWinColor(16711680), (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace tessel
