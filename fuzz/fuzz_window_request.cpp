// Requests arriving at a process's window host from other processes.
#include <cstddef>
#include <cstdint>

#include "platform/WindowProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto request = tessel::platform::DecodeWindowRequest(bytes)) {
        // What decodes re-encodes to exactly the bytes received.
        const auto again = tessel::platform::EncodeWindowRequest(*request);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }
    (void)tessel::platform::DecodeWindowReply(bytes);
    return 0;
}
