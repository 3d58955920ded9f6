#pragma once
/// The options a file system is mounted with, from the text of /proc/self/mountinfo. Only read:
/// changing how a file system is mounted is the administrator's business.
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {

/// The mount table of this process's mount namespace.
inline constexpr std::string_view kMountInfoPath = "/proc/self/mountinfo";

/// The per-mount options ("rw,relatime") of the last entry whose mount point is `mountPoint`
/// (the one in effect); nothing when no line names it. Octal escapes (\040) in the mount point
/// are decoded before comparing.
std::optional<std::string> MountOptionsOf(std::string_view mountInfo, std::string_view mountPoint);

/// How access times are kept according to `options`: "noatime" or "strictatime" when named, else
/// "relatime" (the kernel's default, also shown explicitly by the kernel).
std::string AccessTimeMode(std::string_view options);

}  // namespace tessel::platform
