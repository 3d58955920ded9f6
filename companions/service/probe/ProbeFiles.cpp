/*
 * Maps each machine path through SysRoot::Path and reads it with stdio, or with std::filesystem
 * using error codes, so a missing or unreadable file becomes an empty or absent result instead of
 * an exception. ReadFile is the base that the attribute, number and byte readers build on.
 * ListDirectory, LinkTargetName and ResolvePath cover folders and links, while the last three
 * helpers only edit path strings.
 */
#include "probe/ProbeFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace fs = std::filesystem;

namespace {

// stdio with "e": the descriptor is close-on-exec like every other one this system opens.
struct FileCloser {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }  // read only: nothing to lose
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The handle is null when the file cannot be opened; FileHandle closes the file when it leaves
// scope.
FileHandle OpenForReading(const SysRoot& root, std::string_view path) {
    const std::string full = root.Path(path);
    return FileHandle(std::fopen(full.c_str(), "rbe"));
}

}  // namespace

std::optional<std::string> ReadFile(const SysRoot& root, std::string_view path, std::size_t limit) {
    const FileHandle file = OpenForReading(root, path);
    if (!file) return std::nullopt;
    std::string text;
    // sysfs reports 4096 bytes for every attribute: read in chunks until the end instead of
    // trusting the size.
    char buffer[16384];
    // A short read ends the loop. An error before any byte gives nothing, but an error after some
    // bytes keeps them. Longer files are cut at exactly limit bytes, and an empty file gives an
    // empty string rather than nothing.
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit - text.size());
        const std::size_t got = std::fread(buffer, 1, wanted, file.get());
        text.append(buffer, got);
        if (got < wanted) {
            if (std::ferror(file.get()) && text.empty()) return std::nullopt;
            break;
        }
    }
    return text;
}

std::vector<std::uint8_t> ReadBytes(const SysRoot& root, std::string_view path, std::size_t limit) {
    const auto text = ReadFile(root, path, limit);
    if (!text) return {};
    return {text->begin(), text->end()};
}

std::string ReadAttribute(const SysRoot& root, std::string_view path) {
    // Attributes are capped at 64 KiB, and only the text before the first newline is kept.
    const auto text = ReadFile(root, path, std::size_t{64} * 1024);
    if (!text) return {};
    const std::string_view view = *text;
    return Trim(view.substr(0, view.find('\n')));
}

std::optional<std::int64_t> ReadNumber(const SysRoot& root, std::string_view path) {
    const std::string text = ReadAttribute(root, path);
    if (StartsWith(text, "0x") || StartsWith(text, "0X")) {
        const auto value = ParseHex(text);
        // Hexadecimal values above INT64_MAX are refused rather than wrapped to a negative number.
        if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(*value);
    }
    return ParseInteger(text);
}

std::vector<std::string> ListDirectory(const SysRoot& root, std::string_view path) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(root.Path(path), error);
    // A folder that cannot be opened gives an empty list, and an error part way through keeps the
    // names already gathered. Sorting makes the result independent of the filesystem's own order.
    if (error) return names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

bool PathExists(const SysRoot& root, std::string_view path) {
    std::error_code error;
    return fs::exists(root.Path(path), error);
}

std::string LinkTargetName(const SysRoot& root, std::string_view path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(root.Path(path), error);
    if (error) return {};
    return target.filename().string();
}

std::string ResolvePath(const SysRoot& root, std::string_view path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(root.Path(path), error);
    if (error) return {};
    // Otherwise the canonical root is cut off: with root "/tmp/cap", "/tmp/cap/sys/devices/x"
    // becomes "/sys/devices/x". Matching the root plus "/" keeps a sibling such as "/tmp/capture"
    // out.
    if (root.Root() == "/") return resolved.string();
    const fs::path base = fs::canonical(root.Root(), error);
    if (error) return {};
    const std::string resolvedText = resolved.string();
    const std::string baseText = base.string();
    if (resolvedText == baseText) return "/";
    if (!StartsWith(resolvedText, baseText + "/")) return {};
    return resolvedText.substr(baseText.size());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string result(folder);
    // An empty folder yields "/" followed by the name.
    if (result.empty() || result.back() != '/') result.push_back('/');
    result.append(name);
    return result;
}

std::string ParentPath(std::string_view path) {
    const auto slash = path.rfind('/');
    // A path without a slash, or one directly below "/", has "/" as its parent.
    if (slash == std::string_view::npos || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tessel::probe
