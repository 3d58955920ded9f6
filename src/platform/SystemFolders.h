#pragma once
/// The program folder and the user's special folders (the stand-ins for SHGetSpecialFolderPath).
///
/// Special folders follow the XDG base and user directories: the config, data and cache folders
/// come from XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME when they hold an absolute path,
/// else ~/.config, ~/.local/share and ~/.cache. Desktop, documents and pictures come from
/// `<config>/user-dirs.dirs` (XDG_DESKTOP_DIR="$HOME/Desktop" lines, as xdg-user-dirs writes them)
/// and are ~/Desktop, ~/Documents and ~/Pictures when the file does not name them. Temp is
/// $TMPDIR or /tmp; autostart is <config>/autostart. Home is $HOME, else the user's passwd entry.
/// Folders are named, not created.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessel::platform {

/// Looks up an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// The lookup of this process's environment (getenv).
EnvironmentLookup ProcessEnvironment();

/// The folder of the running executable (/proc/self/exe), or $TESSEL_PROGRAM_DIR when it is set
/// and not empty. It holds the program, the companions and the data files.
std::filesystem::path ProgramFolder(const EnvironmentLookup& environment = ProcessEnvironment());

enum class SpecialFolder { Home, Desktop, Documents, Pictures, Config, Data, Cache, Temp, Autostart };

/// The path of a special folder; empty only when not even a home folder can be found.
std::filesystem::path SpecialFolderPath(SpecialFolder folder,
                                        const EnvironmentLookup& environment = ProcessEnvironment());

}  // namespace tessel::platform
