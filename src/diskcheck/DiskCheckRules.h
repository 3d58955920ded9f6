#pragma once
// The disk check's rules: the block size, the seven response classes a block read falls into,
// the size and remaining-time texts, and when a scan's counts call for a backup.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace tessel {

/// Every read of the scan covers this many bytes (the last one of a range may be shorter).
inline constexpr std::uint64_t kCheckBlockSize = 0x40000;

inline constexpr int kResponseClasses = 7;
/// The class of a block that could not be read.
inline constexpr int kFailedClass = 7;

struct ResponseClassInfo {
    const char* title;   // "优良"
    const char* legend;  // "<3毫秒响应"
};
/// Titles and legends of classes 1 to 7 (index 0 is class 1). Class 3's legend reads "<20毫秒响应"
/// although its limit is 30 ms: the limits below decide, the legend is only a caption.
const ResponseClassInfo& ResponseClass(int responseClass);

/// The class of one block read: 7 when the read failed, else the first class whose limit (3, 12,
/// 30, 120, 600 whole milliseconds) the latency does not exceed, else 6.
int ClassOfRead(bool failed, std::int64_t latencyMilliseconds);

/// Blocks counted per class; index 0 is class 1.
using ClassCounts = std::array<std::uint64_t, kResponseClasses>;

/// A damaged disk: at least 50 blocks over 600 ms, or any block that could not be read.
bool NeedsBackupAdvice(const ClassCounts& counts);

/// Seconds left: the blocks still to read at the pace of those read so far (rounded); 0 before
/// the first block.
std::int64_t RemainingSeconds(std::uint64_t totalBytes, std::uint64_t blocksRead, std::chrono::seconds elapsed);

/// "1小时2分3秒": parts that are zero are left out, so 0 seconds is "".
std::string RemainingTimeText(std::int64_t seconds);

}  // namespace tessel
