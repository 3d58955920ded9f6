#pragma once
// The write queue of a pipe client: writers on any thread append copies of their buffers (or hand
// the buffers over), the pipe worker takes them from the front and writes them, one pipe message each.
//
// A buffer shorter than 65535 bytes is one entry; a longer one is split into a start marker,
// pieces of at most 65534 bytes and an end marker, so that every entry fits one pipe message (a
// buffer or piece whose bytes read as a marker is sent framed or in two parts instead).
// DataSize counts every entry with 28 bytes of bookkeeping on top of its length; the client's
// memory throttle compares it. Every operation holds the queue's lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tessel {

class TWriteQueue {
public:
    /// The bookkeeping counted for each entry on top of its bytes.
    static constexpr std::int64_t kEntryOverhead = 28;

    /// One queued pipe message: a piece of the queue's copy of a buffer, or a marker.
    class Entry {
    public:
        Entry(std::shared_ptr<std::vector<std::uint8_t>> storage, std::span<const std::uint8_t> bytes)
            : m_storage(std::move(storage)), m_bytes(bytes) {}
        std::span<const std::uint8_t> Bytes() const { return m_bytes; }
        std::size_t Size() const { return m_bytes.size(); }

    private:
        friend class TWriteQueue;
        std::shared_ptr<std::vector<std::uint8_t>> m_storage;  // what the bytes are a piece of
        std::span<const std::uint8_t> m_bytes;
    };

    /// Appends a copy of `buffer` (split as above). An empty buffer is queued as a start and an end
    /// marker: the reader then gets an empty message, which a 0-byte pipe message could not carry.
    void Enqueue(std::span<const std::uint8_t> buffer);
    /// Appends `buffer` itself (split as above), without a copy.
    void Enqueue(std::vector<std::uint8_t>&& buffer);
    /// Appends one marker of `kind` (a stream writer frames its pieces itself). Buffers given to
    /// Enqueue never go as a marker: one whose bytes read as a marker is sent between markers.
    void EnqueueMarker(std::uint32_t kind);
    /// The front entry, or nothing when the queue is empty.
    std::optional<Entry> Dequeue();
    /// Drops every entry.
    void Clear();
    /// Takes back an entry that was written: the memory of a copy whose last piece it was serves
    /// a later copy, so a stream of large writes does not map fresh memory for each.
    void Recycle(Entry entry);

    std::int64_t DataSize() const;
    std::size_t Count() const;
    /// The empty event: set while the queue holds nothing.
    bool Empty() const;

    /// Waits up to `timeout` for the queue to be empty; true when it is.
    bool WaitForEmpty(std::chrono::milliseconds timeout) const;
    /// Waits until the queue holds an entry (true) or `stop` is set (false; set it, then call
    /// WakeWaiters).
    bool WaitForData(const std::atomic<bool>& stop) const;
    /// Wakes every waiter to look at its condition again.
    void WakeWaiters();

private:
    static constexpr std::size_t kMaxSpareBuffers = 8;
    static constexpr std::size_t kMaxSpareBytes = std::size_t{4} * 1024 * 1024;

    std::vector<std::uint8_t> TakeSpare(std::size_t size);
    // Queues the pipe messages of `storage`, which the entries then share.
    void EnqueueOwned(std::shared_ptr<std::vector<std::uint8_t>> storage);
    void Append(std::vector<Entry>&& entries);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<Entry> m_entries;
    std::int64_t m_dataSize = 0;
    std::vector<std::vector<std::uint8_t>> m_spare;  // memory of written copies, for the next ones
    std::size_t m_spareBytes = 0;
};

}  // namespace tessel
