/*
 * Resolves the home folder, the XDG base and user folders, and the program's own folders as paths,
 * without creating anything. Every lookup goes through an EnvironmentLookup, so callers and tests
 * can pass their own variables instead of the process's. SpecialFolderPath finds home first,
 * builds the config folder, and reads user-dirs.dirs from it for desktop, documents and pictures,
 * falling back to fixed names below home. ChooseProgramFileFolders builds on it to place the
 * settings, log and data files.
 */
#include "platform/SystemFolders.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::platform {
namespace {

std::filesystem::path HomeFolder(const EnvironmentLookup& environment) {
    if (const auto home = environment("HOME"); home && !home->empty()) return *home;
    // When HOME is unset or empty, the home folder comes from the passwd entry of the real user
    // ID, read into a 16 KiB buffer; the result is empty when that fails too.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// An XDG base variable counts only with an absolute path; a relative one is ignored.
std::filesystem::path BaseFolder(const EnvironmentLookup& environment, const std::string& variable,
                                 const std::filesystem::path& fallback) {
    // E.g. XDG_CONFIG_HOME="conf" is ignored and the fallback, such as ~/.config, is used.
    if (const auto value = environment(variable); value && !value->empty() && value->front() == '/') return *value;
    return fallback;
}

// Reads NAME="$HOME/Folder" or NAME="/absolute" from user-dirs.dirs; nothing when the file does
// not name it usably.
std::optional<std::filesystem::path> UserDirectory(const std::filesystem::path& file, std::string_view name,
                                                   const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    std::optional<std::filesystem::path> result;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.empty() || rest.front() == '#') continue;
        // The name must be followed directly by '="', so a line setting XDG_DESKTOP_DIR2 does not
        // match XDG_DESKTOP_DIR.
        if (!rest.starts_with(name) || rest.substr(name.size(), 2) != "=\"") continue;
        rest.remove_prefix(name.size() + 2);
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // A backslash takes the next character literally; a value with no closing quote leaves
            // the line unused.
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (rest[i] == '"') {
                closed = true;
                break;
            } else {
                value += rest[i];
            }
        }
        if (!closed) continue;
        constexpr std::string_view kHome = "$HOME";
        if (std::string_view(value).starts_with(kHome) &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            // Only $HOME as a whole word counts. "$HOME/Pictures" becomes home/Pictures, and
            // "$HOME" or "$HOME/" becomes home. "$HOMEX" is neither this form nor absolute, so it
            // is ignored and any earlier result stands.
            const auto relative = value.substr(kHome.size());
            // "$HOME/" is how the tool says the folder is switched off: it is home itself.
            result = relative.find_first_not_of('/') == std::string::npos ? home : home / relative.substr(1);
        } else if (!value.empty() && value.front() == '/') {
            result = value;
        }
        // A later line wins, as when the shell sources the file.
    }
    return result;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // A variable set to the empty string comes back as an empty string; the callers in this
        // file treat that like an unset variable.
        if (const char* value = std::getenv(name.c_str())) return std::string(value);
        return std::nullopt;
    };
}

std::filesystem::path ProgramFolder(const EnvironmentLookup& environment) {
    if (const auto folder = environment("TESSEL_PROGRAM_DIR"); folder && !folder->empty()) return *folder;
    std::error_code error;
    // If the link cannot be read, the result is an empty path.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path();
}

std::filesystem::path SpecialFolderPath(SpecialFolder folder, const EnvironmentLookup& environment) {
    auto home = HomeFolder(environment);
    // Temp is answered before the home check, so it has a path even when no home folder is known;
    // a relative TMPDIR gives /tmp.
    if (folder == SpecialFolder::Temp) {
        if (const auto temp = environment("TMPDIR"); temp && !temp->empty() && temp->front() == '/') return *temp;
        return "/tmp";
    }
    if (home.empty()) return {};
    auto config = BaseFolder(environment, "XDG_CONFIG_HOME", home / ".config");
    auto userDirectory = [&](std::string_view name, const char* fallback) {
        // The file is read again on each call; a missing file or entry yields home/<fallback>.
        return UserDirectory(config / "user-dirs.dirs", name, home).value_or(home / fallback);
    };
    switch (folder) {
        case SpecialFolder::Home:
            return home;
        case SpecialFolder::Desktop:
            return userDirectory("XDG_DESKTOP_DIR", "Desktop");
        case SpecialFolder::Documents:
            return userDirectory("XDG_DOCUMENTS_DIR", "Documents");
        case SpecialFolder::Pictures:
            return userDirectory("XDG_PICTURES_DIR", "Pictures");
        case SpecialFolder::Config:
            return config;
        case SpecialFolder::Data:
            return BaseFolder(environment, "XDG_DATA_HOME", home / ".local" / "share");
        case SpecialFolder::State:
            return BaseFolder(environment, "XDG_STATE_HOME", home / ".local" / "state");
        case SpecialFolder::Cache:
            return BaseFolder(environment, "XDG_CACHE_HOME", home / ".cache");
        case SpecialFolder::Autostart:
            return config / "autostart";
        case SpecialFolder::Temp:
            break;
    }
    return {};
}

bool FolderIsWritable(const std::filesystem::path& folder) {
    std::error_code error;
    // Creating an entry needs both write and search permission on the folder; access checks them
    // for the real user ID.
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool FolderOwnedByCurrentUser(const std::filesystem::path& folder) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder owned by this user counts as owned.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

ProgramFileFolders ChooseProgramFileFolders(const std::filesystem::path& programFolder, bool programFolderWritable,
                                            const EnvironmentLookup& environment) {
    if (programFolderWritable) return {programFolder, programFolder, programFolder};
    constexpr std::string_view kOwnFolder = "tessel";
    const auto own = [&](SpecialFolder folder) {
        const auto base = SpecialFolderPath(folder, environment);
        // Without even a home folder nothing better than the program folder is known.
        return base.empty() ? programFolder : base / kOwnFolder;
    };
    // E.g. a read-only /opt/tessel with HOME=/home/u and no XDG variables gives
    // /home/u/.config/tessel, /home/u/.local/state/tessel and /home/u/.local/share/tessel.
    return {own(SpecialFolder::Config), own(SpecialFolder::State), own(SpecialFolder::Data)};
}

std::filesystem::path FirstExistingFolder(std::initializer_list<std::filesystem::path> candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        // An empty candidate is skipped, and a status error counts as not a folder.
        if (!candidate.empty() && std::filesystem::is_directory(candidate, error)) return candidate;
    }
    return {};
}

}  // namespace tessel::platform
