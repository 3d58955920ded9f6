#pragma once
/// Starting a program when the user logs on: an XDG autostart entry "<name>.desktop" in the user's
/// autostart folder (SpecialFolder::Autostart), the stand-in for a scheduled logon task or a
/// "Run" value. Desktop sessions (GNOME, KDE, Xfce, LXQt) start every entry of that folder that is
/// not hidden and not switched off.
///
/// A start is never registered for root: a desktop program started with every right at each log-on
/// is what an attacker who can write its file would want.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SystemFolders.h"

namespace tessel::platform {

struct LogonStartEntry {
    std::string name;  ///< the file's name without ".desktop"; also the entry's Name=
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::string description;
    int delaySeconds = 0;  ///< the session waits this long before starting it
};

/// One argument of an Exec= line: quoted when it holds a blank or a reserved character, with '"',
/// '`', '$' and '\' escaped inside the quotes and '%' written as "%%"; the whole value then has
/// its backslashes doubled, as the Desktop Entry rules for string values ask.
std::string ExecArgument(const std::string& argument);

/// The text of the entry's file.
std::string LogonStartFileText(const LogonStartEntry& entry);

/// The entry's file: "<autostart>/<name>.desktop".
std::filesystem::path LogonStartFile(const std::string& name,
                                     const EnvironmentLookup& environment = ProcessEnvironment());

/// Writes the entry's file (atomically, the folder made when missing); false when it could not be
/// written or `asRoot` is set.
bool RegisterLogonStart(const LogonStartEntry& entry, bool asRoot,
                        const EnvironmentLookup& environment = ProcessEnvironment());

/// The entry's file exists and is neither "Hidden=true" nor switched off
/// ("X-GNOME-Autostart-enabled=false").
bool LogonStartRegistered(const std::string& name, const EnvironmentLookup& environment = ProcessEnvironment());

/// Deletes the entry's file; true when none is left.
bool RemoveLogonStart(const std::string& name, const EnvironmentLookup& environment = ProcessEnvironment());

/// Whether this process runs as root (the `asRoot` of RegisterLogonStart).
bool RunningAsRoot();

}  // namespace tessel::platform
