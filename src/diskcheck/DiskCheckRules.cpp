/*
 * Turns each block read into one of seven response classes and derives the texts and advice from
 * them. Titles come from a fixed table, the class from latency limits, the backup advice from the
 * per-class counts, and the remaining time from the pace of the reads so far.
 */
#include "diskcheck/DiskCheckRules.h"

#include <cmath>

namespace tessel {
namespace {

constexpr std::array<ResponseClassInfo, kResponseClasses> kClasses = {{
    {"优良", "<3毫秒响应"},
    {"良好", "<12毫秒响应"},
    {"正常", "<20毫秒响应"},
    {"瑕疵", "<120毫秒响应"},
    {"丢失", "<600毫秒响应"},
    {"严重", ">600毫秒响应"},
    {"损坏", "无法读取"},
}};

// Inclusive upper limits in milliseconds for classes 1 to 5; anything above the last one is class
// 6.
constexpr std::array<std::int64_t, 5> kLimits = {3, 12, 30, 120, 600};

}  // namespace

const ResponseClassInfo& ResponseClass(int responseClass) {
    // Clamps out-of-range classes instead of failing: 0 shows class 1's caption, 9 shows class
    // 7's.
    const int index = responseClass < 1                  ? 0
                      : responseClass > kResponseClasses ? kResponseClasses - 1
                                                         : responseClass - 1;
    return kClasses[static_cast<std::size_t>(index)];
}

int ClassOfRead(bool failed, std::int64_t latencyMilliseconds) {
    if (failed) return kFailedClass;
    for (std::size_t i = 0; i < kLimits.size(); ++i) {
        // The limits are inclusive: 30 ms gives class 3, 31 ms gives class 4, and 601 ms falls
        // through to class 6.
        if (latencyMilliseconds <= kLimits[i]) return static_cast<int>(i) + 1;
    }
    return 6;
}

bool NeedsBackupAdvice(const ClassCounts& counts) {
    // Index 5 is class 6 (over 600 ms) and index 6 is class 7 (unreadable).
    return counts[5] >= 50 || counts[6] >= 1;
}

std::int64_t RemainingSeconds(std::uint64_t totalBytes, std::uint64_t blocksRead, std::chrono::seconds elapsed) {
    if (blocksRead == 0) return 0;
    const double total = static_cast<double>(totalBytes) / static_cast<double>(kCheckBlockSize);
    // Total blocks are taken as a fraction here: with 1000 blocks in total and 250 read in 60 s,
    // this gives 750 / 250 × 60 = 180 seconds.
    const double left = (total - static_cast<double>(blocksRead)) / static_cast<double>(blocksRead) *
                        static_cast<double>(elapsed.count());
    // Once the reads pass the total, `left` turns negative and the result stays at 0.
    return left > 0 ? std::llround(left) : 0;
}

std::string RemainingTimeText(std::int64_t seconds) {
    if (seconds <= 0) return {};
    // 3723 seconds splits into 1 hour, 2 minutes and 3 seconds, while 3600 gives only "1小时".
    const std::int64_t s = seconds % 60;
    const std::int64_t m = seconds / 60 % 60;
    const std::int64_t h = seconds / 3600;
    std::string text;
    if (h > 0) text += std::to_string(h) + "小时";
    if (m > 0) text += std::to_string(m) + "分";
    if (s > 0) text += std::to_string(s) + "秒";
    return text;
}

}  // namespace tessel
