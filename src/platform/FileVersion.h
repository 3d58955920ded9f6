#pragma once
/// The "FileVersion" of a binary, the way Windows reads it from a version resource.
///
/// Our binaries carry it in their ".tessel_fileversion" ELF section (see ElfVersion.h). Only the
/// headers, the section table, the name table and that section are read, never beyond the first
/// kMaxVersionFileBytes of the file.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tessel::platform {

/// Bytes of a file that the reader may look at; parts further on count as missing.
inline constexpr std::uint64_t kMaxVersionFileBytes = 256ull * 1024 * 1024;

/// The version text of the file ("1.0.0.1"); empty for a file without one (a foreign program, a
/// script, garbage) or one that cannot be read.
std::string FileVersion(const std::filesystem::path& file);

}  // namespace tessel::platform
