#pragma once
/// Reading the file version that our binaries carry, from ELF bytes.
///
/// Every binary of ours holds its "FileVersion" as a zero-terminated string in the ELF section
/// ".tessel_fileversion" (the stand-in for a version resource). The reader finds a section by name
/// through the section header table of an ELF64 or ELF32 file of either byte order and checks
/// every offset and length against the input: malformed input gives an empty result, never a
/// read outside it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::platform {

/// The name of the section that holds the file version.
inline constexpr std::string_view kFileVersionSection = ".tessel_fileversion";

/// The longest section text returned; a longer section is not a version and gives empty text.
inline constexpr std::size_t kMaxSectionText = std::size_t{64} * 1024;

/// Reads `out.size()` bytes at `offset`; false when they are not all there.
using ElfReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

/// The text of the section named `sectionName` (up to its first zero byte), reading a file of
/// `fileSize` bytes through `readAt`; empty when there is no such section or the file is not a
/// well-formed ELF file.
std::string ReadElfSectionText(const ElfReadAt& readAt, std::uint64_t fileSize, std::string_view sectionName);

/// The same over bytes held in memory.
std::string ReadElfSectionText(std::span<const std::uint8_t> image, std::string_view sectionName);

/// The file version of an ELF image held in memory; empty when it has none.
inline std::string ElfFileVersion(std::span<const std::uint8_t> image) {
    return ReadElfSectionText(image, kFileVersionSection);
}

}  // namespace tessel::platform
