/*
 * Answers and grants administrator access with plain POSIX calls. Rights come from the effective
 * uid, and elevation from a PATH search for pkexec plus an argument vector for spawning. The
 * requester's uid is parsed strictly, and ownership is changed by a walk that never follows
 * symbolic links.
 */
#include "platform/AdminRights.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tessel::platform {

bool HasAdministratorRights() {
    return ::geteuid() == 0;
}

bool ElevationAvailable() {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to two folders; empty entries are skipped rather than taken as the
    // current folder.
    std::string_view folders = path == nullptr ? "/usr/bin:/bin" : path;
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const auto folder = folders.substr(0, colon);
        if (!folder.empty() && ::access((std::filesystem::path(folder) / "pkexec").c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return false;
}

std::vector<std::string> ElevatedCommand(const std::string& helper, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"pkexec", helper};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::optional<std::uint32_t> ElevationRequester(std::optional<std::string_view> text) {
    // For example, "1000" gives 1000, while "0", "+5", " 7", an empty text or eleven digits give
    // nothing. Ten digits above the uint32 range fail in from_chars as out of range.
    if (!text || text->empty() || text->size() > 10 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t uid = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), uid);
    if (error != std::errc() || end != text->data() + text->size() || uid == 0) return std::nullopt;
    return uid;
}

bool GiveTreeToUser(const std::filesystem::path& folder, std::uint32_t uid) {
    std::error_code error;
    // A folder that is a link would hand out whatever it points to.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return false;
    // Minus one makes lchown keep each entry's group; it is used when the uid has no password
    // entry.
    auto group = static_cast<gid_t>(-1);
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        group = entry.pw_gid;
    }
    bool ok = ::lchown(folder.c_str(), uid, group) == 0;
    // The iterator does not descend into linked folders; lchown changes a link, not its target.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (::lchown(it->path().c_str(), uid, group) != 0) ok = false;
    }
    return ok && !error;
}

}  // namespace tessel::platform
