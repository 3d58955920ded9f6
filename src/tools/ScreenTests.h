#pragma once
// The two screen tests as plain rules. The display quality test shows 27 columns of text ever
// closer to the background in four colours (grey, blue, green, red); the user clicks the last
// column they can still read in each, and the four columns grade the display. The dead-pixel test
// fills the screen with plain colours, one more with every click.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel {

inline constexpr int kColorTestColumns = 27;
/// The colour of the grade legend's entry that was reached (0x00BBGGRR).
inline constexpr std::uint32_t kGradeMarkColour = 2465878;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

/// A Windows colour (0x00BBGGRR) as its components.
Rgb FromWinColor(std::uint32_t colour);

/// The steps of the quality test; Finished once the red column was clicked.
enum class ColorStep : int { Grey = 1, Blue = 2, Green = 3, Red = 4, Finished = 5 };

/// The intensity of column 0–26: 202 + 2 × column.
int ColumnIntensity(int column);
/// The text colour of a column, and the background, in a step.
Rgb ColumnTextColour(ColorStep step, int column);
Rgb StepBackground(ColorStep step);

struct DisplayGrade {
    int grade = 5;          ///< 1 (best) to 5
    std::string_view text;  ///< "极品显示器" …
    bool operator==(const DisplayGrade&) const = default;
};
/// The grade of the four clicked columns (grey, blue, green, red); the first rule that holds:
/// all above 25, 23, 20; all below 17 or any below 15 is low-end; else mid-range.
DisplayGrade GradeOf(int grey, int blue, int green, int red);
/// The legend, best first.
inline constexpr std::array<std::string_view, 5> kGradeLegend = {"极品显示器", "优质显示器", "合格显示器", "中档显示器",
                                                                 "低端显示器"};
/// The legend's row of a grade (the legend lists 中档 before 低端).
int LegendRowOf(const DisplayGrade& grade);

/// The quality test's progress: every click raises the step; the grade comes with the red one.
class ColorTest {
public:
    ColorStep Step() const;
    /// A click on `column` (0–26) in the current step; the grade once the red step was clicked.
    std::optional<DisplayGrade> Click(int column);
    const std::array<int, 4>& Results() const { return m_results; }
    /// "这是第二步，剩余三步。" and the instruction of the current step (empty once finished).
    std::string_view StepLine() const;
    std::string_view Instruction() const;

private:
    int m_counter = 1;
    std::array<int, 4> m_results{};
};

/// The dead-pixel test after `clicks` clicks: the colours shown, or nothing when it closes (the
/// seventh click).
struct DeadPixelScreen {
    Rgb background;
    Rgb text;
    bool operator==(const DeadPixelScreen&) const = default;
};
std::optional<DeadPixelScreen> DeadPixelAfter(int clicks);

}  // namespace tessel
