/*
 * Writers turn each buffer into shared storage whose pieces become entries, and Append adds all of
 * them under the lock in one batch. The worker takes entries from the front with Dequeue and, once
 * one is written, passes it to Recycle, which keeps the storage's memory for a later copy when no
 * other entry still shares it. m_dataSize adds each entry's size plus kEntryOverhead on Append and
 * subtracts it on Dequeue. One condition variable serves WaitForEmpty and WaitForData; it is
 * notified on append, when the queue turns empty, on Clear and by WakeWaiters.
 */
#include "service/TWriteQueue.h"

#include <iterator>
#include <utility>

#include "service/PipeFraming.h"

namespace tessel {

void TWriteQueue::Enqueue(std::span<const std::uint8_t> buffer) {
    // One copy of the whole buffer, made outside the lock so the worker goes on writing meanwhile;
    // its pieces are views of it.
    auto copy = std::make_shared<std::vector<std::uint8_t>>(TakeSpare(buffer.size()));
    // assign reuses the spare vector's capacity, so the copy allocates only when TakeSpare found
    // no spare large enough.
    copy->assign(buffer.begin(), buffer.end());
    EnqueueOwned(std::move(copy));
}

void TWriteQueue::Enqueue(std::vector<std::uint8_t>&& buffer) {
    EnqueueOwned(std::make_shared<std::vector<std::uint8_t>>(std::move(buffer)));
}

void TWriteQueue::EnqueueOwned(std::shared_ptr<std::vector<std::uint8_t>> storage) {
    std::vector<Entry> entries;
    // Every entry holds a shared_ptr to the storage, so the storage lives until its last piece is
    // recycled or dropped.
    for (const auto& piece : PipePieces(*storage, false)) entries.emplace_back(storage, piece);
    Append(std::move(entries));
}

void TWriteQueue::EnqueueMarker(std::uint32_t kind) {
    const auto bytes = EncodePipeMarker(kind);
    auto storage = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    std::vector<Entry> entries;
    entries.emplace_back(storage, *storage);
    Append(std::move(entries));
}

void TWriteQueue::Append(std::vector<Entry>&& entries) {
    // The entries of one buffer go in together, never mixed with another writer's.
    std::int64_t size = 0;
    // The total is computed before the lock to keep the lock short; a single 100-byte entry counts
    // as 128.
    for (const auto& entry : entries) size += static_cast<std::int64_t>(entry.Size()) + kEntryOverhead;
    {
        std::lock_guard lock(m_lock);
        m_entries.insert(m_entries.end(), std::make_move_iterator(entries.begin()),
                         std::make_move_iterator(entries.end()));
        m_dataSize += size;
    }
    m_changed.notify_all();
}

std::vector<std::uint8_t> TWriteQueue::TakeSpare(std::size_t size) {
    std::lock_guard lock(m_lock);
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
        // First fit: the first spare large enough is taken, even one far larger than needed.
        if (it->capacity() < size) continue;
        std::vector<std::uint8_t> spare = std::move(*it);
        m_spare.erase(it);
        m_spareBytes -= spare.capacity();
        return spare;
    }
    return {};
}

void TWriteQueue::Recycle(Entry entry) {
    // The last owner of a copy: no other piece of it is queued or being written any more.
    if (!entry.m_storage || entry.m_storage.use_count() != 1) return;
    // The bytes are moved out before the lock, and the moved-out vector keeps its capacity for
    // reuse.
    std::vector<std::uint8_t> memory = std::move(*entry.m_storage);
    entry.m_storage.reset();
    std::lock_guard lock(m_lock);
    // Memory past 8 buffers or 4 MiB in all is freed on return; with 3.5 MiB held, a further 1 MiB
    // buffer is dropped.
    if (m_spare.size() >= kMaxSpareBuffers || m_spareBytes + memory.capacity() > kMaxSpareBytes) return;
    m_spareBytes += memory.capacity();
    m_spare.push_back(std::move(memory));
}

std::optional<TWriteQueue::Entry> TWriteQueue::Dequeue() {
    std::optional<Entry> entry;
    {
        std::lock_guard lock(m_lock);
        if (m_entries.empty()) return std::nullopt;
        entry = std::move(m_entries.front());
        m_entries.pop_front();
        m_dataSize -= static_cast<std::int64_t>(entry->Size()) + kEntryOverhead;
        // A waiter is notified only when the queue turns empty, which is the event WaitForEmpty
        // waits for.
        if (!m_entries.empty()) return entry;
    }
    m_changed.notify_all();  // now empty
    return entry;
}

void TWriteQueue::Clear() {
    {
        std::lock_guard lock(m_lock);
        m_entries.clear();
        m_dataSize = 0;
        // The spares go too; an entry being written keeps its own storage through its shared_ptr.
        m_spare.clear();
        m_spareBytes = 0;
    }
    m_changed.notify_all();
}

std::int64_t TWriteQueue::DataSize() const {
    std::lock_guard lock(m_lock);
    return m_dataSize;
}

std::size_t TWriteQueue::Count() const {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

bool TWriteQueue::Empty() const {
    std::lock_guard lock(m_lock);
    return m_entries.empty();
}

bool TWriteQueue::WaitForEmpty(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    // With a predicate, wait_for returns the predicate's value at the end, so an empty queue gives
    // true even at the timeout.
    return m_changed.wait_for(lock, timeout, [this] { return m_entries.empty(); });
}

bool TWriteQueue::WaitForData(const std::atomic<bool>& stop) const {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return !m_entries.empty() || stop.load(); });
    // A set stop gives false even when entries remain, so a stopping worker takes nothing more.
    return !m_entries.empty() && !stop.load();
}

void TWriteQueue::WakeWaiters() {
    // Taking the lock orders this wake after a waiter's look at its condition.
    { std::lock_guard lock(m_lock); }
    m_changed.notify_all();
}

}  // namespace tessel
