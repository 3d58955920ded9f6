#pragma once
/// The runtime root R under which the named objects of this user live (pipes, mutexes, mappings,
/// events, the window directory).
///
/// R is `$TESSEL_RUNTIME_DIR` when set, else `$XDG_RUNTIME_DIR/tessel` when that variable is set,
/// else `/tmp/tessel-<uid>`. It is created with mode 0700 and must belong to this user: a root
/// that another user made, or that others may write, is refused rather than used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {

/// The runtime root, created when missing; nothing when it cannot be made safe.
std::optional<std::filesystem::path> RuntimeRoot();

/// The file name that stands for a Windows object name: a leading "Global\" or "Local\" is
/// dropped (every user has their own root) and "/" becomes "%2F" so a name never leaves its
/// area. Nothing for an empty name or one that would be "." or "..".
std::optional<std::string> ObjectFileName(std::string_view objectName);

/// R/<area>/<object file name>, with R/<area> created (mode 0700); nothing when the root or the
/// area cannot be made or the name is not usable. Areas: "pipe", "mutex", "shm", "event",
/// "windows".
std::optional<std::filesystem::path> RuntimeObjectPath(std::string_view area, std::string_view objectName);

}  // namespace tessel::platform
