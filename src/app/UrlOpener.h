#pragma once
// Opening web addresses in the user's browser, and the files the program wrote with their program.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// Starts a program from an argv array (argv[0] first); true when it started.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& arguments)>;

/// Starts programs through the platform layer; the child runs on alone and is reaped when it ends.
ProgramLauncher PlatformLauncher();

/// True for an address OpenUrl opens: "http://" or "https://" (ASCII case ignored) and at least one
/// more character, with no blank or control character anywhere.
bool IsWebAddress(std::string_view url);

/// Opens a web address with the desktop's opener (xdg-open), the address as its one argument; when
/// that cannot be started and `browserPath` is known, with that browser. Anything but a web
/// address (a file, a "javascript:" link, an option) is refused. True when a program was started.
bool OpenUrl(std::string_view url, const std::filesystem::path& browserPath = {},
             const ProgramLauncher& launcher = PlatformLauncher());

/// Opens a file the program wrote (a report) with the desktop's opener: an existing regular file,
/// passed by its absolute path so no name is ever read as an option. True when the opener started.
bool OpenDocument(const std::filesystem::path& file, const ProgramLauncher& launcher = PlatformLauncher());

/// Opens a folder of the program's (the driver backups) in the desktop's file manager: an existing
/// folder, passed by its absolute path. True when the opener started.
bool OpenFolder(const std::filesystem::path& folder, const ProgramLauncher& launcher = PlatformLauncher());

}  // namespace tessel
