/*
 * Tests how service pipe messages are encoded and decoded. Every message starts with a 10-byte
 * header: the magic bytes 'K' and 'X', a little-endian 32-bit length, and a 4-byte checksum that
 * also covers the length. The body follows the header. Requests decode only when the length equals
 * the body size and the body has one of two forms: a bare 4-byte code, or a client id, code and
 * payload. Records are read more loosely, up to a size limit. A challenge is a scrambled decimal
 * number that is parsed strictly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Scrambler.h"
#include "service/ServicePipeMessage.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in order, so a header and a body, or a good message and a stray byte, become
// one message.
Bytes Concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A message with a header of the given length field (and its right checksum), then `body`.
Bytes WithHeader(std::uint32_t length, const Bytes& body) {
    // Lets a test pair any length field with any body, even ones that disagree, while the checksum
    // stays valid so only the length rule is exercised.
    return Concat({StructBytes(MakePipeMessageHeader(length)), body});
}

TEST(ServicePipeMessage, RequestsHaveTheirExactBytes) {
    // A bare request is the header with length 4 and then the code as a little-endian 32-bit
    // integer, 14 bytes in all.
    EXPECT_EQ(EncodeBareRequest(1), (Bytes{'K', 'X', 4, 0, 0, 0, 0xAB, 0x29, 0xB9, 0x9C, 1, 0, 0, 0}));

    const Bytes diskIndex = {7, 0, 0, 0};
    // The body is 16 bytes: both client fields little-endian (0x11223344 becomes 44 33 22 11),
    // then the code 5, then the 4-byte payload.
    EXPECT_EQ(EncodeServiceRequest({0x11223344, 0x55667788}, 5, diskIndex),
              (Bytes{'K',  'X',  16,   0,    0,    0, 0x0D, 0x48, 0x58, 0x17, 0x44, 0x33, 0x22,
                     0x11, 0x88, 0x77, 0x66, 0x55, 5, 0,    0,    0,    7,    0,    0,    0}));
}

TEST(ServicePipeMessage, TheServiceReadsBothKindsOfRequest) {
    const auto bare = DecodeServiceRequest(EncodeBareRequest(-3));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->client);
    EXPECT_EQ(bare->code, -3);
    EXPECT_TRUE(bare->payload.empty());

    const ServiceClientId client{0xDEADBEEF, 42};
    const Bytes payload = {1, 2, 3, 4, 5};
    const Bytes message = EncodeServiceRequest(client, 5, payload);
    const auto request = DecodeServiceRequest(message);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->client, client);
    EXPECT_EQ(request->code, 5);
    EXPECT_EQ(Bytes(request->payload.begin(), request->payload.end()), payload);

    // Without a payload the body is 12 bytes, and it still decodes in the client form.
    const auto noPayload = DecodeServiceRequest(EncodeServiceRequest(client, 2));
    ASSERT_TRUE(noPayload);
    EXPECT_EQ(noPayload->code, 2);
    EXPECT_TRUE(noPayload->payload.empty());
}

TEST(ServicePipeMessage, TheServiceDropsBrokenRequests) {
    const Bytes good = EncodeServiceRequest({1, 2}, 5, Bytes{9, 9, 9, 9});
    struct Case {
        const char* what;
        Bytes message;
    };
    // Length 8 fits neither the 4-byte bare body nor the 12 or more bytes of the client form. A
    // length of 4 followed by 8 bytes fails because the length must match the body exactly.
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 9)},
        {"header only", WithHeader(0, {})},
        {"length 8 is neither form", WithHeader(8, Bytes(8, 0))},
        {"a byte more than the length", Concat({good, Bytes{0}})},
        {"a byte less than the length", Bytes(good.begin(), good.end() - 1)},
        {"bare code with a payload", WithHeader(4, Bytes(8, 0))},
    };
    Bytes wrongMagic = good;
    wrongMagic[0] = 'k';
    cases.push_back({"wrong first magic byte", wrongMagic});
    Bytes wrongSecond = good;
    wrongSecond[1] = 'Y';
    cases.push_back({"wrong second magic byte", wrongSecond});
    Bytes wrongChecksum = good;
    wrongChecksum[6] ^= 1;
    cases.push_back({"wrong checksum", wrongChecksum});
    Bytes wrongLength = good;
    wrongLength[2] += 1;  // the checksum no longer matches
    cases.push_back({"damaged length", wrongLength});

    // The unaltered message decodes, so each failure below comes from its one change.
    ASSERT_TRUE(DecodeServiceRequest(good));
    for (const auto& c : cases) EXPECT_FALSE(DecodeServiceRequest(c.message)) << c.what;
}

TEST(ServicePipeMessage, TheProgramReadsRecordsAndIgnoresTheirLength) {
    const Bytes payload = {0x10, 0x20, 0x30};
    const Bytes message = EncodeServiceRecord(3, payload);
    // Length 7 is the 4-byte type plus the 3-byte payload.
    EXPECT_EQ(message, (Bytes{'K', 'X', 7, 0, 0, 0, 0xC5, 0x9B, 0xCE, 0xFC, 3, 0, 0, 0, 0x10, 0x20, 0x30}));
    const auto record = DecodeServiceRecord(message);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, 3);
    EXPECT_EQ(Bytes(record->payload.begin(), record->payload.end()), payload);

    // The payload runs to the end of the message whatever the length field says.
    const auto loose = DecodeServiceRecord(WithHeader(999, Bytes{255, 0, 0, 0, 1, 2}));
    // The type comes from the first four body bytes, 255, 0, 0, 0, which leaves 2 of the 6 bytes
    // as payload.
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->type, 255);
    EXPECT_EQ(loose->payload.size(), 2u);

    const auto bare = DecodeServiceRecord(WithHeader(4, Bytes{254, 0, 0, 0}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->type, 254);
    EXPECT_TRUE(bare->payload.empty());
}

TEST(ServicePipeMessage, TheProgramDropsBrokenRecords) {
    const Bytes good = EncodeServiceRecord(4, Bytes(20, 0x41));
    Bytes wrongMagic = good;
    wrongMagic[1] = 'x';
    Bytes wrongChecksum = good;
    wrongChecksum[9] ^= 0x80;
    // Ten bytes is the header alone. One or three body bytes cannot hold the 4-byte type. The last
    // message is one byte over kMaxServiceRecordMessage in total.
    const Bytes cases[] = {
        {},
        Bytes(good.begin(), good.begin() + 10),  // 10 bytes or fewer: dropped
        WithHeader(4, Bytes{1}),                 // the type is cut off
        WithHeader(4, Bytes{1, 0, 0}),
        wrongMagic,
        wrongChecksum,
        EncodeServiceRecord(17, Bytes(kMaxServiceRecordMessage - kPipeHeaderSize - 4 + 1, 0)),  // one byte too long
    };
    ASSERT_TRUE(DecodeServiceRecord(good));
    // Header, type and payload add up to exactly kMaxServiceRecordMessage here, so the limit is
    // inclusive.
    ASSERT_TRUE(DecodeServiceRecord(EncodeServiceRecord(17, Bytes(kMaxServiceRecordMessage - kPipeHeaderSize - 4, 0))))
        << "the longest record allowed";
    for (const auto& message : cases) EXPECT_FALSE(DecodeServiceRecord(message)) << message.size() << " bytes";
}

TEST(ServicePipeMessage, ChallengeCarriesAScrambledDecimalNumber) {
    // Five digits give five bytes. The round trip covers zero, negatives and both ends of the
    // int32 range.
    EXPECT_EQ(EncodeChallenge(12345), (Bytes{0x01, 0xCC, 0x1F, 0x78, 0x9F}));
    for (const std::int32_t value :
         {0, 1, -7, 12345, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_EQ(DecodeChallenge(EncodeChallenge(value)), value) << value;
    }

    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // One leading space and one sign are accepted. Trailing space, inner letters, two signs, a hex
    // prefix, an empty text and 2147483648 (one past the int32 maximum) are rejected.
    const Case cases[] = {
        {"42", 42},
        {" 42", 42},
        {"+42", 42},
        {"-42", -42},
        {"", std::nullopt},
        {"42 ", std::nullopt},
        {"4a2", std::nullopt},
        {"+-5", std::nullopt},
        {"2147483648", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        // Scrambling the text directly feeds the decoder inputs that EncodeChallenge would never
        // produce.
        const std::string scrambled = Scramble(std::string_view(c.text));
        EXPECT_EQ(DecodeChallenge(AsBytes(scrambled)), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace tessel
