#pragma once
// What the benchmark tab shows for a state of the run and a set of scores: the titles, which
// buttons stand where with which caption, the medal picture, the digits of the total, the medal
// and percentage lines and the four sub-score badges. The page only copies this into its widgets.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkScores.h"

namespace tessel {

enum class BenchmarkPageMode {
    NotMeasured,  ///< no complete set of scores and no run
    Running,
    Cancelled,  ///< the last run was cancelled or failed
    Scored      ///< all five scores measured
};

struct BadgeView {
    bool visible = false;
    Badge badge;
    /// The sub-score's title is drawn grey (its badge is hidden, or it is being measured).
    bool titleGrey = false;
};

struct BenchmarkView {
    // Texts and pictures.
    std::string title;
    std::string description;
    std::string reBenchCaption;
    std::string cancelCaption;
    std::string medalImage;
    /// "授予这台电脑 … 奖牌。" (followed by the ranking link) and the percentage line's parts.
    std::string medalLine;
    std::string sentence;
    std::string percentText;
    std::vector<int> totalDigits;
    std::array<BadgeView, 4> badges{};
    BenchmarkPageMode mode = BenchmarkPageMode::NotMeasured;
    int percentile = 0;
    /// The total lacks the graphics score (its test failed): no medal, no percentage, and the
    /// note says why.
    bool lacksGraphics = false;
    std::string note;

    // What is shown.
    /// The "重新测试" link after the description.
    bool linkVisible = false;
    bool linkEnabled = false;
    bool benchVisible = false;    ///< btnBench
    bool reBenchVisible = false;  ///< btnReBench
    bool cancelVisible = false;   ///< btnCancel
    bool cancelEnabled = false;
    bool animationVisible = false;
    bool medalVisible = false;
    bool totalVisible = false;
    bool medalLineVisible = false;
    /// While a run is in progress the page's tabs, its screenshot link and the main window's
    /// navigation are locked.
    bool navigationLocked = false;
};

struct BenchmarkViewInput {
    bool running = false;
    bool cancelled = false;
    bool inLibrary = false;
    int phase = 0;
    /// The run's scores while it runs, the stored ones otherwise.
    BenchmarkScores scores;
    /// The rank data of the stored total, when there are any.
    std::optional<RankFigures> rank;
};

BenchmarkView ComposeBenchmarkView(const BenchmarkViewInput& input);

}  // namespace tessel
