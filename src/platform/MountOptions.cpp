/*
 * Reads mount options out of mountinfo text. MountOptionsOf splits the text into lines and each
 * line into space-separated fields, decodes the mount-point field with Unescape and keeps the
 * options field of the last matching line. AccessTimeMode scans a comma-separated option list for
 * the access-time setting.
 */
#include "platform/MountOptions.h"

#include <vector>

namespace tessel::platform {
namespace {

// Decodes a backslash followed by three octal digits, the first 0–3 so the value fits a byte:
// "\040" becomes 32, a space. Other backslashes are copied unchanged, and the size test ensures
// three characters follow.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i > 3) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Runs of spaces give no empty fields, so field positions stay as the kernel wrote them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::optional<std::string> MountOptionsOf(std::string_view mountInfo, std::string_view mountPoint) {
    std::optional<std::string> options;
    std::size_t start = 0;
    while (start < mountInfo.size()) {
        std::size_t end = mountInfo.find('\n', start);
        if (end == std::string_view::npos) end = mountInfo.size();
        // Field 4 is the mount point and field 5 the options; a later match overwrites an earlier
        // one, so the mount on top wins.
        const std::vector<std::string_view> fields = Fields(mountInfo.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options ...
        if (fields.size() >= 6 && Unescape(fields[4]) == mountPoint) options = std::string(fields[5]);
    }
    return options;
}

std::string AccessTimeMode(std::string_view options) {
    bool strict = false;
    std::size_t start = 0;
    // `<=` lets empty options yield one empty option, which ends in "relatime".
    while (start <= options.size()) {
        const std::size_t comma = options.find(',', start);
        const std::string_view option =
            options.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // noatime wins wherever it appears: "rw,strictatime,noatime" gives "noatime".
        if (option == "noatime") return "noatime";
        if (option == "strictatime") strict = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return strict ? "strictatime" : "relatime";
}

}  // namespace tessel::platform
