#pragma once
/// Little-endian fields for wire and file structures, and bounds-checked readers and writers.
///
/// Structures that cross a process or a file are built from `LeU16`, `LeI32`, ... members: each is
/// a byte array with alignment 1, so a structure has exactly the size its format gives, whatever
/// the host, and a `static_assert` beside it pins that size.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessel {

/// A little-endian integer stored as bytes.
template <typename T>
struct LeInt {
    static_assert(std::is_integral_v<T>);
    std::array<std::uint8_t, sizeof(T)> bytes{};

    constexpr T Get() const {
        std::make_unsigned_t<T> value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<std::make_unsigned_t<T>>(value | (std::make_unsigned_t<T>(bytes[i]) << (8 * i)));
        }
        return static_cast<T>(value);
    }
    constexpr void Set(T value) {
        const auto raw = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
    constexpr operator T() const { return Get(); }
    constexpr LeInt& operator=(T value) {
        Set(value);
        return *this;
    }
};

using LeU16 = LeInt<std::uint16_t>;
using LeI16 = LeInt<std::int16_t>;
using LeU32 = LeInt<std::uint32_t>;
using LeI32 = LeInt<std::int32_t>;
using LeU64 = LeInt<std::uint64_t>;
using LeI64 = LeInt<std::int64_t>;

static_assert(sizeof(LeI32) == 4 && alignof(LeI32) == 1 && std::is_standard_layout_v<LeI32>);
static_assert(sizeof(LeU64) == 8 && alignof(LeU64) == 1 && std::is_trivially_copyable_v<LeU64>);

/// Reads a little-endian value at `offset`; nothing when the bytes are not all there.
template <typename T>
std::optional<T> ReadLe(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    LeInt<T> field;
    std::memcpy(field.bytes.data(), bytes.data() + offset, sizeof(T));
    return field.Get();
}

inline std::optional<std::uint16_t> ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return ReadLe<std::uint16_t>(bytes, offset);
}
inline std::optional<std::uint32_t> ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return ReadLe<std::uint32_t>(bytes, offset);
}
inline std::optional<std::uint64_t> ReadLe64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return ReadLe<std::uint64_t>(bytes, offset);
}

/// Writes a little-endian value at `offset`; false (and nothing written) when it does not fit.
template <typename T>
bool WriteLe(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    LeInt<T> field;
    field.Set(value);
    std::memcpy(bytes.data() + offset, field.bytes.data(), sizeof(T));
    return true;
}

/// Appends a little-endian value.
template <typename T>
void AppendLe(std::vector<std::uint8_t>& out, T value) {
    LeInt<T> field;
    field.Set(value);
    out.insert(out.end(), field.bytes.begin(), field.bytes.end());
}

/// Copies a wire structure out of received bytes; nothing when there are fewer bytes than the
/// structure has. Never cast a buffer to a structure: copy it with this.
template <typename Struct>
std::optional<Struct> ReadStruct(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
    static_assert(std::is_trivially_copyable_v<Struct> && alignof(Struct) == 1);
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Struct)) return std::nullopt;
    Struct value;
    std::memcpy(&value, bytes.data() + offset, sizeof(Struct));
    return value;
}

/// The bytes of a wire structure.
template <typename Struct>
std::span<const std::uint8_t, sizeof(Struct)> StructBytes(const Struct& value) {
    static_assert(std::is_trivially_copyable_v<Struct> && alignof(Struct) == 1);
    return std::span<const std::uint8_t, sizeof(Struct)>(reinterpret_cast<const std::uint8_t*>(&value), sizeof(Struct));
}

/// A cursor over received bytes. Every read past the end yields zero and marks the reader failed,
/// so a decoder reads all its fields and checks `Ok()` once.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    std::uint32_t U32() { return Read<std::uint32_t>(); }
    std::int32_t I32() { return Read<std::int32_t>(); }
    std::uint64_t U64() { return Read<std::uint64_t>(); }

    /// The next `count` bytes, or an empty span (and failure) when fewer remain.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        if (!m_ok || Remaining() < count) {
            m_ok = false;
            return {};
        }
        auto result = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return result;
    }

    std::size_t Offset() const { return m_offset; }
    std::size_t Remaining() const { return m_bytes.size() - m_offset; }
    bool Ok() const { return m_ok; }

private:
    template <typename T>
    T Read() {
        if (!m_ok) return T{};
        const auto value = ReadLe<T>(m_bytes, m_offset);
        if (!value) {
            m_ok = false;
            return T{};
        }
        m_offset += sizeof(T);
        return *value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

/// Appends little-endian fields to a growing buffer.
class ByteWriter {
public:
    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U16(std::uint16_t value) { AppendLe(m_bytes, value); }
    void U32(std::uint32_t value) { AppendLe(m_bytes, value); }
    void I32(std::int32_t value) { AppendLe(m_bytes, value); }
    void U64(std::uint64_t value) { AppendLe(m_bytes, value); }
    void Bytes(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void Text(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    const std::vector<std::uint8_t>& Data() const { return m_bytes; }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

/// Views text bytes as unsigned bytes and back.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessel
