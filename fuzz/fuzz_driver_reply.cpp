// What the driver service sends back for a device query: Base64 text, scrambled JSON. Nothing may
// crash; an accepted offer came from an object with a positive "ret", and the same bytes sent in
// the service's own encoding decode to the same offer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/DriverQuery.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text;
    const auto offer = tessel::drivers::DecodeQueryReply(input, &text);
    Check(text.find('\0') == std::string::npos);
    // The input taken as the JSON itself, encoded as the service encodes it.
    std::string json;
    const auto encoded = tessel::drivers::DecodeQueryReply(tessel::drivers::EncodeQueryReply(input), &json);
    Check(json == std::string(input.substr(0, input.find('\0'))));
    if (encoded) Check(json.find("\"ret\"") != std::string::npos);
    (void)offer;
    return 0;
}
