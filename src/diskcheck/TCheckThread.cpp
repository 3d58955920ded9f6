/*
 * Runs a scan's read-and-time loop and wraps it in a worker thread. RunCheck walks the entry's
 * range in blockSize steps, turns each read into a BlockResult with its time and class, and passes
 * results to deliver in batches. TCheckThread::Start opens the reader on the worker thread, runs
 * RunCheck with the results handler, closes the reader and then calls the ended handler. The
 * jthread's stop token, checked before each read, is the only way to end the loop early.
 */
#include "diskcheck/TCheckThread.h"

#include <algorithm>

#include "base/Log.h"
#include "diskcheck/DiskCheckRules.h"

namespace tessel {
namespace {

// A batch is handed over at the latest when it holds this many results, whatever the clock says.
constexpr std::size_t kLargestBatch = 4096;

}  // namespace

CheckEnd RunCheck(const TDISKINFO& entry, std::uint64_t blockSize, BlockReader* reader, Clock& clock,
                  const std::stop_token& stop, const std::function<void(std::vector<BlockResult>)>& deliver,
                  std::chrono::milliseconds batchInterval) {
    CheckEnd end;
    // opened only records whether a reader was given. A zero block size returns with opened set
    // and no blocks read.
    end.opened = reader != nullptr;
    if (reader == nullptr || blockSize == 0) return end;

    std::vector<BlockResult> batch;
    auto lastDelivery = clock.Now();
    // The batch is moved out and then cleared, so it is usable and empty again. With no deliver
    // function the results are dropped.
    const auto handOver = [&] {
        if (batch.empty()) return;
        if (deliver) deliver(std::move(batch));
        batch.clear();
        lastDelivery = clock.Now();
    };

    std::uint64_t position = entry.startOffset;
    while (position < entry.endOffset) {
        if (stop.stop_requested()) {
            end.stopped = true;
            break;
        }
        // The last block may be short: a range of 0 … 600 KiB at 256 KiB reads 256, 256 and then
        // 88 KiB.
        const auto length = static_cast<std::size_t>(std::min(blockSize, entry.endOffset - position));
        const auto before = clock.Now();
        const BlockRead read = reader->Read(position, length);
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now() - before);
        const bool complete = read.ok && read.bytes == length;
        // A read that ends early without an error met the end of the device: the range is longer
        // than the disk (it changed since the list was read). What was read counts; the scan ends.
        const bool deviceEnded = read.ok && read.bytes < length;
        // An ok read of zero bytes is not counted, though the scan still ends below. A failed read
        // is counted even when no bytes came back.
        if (complete || !read.ok || read.bytes > 0) {
            BlockResult result;
            result.block = end.blocks;
            result.offset = position;
            // Records the length asked for, not the number of bytes the read returned.
            result.bytes = static_cast<std::uint32_t>(length);
            result.latencyMicroseconds =
                static_cast<std::uint32_t>(std::clamp<std::int64_t>(elapsed.count(), 0, UINT32_MAX));
            result.failed = !read.ok;
            // The class uses whole milliseconds, so 1999 µs counts as 1 ms.
            result.responseClass = static_cast<std::uint8_t>(ClassOfRead(result.failed, elapsed.count() / 1000));
            batch.push_back(result);
            ++end.blocks;
        }
        if (deviceEnded) {
            end.deviceEnded = true;
            TESSEL_TRACE("diskcheck", "disk check: " << entry.device << " ended at byte " << position + read.bytes
                                                     << ", before the range's end");
            break;
        }
        position += length;
        // Checked after each block: a hand-over happens at 4096 results or once the interval has
        // passed since the last hand-over, whichever comes first.
        if (batch.size() >= kLargestBatch || clock.Now() - lastDelivery >= batchInterval) handOver();
    }
    // Also runs after a stop or a device end, so every counted block is delivered before RunCheck
    // returns.
    handOver();
    return end;
}

TCheckThread::TCheckThread(TDISKINFO entry, std::uint64_t blockSize, OpenBlockReader open, Clock& clock,
                           Handlers handlers)
    : m_entry(std::move(entry)),
      m_blockSize(blockSize),
      m_open(std::move(open)),
      m_clock(clock),
      m_handlers(std::move(handlers)) {}

TCheckThread::~TCheckThread() {
    RequestStop();
    if (m_thread.joinable()) m_thread.join();
}

void TCheckThread::Start() {
    // A jthread stays joinable after its work ends until it is joined, which happens only in the
    // destructor. So each TCheckThread runs at most once.
    if (m_thread.joinable()) return;
    // Set before the thread is created, so Running is already true when Start returns.
    m_running = true;
    m_startTime = m_clock.Now();
    m_thread = std::jthread([this](const std::stop_token& stop) {
        // The open runs on the worker thread, so a slow open does not hold up the caller. With no
        // opener, the check is treated as an open that failed.
        BlockReaderOpening opening = m_open ? m_open(m_entry) : BlockReaderOpening{};
        CheckEnd end;
        if (opening.reader) {
            end = RunCheck(m_entry, m_blockSize, opening.reader.get(), m_clock, stop, m_handlers.results);
        } else {
            end.permissionDenied = opening.permissionDenied;
            end.error = opening.error;
            TESSEL_TRACE("diskcheck", "disk check: " << m_entry.diskDevice << " cannot be opened: " << opening.error);
        }
        opening.reader.reset();  // the disk is closed before the end is told
        if (m_handlers.ended) m_handlers.ended(end);
        // Cleared only after the ended handler has returned.
        m_running = false;
    });
}

void TCheckThread::RequestStop() {
    // Only sets the stop token; RunCheck sees it before its next read. On a thread that was never
    // started this does nothing.
    m_thread.request_stop();
}

}  // namespace tessel
