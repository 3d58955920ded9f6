// A run of pipe messages from a peer that may not keep the framing, put back together into
// messages. The input is a script: each step's first byte chooses a start marker, an end marker,
// a marker of another kind, a data piece of 1 to 256 bytes, or 16 raw bytes (which may or may not
// read as a marker). The steps are received in place; a framed message at the end is taken as a
// copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "service/PipeFraming.h"
#include "service/PipeReassembler.h"

namespace {

constexpr std::size_t kLimit = 1024;
constexpr std::size_t kLargestStep = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessel;
    PipeReassembler reassembler(kLimit);
    std::size_t offset = 0;
    while (offset < size) {
        const std::uint8_t step = data[offset++];
        std::vector<std::uint8_t> piece;
        switch (step % 5) {
            case 0: {
                const auto marker = EncodePipeMarker(kStartMarker);
                piece.assign(marker.begin(), marker.end());
                break;
            }
            case 1: {
                const auto marker = EncodePipeMarker(kEndMarker);
                piece.assign(marker.begin(), marker.end());
                break;
            }
            case 2: {
                const auto marker = EncodePipeMarker(0x424D5400u | step);
                piece.assign(marker.begin(), marker.end());
                break;
            }
            case 3: {
                const std::size_t length = std::min<std::size_t>(std::size_t{step / 5u} + 1, size - offset);
                piece.assign(data + offset, data + offset + length);
                offset += length;
                break;
            }
            default: {
                const std::size_t length = std::min<std::size_t>(kMarkerSize, size - offset);
                piece.assign(data + offset, data + offset + length);
                offset += length;
                break;
            }
        }
        if (piece.empty()) continue;  // never a pipe message of its own
        const bool wasOpen = reassembler.Open();
        const bool marker = DecodePipeMarker(piece).has_value();
        // Received in place, as a reader does, into room for the largest step.
        const auto buffer = reassembler.ReceiveBuffer(kLargestStep);
        std::copy(piece.begin(), piece.end(), buffer.begin());
        switch (reassembler.Received(piece.size())) {
            case PipeReassembler::Outcome::Piece: {
                const auto single = reassembler.Single().Bytes();
                if (wasOpen || marker || reassembler.Single().Position() != 0 ||
                    !std::equal(single.begin(), single.end(), piece.begin(), piece.end())) {
                    __builtin_trap();
                }
                break;
            }
            case PipeReassembler::Outcome::Message:
                if (!marker || reassembler.Completed().Size() > kLimit || reassembler.Completed().Position() != 0) {
                    __builtin_trap();
                }
                break;
            case PipeReassembler::Outcome::None:
                if (!wasOpen && !marker) __builtin_trap();
                break;
        }
    }

    // Whatever came before, a framed message is delivered whole.
    const std::span<const std::uint8_t> message(data, std::min(size, kLimit));
    std::size_t delivered = 0;
    for (const auto piece : PipePieces(message, true)) {
        if (reassembler.Take(piece) == PipeReassembler::Outcome::Message) {
            const auto bytes = reassembler.Completed().Bytes();
            if (!std::equal(bytes.begin(), bytes.end(), message.begin(), message.end())) __builtin_trap();
            ++delivered;
        }
    }
    if (delivered != 1 || reassembler.Open()) __builtin_trap();
    return 0;
}
