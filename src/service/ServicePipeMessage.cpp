/*
 * Encodes and decodes the messages exchanged with the service. Each message starts with a header
 * that holds two magic bytes, a length, and a checksum over its first six bytes. Requests are
 * either bare (a code alone) or identified (two client id words, a code and a payload). Records
 * carry a type and a payload. Challenge answers travel as scrambled decimal text. Every decoder
 * rejects a message whose header fails CheckedHeader before reading anything else.
 */
#include "service/ServicePipeMessage.h"

#include <charconv>
#include <string>

#include "base/Crc32Msb.h"
#include "base/Scrambler.h"

namespace tessel {
namespace {

// The header's length counts only the bytes after the header. For example, an identified request
// with a 5-byte payload has a length of 17.
constexpr std::uint32_t kBareRequestLength = 4;         // the code alone
constexpr std::uint32_t kIdentifiedRequestLength = 12;  // identifier and code, before the payload

// The header at the start of `message` when its magic and checksum hold.
std::optional<PipeMessageHeader> CheckedHeader(std::span<const std::uint8_t> message) {
    // ReadStruct fails on a message shorter than the header. The checksum is compared over the
    // same six leading bytes that MakePipeMessageHeader checksums.
    const auto header = ReadStruct<PipeMessageHeader>(message);
    if (!header || header->magicK != 'K' || header->magicX != 'X') return std::nullopt;
    if (Crc32Msb(message.first(6)) != header->checksum.Get()) return std::nullopt;
    return header;
}

void AppendHeader(ByteWriter& writer, std::uint32_t length) {
    writer.Bytes(StructBytes(MakePipeMessageHeader(length)));
}

}  // namespace

PipeMessageHeader MakePipeMessageHeader(std::uint32_t length) {
    PipeMessageHeader header{};
    header.magicK = 'K';
    header.magicX = 'X';
    header.length = length;
    // The checksum is computed after the magic bytes and the length are set, so those values are
    // covered by it.
    header.checksum = Crc32Msb(StructBytes(header).first(6));
    return header;
}

std::vector<std::uint8_t> EncodeBareRequest(std::int32_t code) {
    ByteWriter writer;
    AppendHeader(writer, kBareRequestLength);
    writer.I32(code);
    return writer.Take();
}

std::vector<std::uint8_t> EncodeServiceRequest(const ServiceClientId& client, std::int32_t code,
                                               std::span<const std::uint8_t> payload) {
    ByteWriter writer;
    AppendHeader(writer, static_cast<std::uint32_t>(kIdentifiedRequestLength + payload.size()));
    writer.U32(client.first);
    writer.U32(client.second);
    writer.I32(code);
    writer.Bytes(payload);
    return writer.Take();
}

std::optional<ServiceRequest> DecodeServiceRequest(std::span<const std::uint8_t> message) {
    const auto header = CheckedHeader(message);
    if (!header) return std::nullopt;
    const std::uint32_t length = header->length.Get();
    // The length must match the body exactly. A header saying 12 in front of a 20-byte body is
    // rejected.
    if (message.size() - kPipeHeaderSize != length) return std::nullopt;
    ByteReader reader(message.subspan(kPipeHeaderSize));
    ServiceRequest request;
    // A length of 4 is read as a bare request. Lengths from 5 to 11 are rejected, and 12 or more
    // are read as identified requests.
    if (length == kBareRequestLength) {
        request.code = reader.I32();
        return request;
    }
    if (length < kIdentifiedRequestLength) return std::nullopt;
    ServiceClientId client;
    client.first = reader.U32();
    client.second = reader.U32();
    request.client = client;
    request.code = reader.I32();
    // The payload takes every remaining byte and may be empty.
    request.payload = reader.Bytes(reader.Remaining());
    if (!reader.Ok()) return std::nullopt;
    return request;
}

std::vector<std::uint8_t> EncodeServiceRecord(std::int32_t type, std::span<const std::uint8_t> payload) {
    ByteWriter writer;
    AppendHeader(writer, static_cast<std::uint32_t>(4 + payload.size()));
    writer.I32(type);
    writer.Bytes(payload);
    return writer.Take();
}

std::optional<ServiceRecord> DecodeServiceRecord(std::span<const std::uint8_t> message) {
    // A message that ends inside the type holds no record either.
    if (message.size() < kPipeHeaderSize + 4 || message.size() > kMaxServiceRecordMessage || !CheckedHeader(message))
        return std::nullopt;
    ServiceRecord record;
    // The size check above guarantees four bytes at this position. The payload is a span, so it
    // views the caller's message and stays valid only as long as that message does.
    record.type = static_cast<std::int32_t>(*ReadLe32(message, kPipeHeaderSize));
    record.payload = message.subspan(kPipeHeaderSize + 4);
    return record;
}

// The answer is written as decimal text, so -42 becomes the three bytes "-42", which are then
// passed through Scramble.
std::vector<std::uint8_t> EncodeChallenge(std::int32_t answer) {
    const std::string text = std::to_string(answer);
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    Scramble(payload);
    return payload;
}

std::optional<std::int32_t> DecodeChallenge(std::span<const std::uint8_t> payload) {
    const std::string text = Scramble(AsText(payload));
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && *begin == ' ') ++begin;
    // from_chars takes a '-' only; a '+' is allowed before the digits too.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace tessel
