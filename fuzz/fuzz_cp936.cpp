// Code page 936 text from records, settings and logs: decoding never fails, and what decodes
// encodes back to the same bytes when the input was valid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = tessel::Cp936ToUtf8(input);
    if (utf8.find(tessel::kReplacementUtf8) == std::string::npos && utf8 != input) {
        // No replacement means every byte was valid: the round trip must give the bytes back.
        if (tessel::Utf8ToCp936(utf8) != input) __builtin_trap();
    }
    const std::string back = tessel::Utf8ToCp936(input);
    (void)tessel::Utf16ToUtf8(tessel::Utf8ToUtf16(input));
    std::uint8_t field[32];
    tessel::WriteFixedText(field, input);
    if (field[31] != 0) __builtin_trap();
    (void)tessel::ReadFixedText(std::span<const std::uint8_t>(data, size < 101 ? size : 101));
    return back.size() > size * 4 ? 1 : 0;
}
