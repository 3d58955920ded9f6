/*
 * Picks a per-user runtime folder and maps object names to files inside it. RuntimeRoot takes
 * $TESSEL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tessel, else /tmp/tessel-<euid>, and each folder it
 * or RuntimeObjectPath hands out has first passed EnsurePrivateDirectory. RuntimeObjectPath checks
 * the name through ObjectFileName before touching the file system, then makes root/area private as
 * well, so a file path comes back only when both folders pass.
 */
#include "platform/RuntimeRoot.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"

namespace tessel::platform {
namespace {

// Creates `dir` with mode 0700 when missing; accepts it only when it is a real directory of this
// user that nobody else may write.
bool EnsurePrivateDirectory(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        TESSEL_TRACE("platform", "cannot create " << dir << ": errno " << errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link placed at `dir` fails S_ISDIR and is refused
    // rather than followed.
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        TESSEL_TRACE("platform", "refusing runtime folder " << dir << ": not a directory of this user");
        return false;
    }
    // Only the group and other write bits are cleared, e.g. mode 0775 becomes 0755; masking with
    // 07777 keeps the chmod argument to permission bits.
    if ((info.st_mode & 022) != 0 && ::chmod(dir.c_str(), info.st_mode & ~mode_t{022} & 07777) != 0) return false;
    return true;
}

}  // namespace

std::optional<std::filesystem::path> RuntimeRoot() {
    std::filesystem::path root;
    if (const char* explicitRoot = std::getenv("TESSEL_RUNTIME_DIR"); explicitRoot && *explicitRoot) {
        root = explicitRoot;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        root = std::filesystem::path(xdg) / "tessel";
    } else {
        root = "/tmp/tessel-" + std::to_string(::geteuid());
    }
    if (!EnsurePrivateDirectory(root)) return std::nullopt;
    return root;
}

std::optional<std::string> ObjectFileName(std::string_view objectName) {
    // At most one prefix is stripped. '%' and '/' are escaped so that distinct names stay distinct
    // files: "Global\a/b" gives "a%2Fb", while a literal "a%2Fb" gives "a%252Fb".
    for (std::string_view prefix : {"Global\\", "Local\\"}) {
        if (objectName.size() >= prefix.size() && objectName.substr(0, prefix.size()) == prefix) {
            objectName.remove_prefix(prefix.size());
            break;
        }
    }
    if (objectName.empty() || objectName == "." || objectName == "..") return std::nullopt;
    std::string name;
    for (char c : objectName) {
        if (c == '/') {
            name += "%2F";
        } else if (c == '%') {
            name += "%25";
        } else if (c == '\0') {
            return std::nullopt;
        } else {
            name += c;
        }
    }
    // The limit applies after escaping, so each '/' or '%' counts as three characters.
    if (name.size() > 200) return std::nullopt;
    return name;
}

std::optional<std::filesystem::path> RuntimeObjectPath(std::string_view area, std::string_view objectName) {
    const auto fileName = ObjectFileName(objectName);
    if (!fileName) return std::nullopt;
    const auto root = RuntimeRoot();
    if (!root) return std::nullopt;
    const auto folder = *root / std::string(area);
    if (!EnsurePrivateDirectory(folder)) return std::nullopt;
    return folder / *fileName;
}

}  // namespace tessel::platform
