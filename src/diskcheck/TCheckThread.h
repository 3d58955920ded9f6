#pragma once
// The scan's worker: reads the entry's byte range block by block, times each read on the clock
// and hands the results over in batches. The disk is opened read-only; a disk that cannot be
// opened reads nothing and counts nothing. Stopping is a request that returns at once: a read in
// progress on a slow disk may take seconds, and the page must not wait for it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "diskcheck/BlockReader.h"
#include "diskcheck/DiskList.h"

namespace tessel {

/// One block read.
struct BlockResult {
    std::uint64_t block = 0;   // number in read order, from 0
    std::uint64_t offset = 0;  // byte offset on the disk
    std::uint32_t bytes = 0;   // bytes asked for (the last block of a range may be short)
    std::uint32_t latencyMicroseconds = 0;
    bool failed = false;
    std::uint8_t responseClass = 0;  // 1 … 7, from the whole milliseconds
};

/// How a scan ended.
struct CheckEnd {
    bool opened = false;            // false: nothing was read, and nothing is to be reported
    bool permissionDenied = false;  // the open failed for want of the right to read the disk
    std::string error;
    bool stopped = false;      // stopped before the range's end
    bool deviceEnded = false;  // the device ended before the range did
    std::uint64_t blocks = 0;
};

/// The scan itself, on the calling thread: `deliver` gets the results in batches (at least every
/// `batchInterval` of the clock, and at the end).
CheckEnd RunCheck(const TDISKINFO& entry, std::uint64_t blockSize, BlockReader* reader, Clock& clock,
                  const std::stop_token& stop, const std::function<void(std::vector<BlockResult>)>& deliver,
                  std::chrono::milliseconds batchInterval = std::chrono::milliseconds(100));

class TCheckThread {
public:
    struct Handlers {
        /// Called on the worker's thread with each batch, in order.
        std::function<void(std::vector<BlockResult>)> results;
        /// Called on the worker's thread once, after the last batch.
        std::function<void(const CheckEnd&)> ended;
    };

    TCheckThread(TDISKINFO entry, std::uint64_t blockSize, OpenBlockReader open, Clock& clock, Handlers handlers);
    /// Asks the worker to stop and waits for it.
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

    void Start();
    /// The worker stops before its next read; returns at once.
    void RequestStop();
    /// Between Start and the end handler's return.
    bool Running() const { return m_running.load(); }
    /// When the worker started (the clock's time), for the remaining time.
    Clock::TimePoint StartTime() const { return m_startTime; }

private:
    TDISKINFO m_entry;
    std::uint64_t m_blockSize;
    OpenBlockReader m_open;
    Clock& m_clock;
    Handlers m_handlers;
    Clock::TimePoint m_startTime{};
    std::atomic<bool> m_running{false};
    std::jthread m_thread;
};

}  // namespace tessel
