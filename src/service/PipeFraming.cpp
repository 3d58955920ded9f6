/*
 * Turns outgoing messages into pipe messages and recognises markers among incoming ones.
 * PipePieces either passes a short message through whole or frames it between the static start and
 * end marker bytes, cutting it into pieces of at most kPipePieceSize bytes. AppendDataPiece makes
 * sure no data piece reads as a marker. DecodePipeMarker checks the size first and then the three
 * fixed fields.
 */
#include "service/PipeFraming.h"

#include <algorithm>

#include "base/ByteOrder.h"

namespace tessel {
namespace {

// The markers are built at compile time and have static storage, so the spans PipePieces returns
// into them stay valid after it returns.
constexpr std::array<std::uint8_t, kMarkerSize> kStartBytes = EncodePipeMarker(kStartMarker);
constexpr std::array<std::uint8_t, kMarkerSize> kEndBytes = EncodePipeMarker(kEndMarker);

}  // namespace

std::optional<std::uint32_t> DecodePipeMarker(std::span<const std::uint8_t> pipeMessage) {
    if (pipeMessage.size() != kMarkerSize) return std::nullopt;
    // The size check above guarantees that the reads at offsets 0, 4, 8 and 12 each have four
    // bytes.
    if (*ReadLe32(pipeMessage, 0) != kMarkerSize || *ReadLe32(pipeMessage, 4) != kMarkerMagic ||
        *ReadLe32(pipeMessage, 12) != kMarkerMagic) {
        return std::nullopt;
    }
    return *ReadLe32(pipeMessage, 8);
}

void AppendDataPiece(std::vector<std::span<const std::uint8_t>>& pieces, std::span<const std::uint8_t> piece) {
    if (DecodePipeMarker(piece)) {
        // Alone it would be taken for a marker; in two parts it is put back together as data.
        pieces.push_back(piece.first(kMarkerSize - 1));
        pieces.push_back(piece.last(1));
        return;
    }
    pieces.push_back(piece);
}

std::vector<std::span<const std::uint8_t>> PipePieces(std::span<const std::uint8_t> message, bool withMarkers) {
    std::vector<std::span<const std::uint8_t>> pieces;
    // A 65535-byte message fails this test and goes out as start marker, 65534 bytes, 1 byte and
    // end marker.
    if (!withMarkers && !message.empty() && message.size() <= kPipePieceSize && !DecodePipeMarker(message)) {
        pieces.push_back(message);
        return pieces;
    }
    // The extra 4 slots cover the two markers, a final partial piece and at most one marker-like
    // piece split in two.
    pieces.reserve(message.size() / kPipePieceSize + 4);
    pieces.emplace_back(kStartBytes);
    for (std::size_t offset = 0; offset < message.size(); offset += kPipePieceSize) {
        AppendDataPiece(pieces, message.subspan(offset, std::min(kPipePieceSize, message.size() - offset)));
    }
    pieces.emplace_back(kEndBytes);
    return pieces;
}

}  // namespace tessel
