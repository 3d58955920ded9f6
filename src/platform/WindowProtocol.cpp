/*
 * Turns window requests and replies into byte buffers and back, writing and reading the fields in
 * one fixed order through ByteWriter and ByteReader. A request is a 48-byte header followed by a
 * payload whose length the header carries. A reply is always 16 bytes. Decoding gives nothing for
 * a wrong magic, an unknown kind or status, or a buffer whose size does not match the header.
 */
#include "platform/WindowProtocol.h"

#include "base/ByteOrder.h"

namespace tessel::platform {
namespace {

constexpr std::uint32_t kRequestMagic = 0x314D5754;  // "TWM1"
constexpr std::uint32_t kReplyMagic = 0x31525754;    // "TWR1"

}  // namespace

std::vector<std::uint8_t> EncodeWindowRequest(const WindowRequest& request) {
    ByteWriter writer;
    writer.U32(kRequestMagic);
    writer.U32(static_cast<std::uint32_t>(request.kind));
    writer.U32(request.flags);
    writer.U32(request.window);
    writer.U32(request.message);
    writer.U64(request.wParam);
    writer.U64(static_cast<std::uint64_t>(request.lParam));
    writer.U64(request.dwData);
    writer.U32(static_cast<std::uint32_t>(request.payload.size()));
    writer.Bytes(request.payload);
    return writer.Take();
}

std::optional<WindowRequest> DecodeWindowRequest(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    if (reader.U32() != kRequestMagic) return std::nullopt;
    WindowRequest request;
    const std::uint32_t kind = reader.U32();
    // Only Post (1) and Send (2) pass; 0, 3 or any other value is rejected before the enum is
    // built from it.
    if (kind != static_cast<std::uint32_t>(WindowRequestKind::Post) &&
        kind != static_cast<std::uint32_t>(WindowRequestKind::Send)) {
        return std::nullopt;
    }
    request.kind = static_cast<WindowRequestKind>(kind);
    request.flags = reader.U32();
    request.window = reader.U32();
    request.message = reader.U32();
    request.wParam = reader.U64();
    request.lParam = static_cast<std::int64_t>(reader.U64());
    request.dwData = reader.U64();
    const std::uint32_t length = reader.U32();
    // Ok() catches a buffer too short for the header. The exact match then rejects both a short
    // payload and trailing bytes, so a length of 5 needs exactly 5 bytes after the 48-byte header.
    if (!reader.Ok() || reader.Remaining() != length) return std::nullopt;
    const auto payload = reader.Bytes(length);
    request.payload.assign(payload.begin(), payload.end());
    return request;
}

std::vector<std::uint8_t> EncodeWindowReply(const WindowReply& reply) {
    ByteWriter writer;
    writer.U32(kReplyMagic);
    writer.U32(static_cast<std::uint32_t>(reply.status));
    writer.U64(static_cast<std::uint64_t>(reply.result));
    return writer.Take();
}

std::optional<WindowReply> DecodeWindowReply(std::span<const std::uint8_t> bytes) {
    // Checking for all 16 bytes first means none of the reads below can run short.
    if (bytes.size() != kWindowReplySize) return std::nullopt;
    ByteReader reader(bytes);
    if (reader.U32() != kReplyMagic) return std::nullopt;
    const std::uint32_t status = reader.U32();
    // Only statuses 0 to 2 (Handled, NoWindow, Hung) are accepted.
    if (status > static_cast<std::uint32_t>(WindowReplyStatus::Hung)) return std::nullopt;
    WindowReply reply;
    reply.status = static_cast<WindowReplyStatus>(status);
    reply.result = static_cast<std::int64_t>(reader.U64());
    return reply;
}

}  // namespace tessel::platform
