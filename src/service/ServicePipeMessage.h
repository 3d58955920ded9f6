#pragma once
// The messages of the pipe "kestrixservice": a 10-byte header, then the request or the record.
//
// Header: "K", "X", a little-endian length, and the CRC-32 (most-significant bit first) of those
// six bytes. A request of the program carries, after the header, the client identifier (once the
// service has registered the program) and the request code, then the payload; its length counts
// everything after the header (4 for a bare code). A record of the service carries its int32 type
// and the payload, which runs to the end of the message; the program does not check its length.
// Both sides use these functions, so they can never disagree on a layout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "base/ByteOrder.h"

namespace tessel {

struct PipeMessageHeader {
    std::uint8_t magicK;  // 'K'
    std::uint8_t magicX;  // 'X'
    LeU32 length;
    LeU32 checksum;  // Crc32Msb of the six bytes before it
};
static_assert(sizeof(PipeMessageHeader) == 10 && std::is_standard_layout_v<PipeMessageHeader>);

inline constexpr std::size_t kPipeHeaderSize = sizeof(PipeMessageHeader);

/// The longest record message the program accepts. Every record is one fixed layout (the largest,
/// a disk table, is about 7 KiB) or a list of items of at most 1.7 KiB, so a megabyte holds any
/// machine's list many times over; anything longer is refused, whether it comes whole or in pieces.
inline constexpr std::size_t kMaxServiceRecordMessage = std::size_t{1024} * 1024;

/// The record type of the service's challenge; its payload is a scrambled decimal number that the
/// program sends back as a request code.
inline constexpr std::int32_t kChallengeRecordType = 251;

/// The identifier the service gives the program in its registration record.
struct ServiceClientId {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const ServiceClientId&) const = default;
};

/// A request as the service reads it; `payload` views the decoded message.
struct ServiceRequest {
    std::optional<ServiceClientId> client;  // nothing for a bare code sent before registration
    std::int32_t code = 0;
    std::span<const std::uint8_t> payload;
};

/// A record as the program reads it; `payload` views the decoded message.
struct ServiceRecord {
    std::int32_t type = 0;
    std::span<const std::uint8_t> payload;
};

/// A header with its checksum for a message whose length field is `length`.
PipeMessageHeader MakePipeMessageHeader(std::uint32_t length);

/// A bare request code, as sent before the service registered the program.
std::vector<std::uint8_t> EncodeBareRequest(std::int32_t code);
/// A request of a registered program.
std::vector<std::uint8_t> EncodeServiceRequest(const ServiceClientId& client, std::int32_t code,
                                               std::span<const std::uint8_t> payload = {});
/// The service's reading of a request: nothing for a wrong magic, a wrong checksum, or a length
/// that does not match the message (4 for a bare code, 12 or more with an identifier).
std::optional<ServiceRequest> DecodeServiceRequest(std::span<const std::uint8_t> message);

/// A record of the service (its length field counts the type and the payload).
std::vector<std::uint8_t> EncodeServiceRecord(std::int32_t type, std::span<const std::uint8_t> payload);
/// The program's reading of a record: nothing for a message too short to hold the header and the
/// type, longer than kMaxServiceRecordMessage, with a wrong magic or a wrong checksum (such messages
/// are dropped and the pipe kept).
std::optional<ServiceRecord> DecodeServiceRecord(std::span<const std::uint8_t> message);

/// The payload of a challenge record that asks for `answer`.
std::vector<std::uint8_t> EncodeChallenge(std::int32_t answer);
/// The number a challenge asks for: the descrambled payload read as a decimal int32 (leading
/// spaces and a sign allowed, nothing after the digits); nothing when it is not one.
std::optional<std::int32_t> DecodeChallenge(std::span<const std::uint8_t> payload);

}  // namespace tessel
