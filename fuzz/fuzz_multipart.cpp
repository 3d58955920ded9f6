// A multipart form as the forum's picture upload receives it: the first line of the input is the
// Content-Type, the rest the body. Any bytes parse or are refused; every part lies within the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webservice/MultipartForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    const auto boundary = tessel::webservice::MultipartBoundary(input.substr(0, newline));
    if (!boundary) return 0;
    const std::string_view body = input.substr(newline + 1);
    const auto parts = tessel::webservice::ParseMultipartForm(body, *boundary);
    if (!parts) return 0;
    std::size_t total = 0;
    for (const auto& part : *parts) {
        if (body.find(part.bytes) == std::string_view::npos) __builtin_trap();
        total += part.bytes.size();
    }
    if (total > body.size()) __builtin_trap();
    return 0;
}
