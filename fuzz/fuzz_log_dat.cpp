// The tips data file's envelope: any bytes decode or are refused, and a decoded text encodes back
// to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "LogDat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = tessel::logdat::Decode(std::span<const std::uint8_t>(data, size));
    if (!text) return 0;
    const auto again = tessel::logdat::Encode(*text);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
    return 0;
}
