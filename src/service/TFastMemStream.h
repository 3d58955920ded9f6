#pragma once
// A memory stream for pipe messages: the read stream of the pipe worker, the multi-part message
// being collected, and the stream handed to OnPipeMessage.
//
// Its capacity grows in large steps, so that a message collected from many 64 KB pieces is not
// copied at every piece: by 65535 bytes when the requested capacity is below 65536, else by a
// quarter of the requested capacity. Emptying it (SetSize(0)) keeps the memory for the next
// message; Clear() gives it back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tessel {

class TFastMemStream {
public:
    TFastMemStream() = default;
    TFastMemStream(TFastMemStream&& other) noexcept;
    TFastMemStream& operator=(TFastMemStream&& other) noexcept;
    TFastMemStream(const TFastMemStream&) = delete;
    TFastMemStream& operator=(const TFastMemStream&) = delete;
    ~TFastMemStream() = default;

    /// The capacity reserved when `requested` bytes no longer fit.
    static std::size_t GrownCapacity(std::size_t requested);

    std::size_t Size() const { return m_size; }
    /// Changes the size (new bytes are zero); the position moves back to the end when it was past it.
    void SetSize(std::size_t size);
    std::size_t Position() const { return m_position; }
    /// Any position, also past the end (a later Write fills the gap with zeros).
    void SetPosition(std::size_t position) { m_position = position; }
    std::size_t Capacity() const { return m_capacity; }

    /// Writes at the position, extending the stream; returns the count written.
    std::size_t Write(std::span<const std::uint8_t> bytes);
    /// Reads from the position; returns the count read (less at the end).
    std::size_t Read(std::span<std::uint8_t> bytes);

    /// Room for `count` more bytes past the end, to be filled in place (say by a receive) and then
    /// added with Extend; its bytes are not initialised. Valid until the stream next changes.
    std::span<std::uint8_t> Tail(std::size_t count);
    /// Adds to the stream `count` bytes written into the last Tail; the position stays.
    void Extend(std::size_t count);

    /// Empties the stream and releases its memory.
    void Clear();

    /// The whole content, whatever the position.
    std::span<const std::uint8_t> Bytes() const { return {m_memory.get(), m_size}; }
    std::span<std::uint8_t> Bytes() { return {m_memory.get(), m_size}; }

private:
    struct FreeMemory {
        void operator()(std::uint8_t* memory) const;
    };

    void Reserve(std::size_t capacity);

    std::unique_ptr<std::uint8_t, FreeMemory> m_memory;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
};

}  // namespace tessel
