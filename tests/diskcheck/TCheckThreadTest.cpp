/*
 * Tests RunCheck, the per-block scan loop, against a scripted disk on a manual clock, then
 * TCheckThread, which runs that loop on its own thread, and CheckScan, which tallies result
 * batches. Each read advances the clock by a latency the test sets, so every block's response
 * class and every batch boundary follows from those numbers and not from real time. The thread
 * tests block on a condition variable that the ended handler signals, with a 20 s limit. They then
 * check that the counts delivered through the results handler agree with the final CheckEnd and
 * with the report CheckScan::ReportOf builds from it.
 */
#include "diskcheck/TCheckThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "diskcheck/CheckScan.h"
#include "diskcheck/DiskCheckRules.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// A disk of `size` bytes whose reads take the time the test sets per offset (1 ms otherwise) on
// a manual clock; offsets in `failing` fail, and the disk ends at `deviceEnd`.
class ScriptedDisk final : public BlockReader {
public:
    explicit ScriptedDisk(ManualClock& clock) : m_clock(clock) {}

    // Records the read before anything else, so reads lists every attempt, including failing and
    // past-the-end ones; the clock moves before afterRead runs, so a handler already sees this
    // read's time spent.
    BlockRead Read(std::uint64_t offset, std::size_t length) override {
        reads.emplace_back(offset, length);
        const auto latency = latencies.find(offset);
        m_clock.Advance(latency == latencies.end() ? 1ms : latency->second);
        if (afterRead) afterRead(reads.size());
        // A failing offset wins over deviceEnd: it reports failure with 0 bytes even past the end.
        if (failing.contains(offset)) return {false, 0};
        // At or past deviceEnd a read succeeds with 0 bytes; a read that straddles it is cut, e.g.
        // deviceEnd at 2.5 blocks and a read at block 2 returns half a block.
        if (offset >= deviceEnd) return {true, 0};
        return {true, static_cast<std::size_t>(std::min<std::uint64_t>(length, deviceEnd - offset))};
    }

    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    std::map<std::uint64_t, std::chrono::milliseconds> latencies;
    std::map<std::uint64_t, bool> failing;
    // UINT64_MAX keeps every read full length unless a test shortens the disk.
    std::uint64_t deviceEnd = UINT64_MAX;
    std::function<void(std::size_t reads)> afterRead;

private:
    ManualClock& m_clock;
};

// A partition entry covering [start, end); only the offsets and size vary between tests.
TDISKINFO Entry(std::uint64_t start, std::uint64_t end) {
    TDISKINFO entry;
    entry.device = "sdz1";
    entry.diskDevice = "sdz";
    entry.startOffset = start;
    entry.endOffset = end;
    entry.totalBytes = end - start;
    return entry;
}

struct Collected {
    std::vector<BlockResult> results;
    std::size_t batches = 0;
};

// Appends each batch in arrival order, so results is indexed by block, and counts handler calls;
// the default stop token has no stop state and never ends the scan.
CheckEnd Scan(const TDISKINFO& entry, ScriptedDisk& disk, ManualClock& clock, Collected& collected,
              const std::stop_token& stop = {}) {
    return RunCheck(entry, kCheckBlockSize, &disk, clock, stop, [&](std::vector<BlockResult> batch) {
        ++collected.batches;
        collected.results.insert(collected.results.end(), batch.begin(), batch.end());
    });
}

TEST(RunCheck, EachBlockIsTimedAndClassed) {
    ManualClock clock;
    ScriptedDisk disk(clock);
    const std::uint64_t base = 1 << 20;  // a partition that starts 1 MiB into the disk
    // Ordered so neighbouring values sit on each side of a boundary: 3 ms is class 1, 4 and 12 ms
    // class 2, 30 ms class 3, 31 ms class 4, 601 ms class 6, 600 ms class 5.
    const std::pair<std::chrono::milliseconds, int> latencies[] = {
        {3ms, 1}, {4ms, 2}, {12ms, 2}, {30ms, 3}, {31ms, 4}, {601ms, 6}, {600ms, 5},
    };
    for (std::size_t i = 0; i < std::size(latencies); ++i)
        disk.latencies[base + i * kCheckBlockSize] = latencies[i].first;
    disk.failing[base + 7 * kCheckBlockSize] = true;
    Collected collected;
    const CheckEnd end = Scan(Entry(base, base + 9 * kCheckBlockSize), disk, clock, collected);
    EXPECT_TRUE(end.opened);
    EXPECT_FALSE(end.stopped);
    EXPECT_EQ(end.blocks, 9u);
    ASSERT_EQ(collected.results.size(), 9u);
    for (std::size_t i = 0; i < std::size(latencies); ++i) {
        EXPECT_EQ(collected.results[i].responseClass, latencies[i].second) << i;
        // The latency is the clock's advance during the read, e.g. 31 ms gives 31000 µs.
        EXPECT_EQ(collected.results[i].latencyMicroseconds, latencies[i].first.count() * 1000) << i;
        EXPECT_EQ(collected.results[i].offset, base + i * kCheckBlockSize);
    }
    // A failed read counts as class 7 and the scan goes on with the next block.
    EXPECT_TRUE(collected.results[7].failed);
    EXPECT_EQ(collected.results[7].responseClass, 7);
    // Block 8 has no set latency, so it takes the default 1 ms and lands in class 1.
    EXPECT_EQ(collected.results[8].responseClass, 1);
    EXPECT_EQ(collected.results[8].block, 8u);
}

TEST(RunCheck, TheLastShortBlockIsReadExactlyAndTheScanEndsAtTheRangesEnd) {
    ManualClock clock;
    ScriptedDisk disk(clock);
    const std::uint64_t start = 5 * kCheckBlockSize;
    // Three full blocks then a 4096-byte tail: the fourth read must ask for 4096 bytes, not a
    // whole block, so no read crosses end.
    const std::uint64_t end = start + 3 * kCheckBlockSize + 4096;  // a partition of 3 blocks and 4 KiB
    Collected collected;
    const CheckEnd result = Scan(Entry(start, end), disk, clock, collected);
    ASSERT_EQ(disk.reads.size(), 4u);
    EXPECT_EQ(disk.reads[3].first, start + 3 * kCheckBlockSize);
    EXPECT_EQ(disk.reads[3].second, 4096u);
    for (const auto& [offset, length] : disk.reads) EXPECT_LE(offset + length, end) << "nothing past the range";
    EXPECT_EQ(collected.results.back().bytes, 4096u);
    EXPECT_EQ(collected.results.back().responseClass, 1);
    // deviceEnded stays false because this disk returned every byte asked for.
    EXPECT_FALSE(result.deviceEnded);
}

TEST(RunCheck, ADeviceShorterThanTheRangeEndsTheScanWithoutJumpingBack) {
    ManualClock clock;
    ScriptedDisk disk(clock);
    // The list said 4 blocks, the disk has 2.5 of them now.
    disk.deviceEnd = 2 * kCheckBlockSize + kCheckBlockSize / 2;
    Collected collected;
    const CheckEnd end = Scan(Entry(0, 4 * kCheckBlockSize), disk, clock, collected);
    EXPECT_TRUE(end.deviceEnded);
    // Reads at 0, 1 and 2 blocks; the third returns half a block, which marks the device end, so
    // no fourth read is made.
    EXPECT_EQ(disk.reads.size(), 3u);
    // The half block that was read counts as read, not as damage.
    ASSERT_EQ(collected.results.size(), 3u);
    EXPECT_FALSE(collected.results[2].failed);

    // A read at the very end gives nothing: the block is not counted.
    ScriptedDisk exact(clock);
    // Here the third read, at exactly 2 blocks, returns 0 bytes: deviceEnded is set, but that read
    // yields no result, so blocks is 2.
    exact.deviceEnd = 2 * kCheckBlockSize;
    Collected none;
    const CheckEnd second = Scan(Entry(0, 4 * kCheckBlockSize), exact, clock, none);
    EXPECT_TRUE(second.deviceEnded);
    EXPECT_EQ(none.results.size(), 2u);
    EXPECT_EQ(second.blocks, 2u);
}

TEST(RunCheck, ResultsComeInBatchesOfTheClocksInterval) {
    ManualClock clock;
    ScriptedDisk disk(clock);
    disk.latencies[10 * kCheckBlockSize] = 250ms;  // one slow read closes a batch on its own
    Collected collected;
    Scan(Entry(0, 100 * kCheckBlockSize), disk, clock, collected);
    EXPECT_EQ(collected.results.size(), 100u);
    // 1 ms reads: a batch every 100 reads at most, plus the one the slow read ends.
    EXPECT_GE(collected.batches, 2u);
    EXPECT_LE(collected.batches, 3u);
    // Batching must not drop or reorder results: block numbers run 0 to 99 across all batches.
    for (std::size_t i = 0; i < collected.results.size(); ++i) EXPECT_EQ(collected.results[i].block, i);
}

TEST(RunCheck, StopEndsBeforeTheNextRead) {
    ManualClock clock;
    ScriptedDisk disk(clock);
    std::stop_source stop;
    disk.afterRead = [&](std::size_t reads) {
        // This runs inside the fifth read, so that block still completes and is reported; the stop
        // is seen before a sixth read starts.
        if (reads == 5) stop.request_stop();
    };
    Collected collected;
    const CheckEnd end = Scan(Entry(0, 100 * kCheckBlockSize), disk, clock, collected, stop.get_token());
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(disk.reads.size(), 5u);
    EXPECT_EQ(collected.results.size(), 5u) << "the results read before the stop are handed over";
}

TEST(TCheckThread, ADiskThatCannotBeOpenedCountsNothingAndReportsNothing) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<CheckEnd> ended;
    std::size_t batches = 0;
    TCheckThread::Handlers handlers;
    handlers.results = [&](const std::vector<BlockResult>&) { ++batches; };
    handlers.ended = [&](const CheckEnd& end) {
        std::lock_guard lock(mutex);
        ended = end;
        changed.notify_all();
    };
    // The opener returns no reader and reports permission denied, so the worker must call ended at
    // once with opened false.
    TCheckThread worker(
        Entry(0, 10 * kCheckBlockSize), kCheckBlockSize,
        [](const TDISKINFO&) {
            BlockReaderOpening opening;
            opening.permissionDenied = true;
            opening.error = "Permission denied";
            return opening;
        },
        clock, handlers);
    worker.Start();
    {
        std::unique_lock lock(mutex);
        // ended is set and signalled under the same mutex, so the wait cannot miss the
        // notification; 20 s bounds a worker that never ends.
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return ended.has_value(); }));
    }
    EXPECT_FALSE(ended->opened);
    EXPECT_TRUE(ended->permissionDenied);
    EXPECT_EQ(ended->blocks, 0u);
    EXPECT_EQ(batches, 0u);
    // ReportOf yields no report for a scan that never opened the disk, even with empty counts.
    EXPECT_FALSE(CheckScan::ReportOf(*ended, ClassCounts{}).has_value());
}

TEST(TCheckThread, RunsOnItsOwnThreadAndStopsOnRequestWithoutWaiting) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<CheckEnd> ended;
    CheckScan scan;
    std::mutex gate;  // the disk's reads wait here while the test holds it
    // The test holds the gate from the start, so the worker's first read blocks inside GatedDisk
    // until held.unlock.
    std::unique_lock held(gate);
    TCheckThread::Handlers handlers;
    handlers.results = [&](const std::vector<BlockResult>& batch) {
        std::lock_guard lock(mutex);
        scan.Add(batch);
    };
    handlers.ended = [&](const CheckEnd& end) {
        std::lock_guard lock(mutex);
        ended = end;
        changed.notify_all();
    };
    struct GatedDisk final : BlockReader {
        std::mutex& gate;
        explicit GatedDisk(std::mutex& g) : gate(g) {}
        BlockRead Read(std::uint64_t, std::size_t length) override {
            std::lock_guard pass(gate);
            return {true, length};
        }
    };
    TCheckThread worker(
        Entry(0, 1000 * kCheckBlockSize), kCheckBlockSize,
        [&gate](const TDISKINFO&) {
            BlockReaderOpening opening;
            opening.reader = std::make_unique<GatedDisk>(gate);
            return opening;
        },
        clock, handlers);
    worker.Start();
    EXPECT_TRUE(worker.Running());
    worker.RequestStop();  // returns although a read is held up
    held.unlock();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return ended.has_value(); }));
    EXPECT_TRUE(ended->opened);
    EXPECT_TRUE(ended->stopped);
    // At most the read that was held up completes after the stop, so at most one block is counted.
    EXPECT_LE(ended->blocks, 1u);
    // The scan fed only through the results handler matches ended->blocks, so every batch reaches
    // the handler before ended is called.
    EXPECT_EQ(scan.Blocks(), ended->blocks);
    const auto report = CheckScan::ReportOf(*ended, scan.Counts());
    ASSERT_TRUE(report.has_value());
    // GatedDisk reads move no clock time and never fail, so the report carries no backup advice.
    EXPECT_FALSE(report->backupAdvice);
}

TEST(CheckScan, CountsAndSlowBlocks) {
    CheckScan scan;
    std::vector<BlockResult> batch;
    // Classes 1 to 7 with class 1 twice; block i gets i ms so each result can be told apart.
    const std::uint8_t classes[] = {1, 1, 5, 2, 6, 7, 3, 4};
    for (std::size_t i = 0; i < std::size(classes); ++i) {
        BlockResult result;
        result.block = i;
        result.responseClass = classes[i];
        result.latencyMicroseconds = static_cast<std::uint32_t>(i * 1000);
        batch.push_back(result);
    }
    scan.Add(batch);
    // Counts are indexed by class minus one: two of class 1, one each of classes 2 to 7.
    EXPECT_EQ(scan.Counts(), (ClassCounts{2, 1, 1, 1, 1, 1, 1}));
    // Slow blocks are those of classes 5, 6 and 7 here, blocks 2, 4 and 5, in block order.
    EXPECT_EQ(scan.SlowBlocks(), (std::vector<std::uint64_t>{2, 4, 5}));
    // Latencies are kept per block as given: block 3 holds 3000.
    EXPECT_EQ(scan.Latencies()[3], 3000u);
    CheckEnd end;
    end.opened = true;
    // An opened scan whose counts include classes 5 to 7 gets a report with backup advice.
    EXPECT_TRUE(CheckScan::ReportOf(end, scan.Counts())->backupAdvice);
    scan.Reset();
    EXPECT_EQ(scan.Blocks(), 0u);
    // Reset clears the block count and the class counts.
    EXPECT_EQ(scan.Counts(), ClassCounts{});
}

}  // namespace
}  // namespace tessel
