/*
 * Reads mountinfo text line by line, keeps the mounts of /dev block devices whose file system type
 * is in a fixed list, and merges repeated mounts of one device into the first entry for it, with
 * the shortest mount point. FixedVolumes then asks statvfs about each kept mount point and drops
 * those it cannot query; the no-argument overload only feeds it /proc/self/mountinfo. SumVolumes
 * adds up the three byte counts. AvailableBytesAt walks up from a path to the nearest folder
 * statvfs can answer for.
 */
#include "platform/Volumes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/statvfs.h>

namespace tessel::platform {
namespace {

// The type field after the separator must match one of these exactly, case included.
constexpr std::array<std::string_view, 14> kDiskFileSystems = {
    "ext2", "ext3",  "ext4",    "xfs",  "btrfs", "vfat",     "exfat",
    "ntfs", "ntfs3", "fuseblk", "f2fs", "jfs",   "reiserfs", "hfsplus",
};

// Splits on spaces and skips runs of them, so "a  b" gives "a" and "b"; spaces inside paths arrive
// escaped as \040, so they never split a field.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < line.size()) {
        const auto start = line.find_first_not_of(' ', position);
        if (start == std::string_view::npos) break;
        const auto end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        position = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

// The kernel writes space, tab, newline and backslash in paths as \040, \011, \012 and \134.
std::string DecodeOctalEscapes(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash needs three characters after it; a shorter or non-octal tail is copied as
        // written, backslash included.
        if (text[i] == '\\' && text.size() - i >= 4) {
            const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
                // The three digits are base 8: \040 gives 0*64 + 4*8 + 0 = 32, a space.
                decoded +=
                    static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

}  // namespace

std::vector<MountEntry> ParseFixedMounts(std::string_view mountInfo) {
    std::vector<MountEntry> mounts;
    while (!mountInfo.empty()) {
        const auto end = mountInfo.find('\n');
        const auto line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const auto fields = SplitFields(line);
        const auto separator = std::find(fields.begin(), fields.end(), "-");
        // The "-" must follow at least six fields (id through options) and be followed by type and
        // source; any other line is skipped.
        if (separator == fields.end() || separator - fields.begin() < 6 || fields.end() - separator < 3) continue;
        MountEntry entry;
        entry.mountPoint = DecodeOctalEscapes(fields[4]);
        entry.fileSystem = DecodeOctalEscapes(separator[1]);
        entry.device = DecodeOctalEscapes(separator[2]);
        if (!entry.device.starts_with("/dev/") || !entry.mountPoint.is_absolute()) continue;
        if (std::find(kDiskFileSystems.begin(), kDiskFileSystems.end(), entry.fileSystem) == kDiskFileSystems.end()) {
            continue;
        }
        const auto same = std::find_if(mounts.begin(), mounts.end(),
                                       [&](const MountEntry& known) { return known.device == entry.device; });
        if (same == mounts.end()) {
            mounts.push_back(std::move(entry));
        } else if (entry.mountPoint.native().size() < same->mountPoint.native().size()) {
            same->mountPoint = std::move(entry.mountPoint);
        }
    }
    return mounts;
}

std::vector<Volume> FixedVolumes(std::string_view mountInfo) {
    std::vector<Volume> volumes;
    for (auto& mount : ParseFixedMounts(mountInfo)) {
        struct statvfs space {};
        if (::statvfs(mount.mountPoint.c_str(), &space) != 0) continue;
        // A zero fragment size falls back to the block size; 1000 blocks of 4096 bytes give
        // 4096000.
        const std::uint64_t unit = space.f_frsize ? space.f_frsize : space.f_bsize;
        Volume volume;
        volume.mount = std::move(mount);
        volume.totalBytes = static_cast<std::uint64_t>(space.f_blocks) * unit;
        volume.freeBytes = static_cast<std::uint64_t>(space.f_bfree) * unit;
        volume.availableBytes = static_cast<std::uint64_t>(space.f_bavail) * unit;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::vector<Volume> FixedVolumes() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return FixedVolumes(text.str());
}

VolumeTotals SumVolumes(const std::vector<Volume>& volumes) {
    VolumeTotals totals;
    for (const auto& volume : volumes) {
        totals.totalBytes += volume.totalBytes;
        totals.freeBytes += volume.freeBytes;
        totals.availableBytes += volume.availableBytes;
    }
    return totals;
}

std::optional<std::uint64_t> AvailableBytesAt(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    // Made absolute and normalized so the upward walk is purely lexical: a relative "x/../y/z"
    // becomes <cwd>/y/z, then <cwd>/y.
    std::filesystem::path folder = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return std::nullopt;
    while (true) {
        struct statvfs space {};
        if (::statvfs(folder.c_str(), &space) == 0) {
            return static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize);
        }
        // Only a missing component moves the walk up; any other failure, such as no permission,
        // gives nothing.
        if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
        // The root has nothing above it to try.
        if (!folder.has_relative_path()) return std::nullopt;
        folder = folder.parent_path();
    }
}

}  // namespace tessel::platform
