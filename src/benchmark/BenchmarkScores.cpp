/*
 * Turns a run's raw measurements into stored and shown figures. Processor groups, the graphics
 * frame rate, the memory result and the disk throughputs become sub-scores, which are summed into
 * a total. That total, or the server's rank figures, then becomes a percentile, a medal, badges
 * and texts. The functions share only constant tables, RoundHalfEven for rounding and
 * ClampSubScore for the bound 0..kMaxSubScore. For graphics a score of −1 means unmeasured, so
 * graphics differs from the other kinds in IsMeasured and RunCompleted.
 */
#include "benchmark/BenchmarkScores.h"

#include <algorithm>
#include <cmath>

namespace tessel {
namespace {

// Graphics scores with their own message (Round(frame rate × 500) + 300 reaches them through a
// negative frame rate), and the message of every other failure.
struct GraphicsMessage {
    std::int32_t score;
    std::string_view text;
};
// GraphicsScore matches a negative score against these exactly. For example, a frame rate of
// −0.604 gives RoundHalfEven(−302) + 300 = −2.
constexpr std::array<GraphicsMessage, 5> kGraphicsMessages = {{
    {-1, "错误：未检测到DirectX 9.0或您的显卡不支持!\r建议：请检查显卡驱动是否正常安装，显卡硬件加速是否开启。"},
    {-2, "提示：您取消了显卡性能测试，无法获得正确的测试结果。"},
    {-3, "错误：由于系统原因显卡性能测试失败。"},
    {-4, "提示：您按下了Ctrl+Alt+Del，无法获得正确的测试结果。"},
    {-255, "提示：显卡性能测试结果异常，得分无效。"},
}};
constexpr std::string_view kGraphicsRunFailed = "错误：由于系统原因显卡性能测试失败。";
constexpr std::string_view kGraphicsInvalid = "提示：显卡性能测试结果异常，得分无效。";

// Counts beyond this are not a real service's answer; keeping below it keeps count × 100 exact.
constexpr std::int64_t kMaxRankCount = 1'000'000'000'000'000;

// The negated comparison also sends NaN to 0. Values in range are truncated toward zero.
std::int32_t ClampSubScore(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= kMaxSubScore) return kMaxSubScore;
    return static_cast<std::int32_t>(value);
}

// A throughput that is no result: not a number, infinite or below 0.
double UsableThroughput(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

constexpr std::array<std::string_view, 10> kSubTestNames = {
    "整形数字排序", "位域运算",     "浮点模拟运算",   "傅立叶运算",     "矩阵赋值运算",
    "IDEA解密运算", "神经网络测试", "最大公因子运算", "哈夫曼压缩运算", "浮点多项式计算",
};

}  // namespace

const std::array<std::int32_t, 99> kPercentileTable = {
    3483,  4719,  5274,  5661,  6048,  6408,  6711,  6978,   7209,   7419,  7623,  7833,  8028,  8208,  8376,
    8526,  8661,  8793,  8922,  9048,  9168,  9282,  9390,   9492,   9594,  9693,  9783,  9870,  9954,  10038,
    10119, 10200, 10290, 10380, 10482, 10587, 10698, 10815,  10938,  11061, 11190, 11328, 11457, 11589, 11715,
    11841, 11970, 12099, 12237, 12384, 12537, 12693, 12858,  13026,  13197, 13362, 13542, 13731, 13959, 14259,
    14661, 15120, 15627, 16173, 16806, 17637, 18684, 19929,  21573,  23400, 25113, 26697, 28374, 29889, 31440,
    33144, 34830, 36681, 38820, 41094, 43239, 45339, 47571,  50205,  52926, 55545, 57957, 60222, 62586, 65010,
    67653, 70791, 74043, 77814, 83256, 89982, 98391, 111285, 130119,
};

std::int32_t ScoreOf(const BenchmarkScores& scores, ScoreKind kind) {
    switch (kind) {
        case ScoreKind::Processor:
            return scores.processor;
        case ScoreKind::Graphics:
            return scores.graphics;
        case ScoreKind::Memory:
            return scores.memory;
        case ScoreKind::Disk:
            return scores.disk;
    }
    return 0;
}

bool IsMeasured(const BenchmarkScores& scores, ScoreKind kind) {
    const std::int32_t score = ScoreOf(scores, kind);
    // A graphics score of 0 counts as measured, while the other kinds need more than 0, because
    // graphics uses −1 for unmeasured.
    return kind == ScoreKind::Graphics ? score >= 0 : score > 0;
}

bool AllMeasured(const BenchmarkScores& scores) {
    return scores.total > 0 && std::all_of(kScoreKinds.begin(), kScoreKinds.end(),
                                           [&](ScoreKind kind) { return IsMeasured(scores, kind); });
}

bool RunCompleted(const BenchmarkScores& scores) {
    // Unlike AllMeasured, this accepts graphics −1 (a skipped graphics test) and a disk score of
    // 0.
    return scores.total > 0 && scores.processor > 0 && scores.memory > 0 && scores.disk >= 0 && scores.graphics >= -1;
}

bool LacksGraphics(const BenchmarkScores& scores) {
    return RunCompleted(scores) && scores.graphics < 0;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For −2.5 the floor is −3, fmod gives
// −1, so the result is −2.
double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5) return lower;
    if (fraction > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

std::int32_t ProcessorScore(std::int64_t group1, std::int64_t group3) {
    // Each group is clamped before adding, so negative or oversized inputs cannot wrap, and the
    // sum is capped again.
    const std::int64_t sum =
        std::clamp<std::int64_t>(group1, 0, kMaxSubScore) + std::clamp<std::int64_t>(group3, 0, kMaxSubScore);
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, kMaxSubScore));
}

GraphicsOutcome GraphicsScore(std::optional<int> runResult, double framesPerSecond) {
    GraphicsOutcome outcome;
    // A missing or nonzero library result gets the generic failure message before the frame rate
    // is looked at.
    if (!runResult || *runResult != 0) {
        outcome.message = kGraphicsRunFailed;
        return outcome;
    }
    if (!std::isfinite(framesPerSecond)) {
        outcome.message = kGraphicsInvalid;
        return outcome;
    }
    // For example, 60 frames per second gives 30000 + 300 = 30300, before ClampSubScore caps it.
    const double score = RoundHalfEven(framesPerSecond * 500.0) + 300.0;
    if (score < 0.0) {
        outcome.message = kGraphicsInvalid;
        // Each match overwrites the message. A negative score matching no entry keeps
        // kGraphicsInvalid, and outcome.measured stays unset.
        for (const GraphicsMessage& known : kGraphicsMessages) {
            if (score == known.score) outcome.message = known.text;
        }
        return outcome;
    }
    outcome.measured = true;
    outcome.score = std::min<std::int32_t>(ClampSubScore(score), kMaxSubScore);
    return outcome;
}

std::int32_t MemoryScore(std::int64_t result) {
    // For example, a result of 1000 gives 1200 × 3 = 3600. Negative results count as 0.
    const double rounded = RoundHalfEven(static_cast<double>(std::max<std::int64_t>(result, 0)) * 1.2);
    return ClampSubScore(rounded * 3.0);
}

std::optional<std::int32_t> DiskScore(double read, double write) {
    read = UsableThroughput(read);
    write = UsableThroughput(write);
    double base = 0.0;
    // When only one throughput is usable, it is used alone. When both are 0, base is 0 and the
    // function returns nullopt. For example, read 100 and write 50 average to 75, giving 2250.
    if (read == 0.0) {
        base = RoundHalfEven(write);
    } else if (write == 0.0) {
        base = RoundHalfEven(read);
    } else {
        base = RoundHalfEven((read + write) / 2.0);
    }
    if (base <= 0.0) return std::nullopt;
    const double score = base * 30.0;
    // For example, a base of 700 gives 21000, which is above 20000, so the score is 1000.
    if (score > 20000.0) return 1000;
    return ClampSubScore(score);
}

std::int32_t TotalScore(const BenchmarkScores& scores) {
    std::int64_t total = 0;
    // Each sub-score is clamped to 0..kMaxSubScore, so a graphics −1 adds nothing.
    for (ScoreKind kind : kScoreKinds) total += std::clamp<std::int64_t>(ScoreOf(scores, kind), 0, kMaxSubScore);
    return static_cast<std::int32_t>(total);
}

int PercentileOfScore(std::int64_t score) {
    for (std::size_t i = 0; i < kPercentileTable.size(); ++i) {
        // The result is the first position i whose entry doubled is at least the score, plus 1.
        // Scores above every doubled entry give 99.
        if (score <= std::int64_t{2} * kPercentileTable[i]) return static_cast<int>(i) + 1;
    }
    return 99;
}

int Percentile(int rankType, const RankFigures& rank, std::int64_t total) {
    // Server figures are used only for this rank type and when the server flag is set. Counts are
    // clamped to kMaxRankCount so that × 100 stays exact in 64 bits.
    if (rankType == kBenchmarkRankType && rank.serverFlag != 0) {
        const std::int64_t above = std::clamp<std::int64_t>(rank.aboveCount, 0, kMaxRankCount);
        const std::int64_t beaten = std::clamp<std::int64_t>(rank.beatenCount, 0, kMaxRankCount);
        if (above + beaten != 0) {
            // This is integer division. For example, 30 above and 70 beaten give 70; the result is
            // then held to 1..99.
            const std::int64_t percent = beaten * 100 / (above + beaten);
            return static_cast<int>(std::clamp<std::int64_t>(percent, 1, 99));
        }
        return PercentileOfScore(rank.serverScore);
    }
    return PercentileOfScore(total);
}

Medal MedalFor(int percentile, std::int32_t graphics) {
    // Gold needs both a percentile above 80 and graphics of at least 700. A high percentile with
    // weaker graphics stays Silver.
    if (percentile <= 20) return Medal::Copper;
    if (percentile > 80 && graphics >= 700) return Medal::Gold;
    return Medal::Silver;
}

MedalTexts TextsOf(Medal medal) {
    switch (medal) {
        case Medal::Copper:
            return {"pc_copper", "这台电脑可以流畅地上网聊天、办公炒股和玩小游戏。击败了全国 ", " 青铜 "};
        case Medal::Silver:
            return {"pc_silver", "这台电脑可以流畅地玩一般游戏和播放高清影音。击败了全国 ", " 白银 "};
        case Medal::Gold:
            return {"pc_gold", "这台电脑可以流畅地玩大型游戏等各种发烧娱乐！击败了全国 ", " 黄金 "};
    }
    return {};
}

std::string MedalLine(Medal medal) {
    return "授予这台电脑" + std::string(TextsOf(medal).word) + "奖牌。";
}

std::string FormatPercent(int percentile) {
    return std::to_string(percentile) + "%";
}

Badge BadgeFor(ScoreKind kind, std::optional<std::int32_t> score) {
    if (!score) return {"测试中", "scorebg_blue"};
    constexpr std::array<std::int32_t, 4> kGreenAbove = {599, 9, 89, 39};
    // The thresholds are indexed by the kind's underlying value, and green needs a score strictly
    // above its threshold. With no score the badge shows that the test is running.
    const bool green = *score > kGreenAbove[static_cast<std::size_t>(kind)];
    return {std::to_string(*score) + "分", green ? "scorebg_green" : "scorebg_yellow"};
}

Badge NotMeasuredBadge() {
    return {"未测", "scorebg_yellow"};
}

std::string_view SubTestName(int index) {
    // An out-of-range index gives an empty view, which SubTestDescription turns into an empty
    // string.
    if (index < 0 || index >= static_cast<int>(kSubTestNames.size())) return {};
    return kSubTestNames[static_cast<std::size_t>(index)];
}

std::string SubTestDescription(int index) {
    const std::string_view name = SubTestName(index);
    if (name.empty()) return {};
    return "正在评估处理器(CPU)，进行" + std::string(name);
}

std::vector<int> DigitsOf(std::int32_t total) {
    std::vector<int> digits;
    // Digits are produced most significant first: 305 gives {3, 0, 5}. A total of 0 or below gives
    // an empty vector.
    for (std::int32_t rest = total; rest > 0; rest /= 10) digits.insert(digits.begin(), static_cast<int>(rest % 10));
    return digits;
}

}  // namespace tessel
