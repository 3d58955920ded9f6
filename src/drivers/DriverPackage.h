#pragma once
// A downloaded driver package before it is installed: its file name, its size, and its unpacking.
//
// The name comes from the driver service: only a plain file name is taken, else the base name of
// the download URL, else there is none and the row cannot be downloaded. Archives (zip, 7z, cab)
// are unpacked into a private folder of this user that is emptied first; an entry with an
// absolute name, a ".." step or a link that leaves the folder fails the whole package.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::drivers {

/// A plain file name: not empty, no '/', '\', NUL or control character, not "." or "..".
bool IsPlainFileName(std::string_view name);

/// The package's file name: `packageName` when it is plain, else the URL's last path piece (query
/// and fragment cut off) when that is plain; nothing otherwise.
std::optional<std::string> PackageFileName(std::string_view packageName, std::string_view downloadUrl);

/// A download of `size` bytes is whole when the service gave no size (0 or less) or the same one.
bool DownloadSizeMatches(std::uint64_t size, std::int64_t driverSize);

struct UnpackResult {
    bool ok = false;
    std::filesystem::path folder;  ///< where the package lies unpacked
    std::string message;
};

/// Makes `unpackRoot` a private folder (0700, a real folder of ours, emptied) and unpacks
/// `package` into unpackRoot/<package name up to its last '.'>. The format follows the name:
/// ".zip", ".7z" and ".cab"; any other name fails at once.
UnpackResult UnpackDriverPackage(const std::filesystem::path& package, const std::filesystem::path& unpackRoot);

}  // namespace tessel::drivers
