#pragma once
// Versions, sizes and special folders of files, as the pages ask for them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessel {

/// The four-part version "a.b.c.d" of a binary, each part a 16-bit number (missing parts are 0);
/// empty when the file carries no version or its version is not numeric.
std::string GetFileVersionNumbers(const std::filesystem::path& path);

/// A string of the file's version information. Our binaries carry one version, which answers the
/// keys "FileVersion" and "ProductVersion" (ASCII case ignored); other keys and files without a
/// version give empty text.
std::string GetFileVersionString(const std::filesystem::path& path, std::string_view key);

/// The size of a regular file in bytes; 0 when it does not exist or is not a regular file.
std::uint64_t GetFileSize64(const std::filesystem::path& path);

/// CSIDL numbers of the special folders GetSpecialFolderPath knows.
namespace csidl {
inline constexpr int kDesktop = 0x0000;
inline constexpr int kPersonal = 0x0005;  ///< documents
inline constexpr int kStartup = 0x0007;   ///< programs started at logon
inline constexpr int kDesktopDirectory = 0x0010;
inline constexpr int kAppData = 0x001A;
inline constexpr int kLocalAppData = 0x001C;
inline constexpr int kInternetCache = 0x0020;
inline constexpr int kMyPictures = 0x0027;
inline constexpr int kProfile = 0x0028;
}  // namespace csidl

/// The folder a CSIDL number names, as this user's XDG folders give it; empty for other numbers
/// and when no home folder is known.
std::filesystem::path GetSpecialFolderPath(int csidlValue);

}  // namespace tessel
