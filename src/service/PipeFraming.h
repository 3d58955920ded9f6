#pragma once
// How messages of any size travel as pipe messages: a message shorter than 65535 bytes is one pipe
// message; a longer one (and every stream write) is a start marker, pieces of at most 65534 bytes,
// and an end marker. Every piece fits one datagram of the sequenced-packet socket.
//
// A marker is one pipe message of exactly 16 bytes, four little-endian int32: 16, "MAGC", the
// kind ("STMB" start, "ETMB" end), "MAGC".
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessel {

/// The largest piece of a message; a message this long or shorter goes whole.
inline constexpr std::size_t kPipePieceSize = 65534;

inline constexpr std::uint32_t kMarkerMagic = 0x4347414D;  // "MAGC"
inline constexpr std::uint32_t kStartMarker = 0x424D5453;  // "STMB"
inline constexpr std::uint32_t kEndMarker = 0x424D5445;    // "ETMB"
inline constexpr std::size_t kMarkerSize = 16;

/// The 16 bytes of a marker of `kind`.
constexpr std::array<std::uint8_t, kMarkerSize> EncodePipeMarker(std::uint32_t kind) {
    const std::uint32_t fields[4] = {kMarkerSize, kMarkerMagic, kind, kMarkerMagic};
    std::array<std::uint8_t, kMarkerSize> bytes{};
    for (std::size_t i = 0; i < kMarkerSize; ++i) bytes[i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
    return bytes;
}

/// The kind of a marker: a pipe message of exactly 16 bytes that reads 16, "MAGC", kind, "MAGC".
/// Any other pipe message (also 16 bytes that do not read so) is data.
std::optional<std::uint32_t> DecodePipeMarker(std::span<const std::uint8_t> pipeMessage);

/// The pipe messages that carry `message`, as views of it and of static markers: the message
/// itself when it is shorter than 65535 bytes and `withMarkers` is false, else a start marker, its
/// pieces and an end marker. An empty message always goes as the two markers: a 0-byte pipe
/// message would read as the end of the pipe. Data never goes as a pipe message that reads as a
/// marker: such a message goes between markers, and such a piece in two parts.
std::vector<std::span<const std::uint8_t>> PipePieces(std::span<const std::uint8_t> message, bool withMarkers);

/// Appends one data piece of a message that goes between markers: as it is, or in two parts when
/// it would read as a marker.
void AppendDataPiece(std::vector<std::span<const std::uint8_t>>& pieces, std::span<const std::uint8_t> piece);

}  // namespace tessel
