#pragma once
// Slow and failed blocks traced to files: for blocks that lie inside a mounted file system, the
// files whose extents cover them, so the user knows what to copy away first. The tree under the
// mount point is walked (without leaving its file system or following links) and each regular
// file's extents are asked for, until the time limit is spent.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "diskcheck/DiskList.h"
#include "platform/FileExtents.h"

namespace tessel {

/// A scanned block's bytes inside one file system, as offsets on the file system's device.
struct TraceRange {
    std::uint64_t block = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

/// The parts of `blocks` (numbers of the scan of `scanned`) that lie in `partition`, which must
/// be a mounted partition of the same disk.
std::vector<TraceRange> TraceRangesIn(const TDISKINFO& scanned, const std::vector<std::uint64_t>& blocks,
                                      std::uint64_t blockSize, const TDISKINFO& partition);

struct TracedFile {
    std::filesystem::path path;
    std::vector<std::uint64_t> blocks;  // the scan's blocks it has bytes in, ascending
};

struct FileTraceResult {
    std::vector<TracedFile> files;  // in the order the walk found them
    std::uint64_t filesExamined = 0;
    bool complete = false;     // the whole tree was walked within the time limit
    bool extentsKnown = true;  // false: the file system answered no file's extent query
};

/// What the trace asks the system; the program's default is the platform's.
struct FileTraceFacilities {
    std::function<std::optional<std::vector<platform::FileExtent>>(const std::filesystem::path&)> extents =
        platform::FileExtents;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> deviceOf = platform::DeviceOfPath;
};

/// Walks `mountPoint` for the files over `ranges`, for at most `limit` of `clock`; `stop` ends
/// the walk early (the result then says incomplete).
FileTraceResult TraceFiles(const std::vector<TraceRange>& ranges, const std::filesystem::path& mountPoint, Clock& clock,
                           std::chrono::milliseconds limit, const FileTraceFacilities& facilities = {},
                           const std::function<bool()>& stop = {});

}  // namespace tessel
