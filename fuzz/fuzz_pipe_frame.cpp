// Messages arriving on the service pipe: records as the program reads them, requests as the service
// reads them, the challenge, and the framing markers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "service/PipeFraming.h"
#include "service/ServicePipeMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessel;
    const std::span<const std::uint8_t> bytes(data, size);

    if (const auto record = DecodeServiceRecord(bytes)) {
        // What decodes re-encodes to the same bytes, but for the length field, which is not checked.
        const auto again = EncodeServiceRecord(record->type, record->payload);
        if (again.size() != size || !std::equal(again.begin(), again.begin() + 2, data) ||
            !std::equal(again.begin() + kPipeHeaderSize, again.end(), data + kPipeHeaderSize)) {
            __builtin_trap();
        }
        if (record->type == kChallengeRecordType) {
            if (const auto answer = DecodeChallenge(record->payload)) {
                if (DecodeChallenge(EncodeChallenge(*answer)) != answer) __builtin_trap();
            }
        }
    }

    if (const auto request = DecodeServiceRequest(bytes)) {
        const auto again = request->client ? EncodeServiceRequest(*request->client, request->code, request->payload)
                                           : EncodeBareRequest(request->code);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }

    if (const auto kind = DecodePipeMarker(bytes)) {
        const auto marker = EncodePipeMarker(*kind);
        if (!std::equal(marker.begin(), marker.end(), data, data + size)) __builtin_trap();
    }
    return 0;
}
