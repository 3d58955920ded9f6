#pragma once
// The monitoring history: every sample of the watched sensors for the last hour, and one row of
// minimum, average and maximum per sensor and minute for 30 days, in one SQLite file (WAL mode).
// One writer thread commits what is appended in batches, so the GUI thread never waits for the
// disk; a crash loses at most the last batch, never the file. Readers query on their own
// connection. Time is the samples' own (milliseconds since the Unix epoch): a minute closes and
// old rows are pruned as the samples' time moves on, so tests drive it with the samples they append.
//
// A minute closes when a sample of a later minute is committed: its samples become one row per
// sensor. A sample that comes late for a closed minute is still stored, and that minute's row is
// made anew from its samples; one older than the oldest whole minute of samples kept comes too
// late to count and is dropped. Samples are pruned by whole minutes and never before their minute
// closed, so a minute row always stands for all its samples.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessel {

/// The recorded sensors. The numbers are stored in the file and never change.
enum class HistorySensor : std::uint8_t { Cpu = 1, Graphics = 2, Disk = 3, Board = 4, Battery = 5, Fan = 6 };
inline constexpr HistorySensor kHistorySensors[] = {HistorySensor::Cpu,   HistorySensor::Graphics, HistorySensor::Disk,
                                                    HistorySensor::Board, HistorySensor::Battery,  HistorySensor::Fan};

struct HistorySample {
    std::int64_t timeMs = 0;
    HistorySensor sensor = HistorySensor::Cpu;
    std::int32_t value = 0;
    bool operator==(const HistorySample&) const = default;
};

/// One point of a range: the start of its bucket and the values that fell in it.
struct HistoryPoint {
    std::int64_t timeMs = 0;
    double minimum = 0;
    double average = 0;
    double maximum = 0;
    bool operator==(const HistoryPoint&) const = default;
};

struct HistoryStats {
    double minimum = 0;
    double average = 0;
    double maximum = 0;
    std::int64_t count = 0;  ///< samples the figures stand for
    bool operator==(const HistoryStats&) const = default;
};

class HistoryStore {
public:
    struct Options {
        std::filesystem::path file;
        /// How long appended samples wait before the writer commits them together.
        std::chrono::milliseconds commitEvery{2000};
        /// Samples are kept this long behind the newest one; minute rows the second.
        std::int64_t sampleKeepMs = 3'600'000;
        std::int64_t minuteKeepMs = 30LL * 86'400'000;
    };

    /// Opens the file (made, with its folder, when missing) and starts the writer; null with
    /// `error` set when the file cannot be used (no folder, not a database, a newer layout).
    static std::unique_ptr<HistoryStore> Open(const Options& options, std::string& error);
    /// Commits what is queued and stops the writer.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    /// Queues samples for the writer; never waits for the disk. Samples of a sensor not listed in
    /// kHistorySensors or with a time before the epoch or after the year 9999 are left out. A
    /// second sample of a sensor at the same millisecond replaces the first.
    void Append(std::span<const HistorySample> samples);
    /// Waits until every sample appended before the call is committed (its minutes closed and
    /// old rows pruned as far as its time says). When the commit fails, it returns after the
    /// attempt with LastError set; the samples stay queued for the writer's next round.
    void Flush();

    /// `sensor` over [fromMs, toMs) in buckets of `bucketMs` (≤ 0: one point per stored row), in
    /// time order: read from the samples while the range lies within their hour, else from the
    /// minute rows. A bucket without rows gives no point. Buckets start at multiples of
    /// `bucketMs` since the epoch, so a chart's points stay put as its range slides; the first
    /// may start before `fromMs` and then holds only the rows from `fromMs` on. A row belongs to
    /// the range by its time: a sample's own, a minute row's start. Buckets of whole hours beyond
    /// the samples' hour are summed from hour rows (an hour row stands for its minutes closed so
    /// far, and belongs to the range by its start): a month is read as 720 rows.
    std::vector<HistoryPoint> Range(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs,
                                    std::int64_t bucketMs) const;
    /// Range and Stats of the same rows in one reading, as a chart with its legend wants them.
    struct RangeAndStats {
        std::vector<HistoryPoint> points;
        std::optional<HistoryStats> stats;
    };
    RangeAndStats Read(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs, std::int64_t bucketMs) const;
    /// Minimum, count-weighted average and maximum of `sensor` over [fromMs, toMs), from the same
    /// rows Range reads; nothing without rows.
    std::optional<HistoryStats> Stats(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs) const;

    /// The time of the newest committed sample; nothing while the file holds none.
    std::optional<std::int64_t> NewestTime() const;
    /// Bytes on disk: the file with its write-ahead log.
    std::uint64_t FileBytes() const;
    /// Why the last commit or read failed; empty once a commit succeeds again.
    std::string LastError() const;

private:
    struct Impl;
    explicit HistoryStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tessel
