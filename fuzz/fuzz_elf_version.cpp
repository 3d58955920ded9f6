// Feeds arbitrary bytes to the ELF section reader: it must never read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ElfVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto version = tessel::platform::ElfFileVersion(bytes);
    // The version text is a part of the input, so it can never be longer.
    if (version.size() > size) __builtin_trap();
    tessel::platform::ReadElfSectionText(bytes, ".shstrtab");
    return 0;
}
