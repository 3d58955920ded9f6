/*
 * Computes the display quality test's colours, grade and step texts, and the dead-pixel test's
 * screens, and draws nothing itself. ColorTest holds a counter that starts at 1 and rises with
 * every click. Step, StepLine and Instruction read that counter, and Click stores the first four
 * clicked columns and grades them on the fourth. The colour functions take the ColorStep that Step
 * returns, so a window repaints by asking for the step after each click.
 */
#include "tools/ScreenTests.h"

#include <algorithm>

namespace tessel {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

struct StepText {
    std::string_view line;
    std::string_view instruction;
};

// Indexed by the counter minus one, so row 0 belongs to step 1 (grey).
constexpr StepText kStepTexts[] = {
    {"这是第一步，剩余四步。", "第一步：灰度测试，请用鼠标点击屏幕上能看清楚的最后一列文字"},
    {"这是第二步，剩余三步。", "第二步：蓝色测试，请用鼠标点击屏幕上能看清楚的最后一列文字"},
    {"这是第三步，剩余两步。", "第三步：绿色测试，请用鼠标点击屏幕上能看清楚的最后一列文字"},
    {"这是第四步，剩余一步。", "第四步：红色测试，请用鼠标点击屏幕上能看清楚的最后一列文字"},
};

}  // namespace

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
Rgb FromWinColor(std::uint32_t colour) {
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

// Out-of-range columns are clamped: column 0 gives 202, column 26 gives 254, and column -5 also
// gives 202.
int ColumnIntensity(int column) {
    return 202 + 2 * std::clamp(column, 0, kColorTestColumns - 1);
}

Rgb ColumnTextColour(ColorStep step, int column) {
    const int v = ColumnIntensity(column);
    switch (step) {
        case ColorStep::Grey:
            return {v, v, v};
        case ColorStep::Blue:
            return {0, 0, v};
        case ColorStep::Green:
            return {0, v, 0};
        case ColorStep::Red:
        // Finished keeps the red step's colours.
        case ColorStep::Finished:
            return {v, 0, 0};
    }
    // Reached only for a value outside the enumeration.
    return {v, v, v};
}

Rgb StepBackground(ColorStep step) {
    switch (step) {
        case ColorStep::Grey:
            return kWhite;
        case ColorStep::Blue:
            return {0, 0, 255};
        case ColorStep::Green:
            return {0, 255, 0};
        case ColorStep::Red:
        case ColorStep::Finished:
            return {255, 0, 0};
    }
    return kWhite;
}

// The rules are tried in order and the first that holds wins; 20 itself is not above 20. For
// example, (26, 24, 26, 26) fails "all above 25" but passes "all above 23", giving grade 2. (22,
// 16, 25, 25) fails the first three, is not all below 17, and has none below 15, giving grade 5.
DisplayGrade GradeOf(int grey, int blue, int green, int red) {
    const std::array<int, 4> all = {grey, blue, green, red};
    const auto allAbove = [&](int limit) { return std::ranges::all_of(all, [&](int v) { return v > limit; }); };
    if (allAbove(25)) return {1, "极品显示器"};
    if (allAbove(23)) return {2, "优质显示器"};
    if (allAbove(20)) return {3, "合格显示器"};
    if (std::ranges::all_of(all, [](int v) { return v < 17; })) return {4, "低端显示器"};
    if (std::ranges::any_of(all, [](int v) { return v < 15; })) return {4, "低端显示器"};
    return {5, "中档显示器"};
}

int LegendRowOf(const DisplayGrade& grade) {
    const auto found = std::ranges::find(kGradeLegend, grade.text);
    return static_cast<int>(found - kGradeLegend.begin());
}

ColorStep ColorTest::Step() const {
    // The counter keeps rising after the fourth click, so it is capped at Finished.
    return static_cast<ColorStep>(std::min(m_counter, static_cast<int>(ColorStep::Finished)));
}

std::optional<DisplayGrade> ColorTest::Click(int column) {
    // The step clicked is the counter before the increment: clicks one to four fill m_results[0]
    // to m_results[3], and later clicks are counted but not stored.
    const int step = m_counter;
    ++m_counter;
    if (step > 4) return std::nullopt;
    m_results[static_cast<std::size_t>(step - 1)] = column;
    if (step < 4) return std::nullopt;
    return GradeOf(m_results[0], m_results[1], m_results[2], m_results[3]);
}

std::string_view ColorTest::StepLine() const {
    return m_counter <= 4 ? kStepTexts[m_counter - 1].line : std::string_view();
}

std::string_view ColorTest::Instruction() const {
    return m_counter <= 4 ? kStepTexts[m_counter - 1].instruction : std::string_view();
}

std::optional<DeadPixelScreen> DeadPixelAfter(int clicks) {
    constexpr DeadPixelScreen kScreens[] = {
        {kBlack, kWhite},        {{255, 0, 0}, kWhite}, {{0, 128, 0}, kWhite},     {{0, 0, 255}, kWhite},
        {{255, 180, 0}, kBlack}, {kWhite, kBlack},      {{128, 128, 128}, kWhite},
    };
    // Click counts 0 to 6 pick the seven screens; 7 or a negative count gives nothing.
    if (clicks < 0 || clicks >= static_cast<int>(std::size(kScreens))) return std::nullopt;
    return kScreens[clicks];
}

}  // namespace tessel
