#pragma once
// The benchmark's arithmetic: the sub-scores made of the libraries' results, the total, the
// percentage of computers a total beats, the medal, the sub-score badges and the names of the
// processor sub-tests. The libraries are outside input: every result is taken in 64 bits or as a
// double, clamped, and a value that is not a number is a failure, never a score.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// No sub-score goes above this, so that the total of four always fits a 32-bit integer.
inline constexpr std::int32_t kMaxSubScore = 100'000'000;

/// The rank type of the benchmark page (its reports and rank requests).
inline constexpr int kBenchmarkRankType = 3;
/// The hardware page's report for its configuration picture.
inline constexpr int kConfigurationPictureReportType = 5;

/// The five scores. Reset values: graphics −1, the others 0.
struct BenchmarkScores {
    std::int32_t total = 0;
    std::int32_t processor = 0;
    std::int32_t graphics = -1;
    std::int32_t memory = 0;
    std::int32_t disk = 0;
    bool operator==(const BenchmarkScores&) const = default;
};

/// The four sub-scores, in the order of the page's rows and the run's phases.
enum class ScoreKind { Processor = 0, Graphics = 1, Memory = 2, Disk = 3 };
inline constexpr std::array<ScoreKind, 4> kScoreKinds = {ScoreKind::Processor, ScoreKind::Graphics, ScoreKind::Memory,
                                                         ScoreKind::Disk};

std::int32_t ScoreOf(const BenchmarkScores& scores, ScoreKind kind);
/// Graphics counts as measured from 0, the others above 0.
bool IsMeasured(const BenchmarkScores& scores, ScoreKind kind);
/// The total and all four sub-scores are measured.
bool AllMeasured(const BenchmarkScores& scores);
/// A run completed with what it could measure: total, processor and memory above 0, the disk 0 or
/// more (no throughput scores 0), the graphics measured or −1 when its test failed.
bool RunCompleted(const BenchmarkScores& scores);
/// A completed run's total lacks the graphics score: its test failed.
bool LacksGraphics(const BenchmarkScores& scores);

/// Round to nearest, halves to even (2.5 → 2, 3.5 → 4).
double RoundHalfEven(double value);

/// Groups 1 and 3 of the processor measurement; negative results count as 0.
std::int32_t ProcessorScore(std::int64_t group1, std::int64_t group3);

/// The graphics measurement: a score, or a failure with the message to show.
struct GraphicsOutcome {
    bool measured = false;
    std::int32_t score = 0;
    std::string message;  ///< empty when measured
};

/// `runResult` is the library's result (nothing when the call raised), `framesPerSecond` its frame
/// rate. Score Round(frame rate × 500) + 300. A run that failed, a frame rate that is not a number
/// and a negative score are failures; the scores −1, −2, −3, −4 and −255 carry their own messages.
GraphicsOutcome GraphicsScore(std::optional<int> runResult, double framesPerSecond);

/// Round(result × 1.2) × 3; a negative result counts as 0.
std::int32_t MemoryScore(std::int64_t result);

/// The disk score from the read and write throughputs: 30 times the mean of the two, or of the
/// one that is not 0; above 20000 it becomes 1000. A throughput that is negative or not a number is
/// no result; nothing when neither gives one.
std::optional<std::int32_t> DiskScore(double read, double write);

/// The sum of the four sub-scores (the unmeasured graphics value −1 counts as 0).
std::int32_t TotalScore(const BenchmarkScores& scores);

/// The score table of the percentile: T[1..99].
extern const std::array<std::int32_t, 99> kPercentileTable;

/// The first i in 1..99 with score ≤ 2 × T[i]; 99 when there is none.
int PercentileOfScore(std::int64_t score);

/// The figures of the rank data the score service sent (all zero when there are none).
struct RankFigures {
    std::int32_t serverFlag = 0;
    std::int32_t serverScore = 0;
    std::int64_t aboveCount = 0;
    std::int64_t beatenCount = 0;
};

/// The percentage of computers beaten (1..99) for rank type `rankType`: from the service's counts
/// when it sent figures for the benchmark's rank type, else from the table.
int Percentile(int rankType, const RankFigures& rank, std::int64_t total);

enum class Medal { Copper, Silver, Gold };

/// Copper up to 20 percent, gold above 80 percent with a graphics score of 700 or more, silver
/// between.
Medal MedalFor(int percentile, std::int32_t graphics);

struct MedalTexts {
    std::string_view image;     ///< the medal picture
    std::string_view sentence;  ///< the text before the percentage
    std::string_view word;      ///< the medal's name in the medal line
};
MedalTexts TextsOf(Medal medal);

/// "授予这台电脑" + medal word + "奖牌。".
std::string MedalLine(Medal medal);

/// The percentage as the page shows it: "63%".
std::string FormatPercent(int percentile);

/// A sub-score badge: its text and background picture.
struct Badge {
    std::string text;
    std::string background;
    bool operator==(const Badge&) const = default;
};

/// "测试中" on blue while `kind` is being measured (`score` nothing); else the number and "分" on
/// green above the kind's threshold, on yellow otherwise.
Badge BadgeFor(ScoreKind kind, std::optional<std::int32_t> score);
/// "未测" on yellow: the sub-score's test failed.
Badge NotMeasuredBadge();

/// The name of processor or memory sub-test `index`; empty for indices without one.
std::string_view SubTestName(int index);

/// The text the description shows while sub-test `index` runs: "正在评估处理器(CPU)，进行" and its
/// name; empty for indices without a name.
std::string SubTestDescription(int index);

/// The decimal digits of a total, most significant first; a total of 0 or less has none.
std::vector<int> DigitsOf(std::int32_t total);

}  // namespace tessel
