#pragma once
/// Kernel tunables (sysctls) as the files under a root folder: "/proc/sys" on the machine, any
/// folder in tests. A tunable is named by its path under the root with '/' separators
/// ("net/ipv4/tcp_sack"); a path is valid when its components are non-empty and made of lower-case
/// letters, digits, '_' and '-' (no "..", nothing absolute), so no name leaves the root.
///
/// Writing most tunables needs the superuser: a write refused with EACCES or EPERM answers NoRight,
/// so the caller can hand it to a privileged helper. Nothing here ever elevates itself.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {

/// The tunables of the running kernel.
inline constexpr std::string_view kKernelTunableRoot = "/proc/sys";

enum class TunableWrite { Done, NoRight, Failed };

bool IsValidTunablePath(std::string_view path);

/// This process has the right to write the kernel's tunables: it runs as the superuser (effective
/// user id 0).
bool HasTunableRight();

/// The tunable's text without trailing white space; nothing when the path is not valid or the
/// file is missing or unreadable.
std::optional<std::string> ReadKernelTunable(const std::filesystem::path& root, std::string_view path);

/// Writes `value` and a line break to an existing tunable (never creates one).
TunableWrite WriteKernelTunable(const std::filesystem::path& root, std::string_view path, std::string_view value);

}  // namespace tessel::platform
