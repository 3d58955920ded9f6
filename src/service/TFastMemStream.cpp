/*
 * A growable byte buffer with a read/write position, kept in one realloc'd block that the
 * FreeMemory deleter frees. Write and SetSize grow it through Reserve and zero any bytes between
 * the old size and where new data starts. Read copies out from the position and never grows the
 * buffer. Tail reserves room that the caller fills in place, and Extend then counts those bytes. A
 * move leaves the source empty with zero capacity.
 */
#include "service/TFastMemStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace tessel {

TFastMemStream::TFastMemStream(TFastMemStream&& other) noexcept
    : m_memory(std::move(other.m_memory)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0)),
      m_position(std::exchange(other.m_position, 0)) {}

TFastMemStream& TFastMemStream::operator=(TFastMemStream&& other) noexcept {
    if (this != &other) {
        m_memory = std::move(other.m_memory);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_size = std::exchange(other.m_size, 0);
        m_position = std::exchange(other.m_position, 0);
    }
    return *this;
}

std::size_t TFastMemStream::GrownCapacity(std::size_t requested) {
    // Example: requested 1000 gives 66535; requested 100000 gives 125000.
    if (requested < 65536) return requested + 65535;
    return requested + requested / 4;
}

void TFastMemStream::FreeMemory::operator()(std::uint8_t* memory) const {
    std::free(memory);
}

void TFastMemStream::Reserve(std::size_t capacity) {
    if (capacity <= m_capacity) return;
    const std::size_t grown = GrownCapacity(capacity);
    // realloc: a large block grows by remapping its pages rather than copying them, which keeps the
    // many small steps of a message collected piece by piece cheap. The bytes past the size are
    // never read, so they are left as they come.
    auto* memory = static_cast<std::uint8_t*>(std::realloc(m_memory.get(), grown));
    if (memory == nullptr) throw std::bad_alloc();
    (void)m_memory.release();
    m_memory.reset(memory);
    m_capacity = grown;
}

void TFastMemStream::SetSize(std::size_t size) {
    if (size > m_size) {
        Reserve(size);
        std::memset(m_memory.get() + m_size, 0, size - m_size);
    }
    m_size = size;
    // Shrinking pulls a position that is past the new end back to it.
    m_position = std::min(m_position, m_size);
}

std::size_t TFastMemStream::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    const std::size_t end = m_position + bytes.size();
    if (end > m_size) {
        Reserve(end);
        // Example: size 10, position 15, writing 4 bytes zeroes bytes 10 to 14 and leaves the size
        // at 19.
        if (m_position > m_size) std::memset(m_memory.get() + m_size, 0, m_position - m_size);
        m_size = end;
    }
    std::memcpy(m_memory.get() + m_position, bytes.data(), bytes.size());
    m_position = end;
    return bytes.size();
}

std::size_t TFastMemStream::Read(std::span<std::uint8_t> bytes) {
    // A position at or past the end reads nothing.
    if (m_position >= m_size) return 0;
    const std::size_t count = std::min(bytes.size(), m_size - m_position);
    if (count != 0) std::memcpy(bytes.data(), m_memory.get() + m_position, count);
    m_position += count;
    return count;
}

std::span<std::uint8_t> TFastMemStream::Tail(std::size_t count) {
    // Only the capacity grows; the size stays until Extend.
    Reserve(m_size + count);
    return {m_memory.get() + m_size, count};
}

void TFastMemStream::Extend(std::size_t count) {
    // Compared against the room left, not m_size + count, so a huge count cannot overflow past the
    // check.
    if (count > m_capacity - m_size) throw std::length_error("TFastMemStream::Extend past its capacity");
    m_size += count;
}

void TFastMemStream::Clear() {
    m_memory.reset();
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
}

}  // namespace tessel
