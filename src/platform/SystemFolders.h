#pragma once
/// The program folder and the user's special folders (the stand-ins for SHGetSpecialFolderPath).
///
/// Special folders follow the XDG base and user directories: the config, data and cache folders
/// come from XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME when they hold an absolute path,
/// else ~/.config, ~/.local/share and ~/.cache. Desktop, documents and pictures come from
/// `<config>/user-dirs.dirs` (XDG_DESKTOP_DIR="$HOME/Desktop" lines, as xdg-user-dirs writes them)
/// and are ~/Desktop, ~/Documents and ~/Pictures when the file does not name them. State is
/// XDG_STATE_HOME, else ~/.local/state. Temp is $TMPDIR or /tmp; autostart is <config>/autostart.
/// Home is $HOME, else the user's passwd entry. Folders are named, not created.
#include <filesystem>
#include <functional>
#include <initializer_list>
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

enum class SpecialFolder { Home, Desktop, Documents, Pictures, Config, Data, State, Cache, Temp, Autostart };

/// The path of a special folder; empty only when not even a home folder can be found.
std::filesystem::path SpecialFolderPath(SpecialFolder folder,
                                        const EnvironmentLookup& environment = ProcessEnvironment());

/// True when this process may create files in `folder` (an existing folder with write access).
bool FolderIsWritable(const std::filesystem::path& folder);

/// True when `folder` is a folder owned by this process's (effective) user.
bool FolderOwnedByCurrentUser(const std::filesystem::path& folder);

/// Where the program keeps the files it writes itself.
struct ProgramFileFolders {
    std::filesystem::path settings;  ///< the settings file
    std::filesystem::path log;       ///< the log
    std::filesystem::path data;      ///< the default folder of driver downloads and backups
};

/// A writable program folder keeps every file (a portable folder). An installed program whose
/// folder it may not write keeps them in the user's folders instead: "<config>/tessel",
/// "<state>/tessel" and "<data>/tessel", with the same names and formats. Named, not created.
ProgramFileFolders ChooseProgramFileFolders(const std::filesystem::path& programFolder, bool programFolderWritable,
                                            const EnvironmentLookup& environment = ProcessEnvironment());

/// The first of `candidates` that is an existing folder; empty when none is.
std::filesystem::path FirstExistingFolder(std::initializer_list<std::filesystem::path> candidates);

}  // namespace tessel::platform
