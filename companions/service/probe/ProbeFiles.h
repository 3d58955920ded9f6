#pragma once
// Reading the files of a machine tree below its root. Every reader goes through these, so the
// same code reads "/" and a captured tree. Nothing here throws: a file that is missing or cannot
// be read is simply not there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// Attribute files and most of /proc are small; a reader never takes more than this by default.
inline constexpr std::size_t kDefaultReadLimit = std::size_t{1024} * 1024;
/// Name databases (pci.ids is about 1.4 MB) may be larger.
inline constexpr std::size_t kNameFileReadLimit = std::size_t{16} * 1024 * 1024;

/// The whole file (up to `limit` bytes); nothing when it cannot be opened or read.
std::optional<std::string> ReadFile(const SysRoot& root, std::string_view path, std::size_t limit = kDefaultReadLimit);

/// The bytes of a binary file (EDID, DMI table), up to `limit`; empty when unreadable.
std::vector<std::uint8_t> ReadBytes(const SysRoot& root, std::string_view path,
                                    std::size_t limit = std::size_t{64} * 1024);

/// A sysfs attribute: its first line, trimmed; "" when missing or unreadable.
std::string ReadAttribute(const SysRoot& root, std::string_view path);

/// An attribute holding a decimal number (or a "0x" hexadecimal one); nothing otherwise.
std::optional<std::int64_t> ReadNumber(const SysRoot& root, std::string_view path);

/// The entries of a folder (without "." and ".."), in natural order; empty when missing.
std::vector<std::string> ListDirectory(const SysRoot& root, std::string_view path);

/// Whether the path exists below the root (a link counts when its target exists).
bool PathExists(const SysRoot& root, std::string_view path);

/// The last part of a symbolic link's target ("e1000e" for a driver link); "" when not a link.
std::string LinkTargetName(const SysRoot& root, std::string_view path);

/// The path with every link resolved, as a path of the machine ("/sys/devices/..."); "" when it
/// does not exist or leads out of the tree.
std::string ResolvePath(const SysRoot& root, std::string_view path);

/// "a/b" joined; `name` must not start with "/".
std::string JoinPath(std::string_view folder, std::string_view name);

/// The folder part of a machine path ("/sys/devices/a" for "/sys/devices/a/b").
std::string ParentPath(std::string_view path);

/// The last part of a machine path.
std::string_view BaseName(std::string_view path);

}  // namespace tessel::probe
