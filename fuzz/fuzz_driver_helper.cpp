// The driver helper's two decoders: its command line (read as the superuser from whoever started
// it) and its verdict line (read by the program from the helper's output). Nothing may crash; an
// accepted command line or verdict reads back unchanged from what it would be written as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DriverHelperProtocol.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto verdict = tessel::drivers::ParseDriverHelperVerdict(bytes)) {
        Check(verdict->result >= 0 && verdict->result <= 2);
        for (const char c : verdict->why) Check(c != '\n' && c != '\r');
        const auto again =
            tessel::drivers::ParseDriverHelperVerdict(tessel::drivers::FormatDriverHelperVerdict(*verdict));
        Check(again.has_value() && *again == *verdict);
    }

    // The same bytes as a command line, its arguments separated by NUL as the kernel hands them over.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\0') {
            arguments.emplace_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto parsed = tessel::drivers::ParseDriverHelperArguments(arguments);
    if (parsed.request) {
        const auto written = tessel::drivers::DriverHelperArguments(*parsed.request);
        const auto again = tessel::drivers::ParseDriverHelperArguments(written);
        Check(again.request.has_value() && *again.request == *parsed.request);
    }
    return 0;
}
