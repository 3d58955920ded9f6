/*
 * Maps slow blocks to the files that occupy them. TraceRangesIn turns scan block numbers into byte
 * ranges on one mounted partition, and TraceFiles walks that partition's tree under a deadline,
 * comparing each regular file's extents with those ranges. The result records whether the walk
 * finished and whether extents could be read at all.
 */
#include "diskcheck/FileTrace.h"

#include <algorithm>
#include <system_error>

namespace tessel {

std::vector<TraceRange> TraceRangesIn(const TDISKINFO& scanned, const std::vector<std::uint64_t>& blocks,
                                      std::uint64_t blockSize, const TDISKINFO& partition) {
    std::vector<TraceRange> ranges;
    // Blocks of another disk, an unmounted partition or a zero block size give no ranges.
    if (scanned.diskDevice != partition.diskDevice || partition.mountPoint.empty() || blockSize == 0) return ranges;
    for (const std::uint64_t block : blocks) {
        // Block numbers count from the scanned entry's start, so a scan of a partition and a scan
        // of its whole disk both land on whole-disk offsets.
        const std::uint64_t start = scanned.startOffset + block * blockSize;
        // Clips the last block to the scanned range, because it may be shorter than a full block.
        const std::uint64_t end = std::min(start + blockSize, scanned.endOffset);
        const std::uint64_t from = std::max(start, partition.startOffset);
        const std::uint64_t to = std::min(end, partition.endOffset);
        if (from >= to) continue;
        // Partition-relative offsets: block 4 of a whole-disk scan covers 1048576 … 1310720, and
        // with the partition starting at 1200000 it gives 0 … 110720.
        ranges.push_back({block, from - partition.startOffset, to - partition.startOffset});
    }
    std::sort(ranges.begin(), ranges.end(), [](const TraceRange& a, const TraceRange& b) { return a.start < b.start; });
    return ranges;
}

FileTraceResult TraceFiles(const std::vector<TraceRange>& ranges, const std::filesystem::path& mountPoint, Clock& clock,
                           std::chrono::milliseconds limit, const FileTraceFacilities& facilities,
                           const std::function<bool()>& stop) {
    FileTraceResult result;
    if (ranges.empty()) {
        // Nothing to look for, so the walk is skipped and the result counts as complete.
        result.complete = true;
        return result;
    }
    std::vector<TraceRange> sorted = ranges;
    // Sorts a copy so the lower_bound below works even when callers pass the ranges unsorted.
    std::sort(sorted.begin(), sorted.end(), [](const TraceRange& a, const TraceRange& b) { return a.start < b.start; });
    // The ranges are at most one block long, so one that overlaps [start, end) begins before end
    // and no earlier than start minus the longest range.
    std::uint64_t longest = 0;
    for (const auto& range : sorted) longest = std::max(longest, range.end - range.start);

    const auto deadline = clock.Now() + limit;
    const auto device = facilities.deviceOf(mountPoint);
    bool anyExtents = false;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        mountPoint, std::filesystem::directory_options::skip_permission_denied, error);
    const std::filesystem::recursive_directory_iterator end;
    bool finished = true;
    for (; !error && walk != end; walk.increment(error)) {
        // The deadline and the stop request are checked once per entry, so a single slow extents
        // query can still overrun the limit.
        if (clock.Now() >= deadline || (stop && stop())) {
            finished = false;
            break;
        }
        const std::filesystem::directory_entry& entry = *walk;
        std::error_code typeError;
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file and is skipped.
        const auto status = entry.symlink_status(typeError);
        if (typeError) continue;
        if (std::filesystem::is_directory(status)) {
            // Another file system mounted below this one is not part of this partition.
            if (device && facilities.deviceOf(entry.path()) != device) walk.disable_recursion_pending();
            continue;
        }
        if (!std::filesystem::is_regular_file(status)) continue;
        // Counted even when its extents then prove unavailable.
        ++result.filesExamined;
        const auto extents = facilities.extents(entry.path());
        if (!extents) continue;
        anyExtents = true;
        TracedFile file;
        for (const platform::FileExtent& extent : *extents) {
            const std::uint64_t extentEnd = extent.physical + extent.length;
            // Clamped at 0: with a longest range of 262144 and an extent at 100000, the search
            // starts at the first range.
            const std::uint64_t lowest = extent.physical > longest ? extent.physical - longest : 0;
            auto it =
                std::lower_bound(sorted.begin(), sorted.end(), lowest,
                                 [](const TraceRange& range, std::uint64_t value) { return range.start < value; });
            for (; it != sorted.end() && it->start < extentEnd; ++it) {
                // A range that starts before extentEnd and ends after extent.physical overlaps the
                // extent.
                if (it->end > extent.physical) file.blocks.push_back(it->block);
            }
        }
        if (file.blocks.empty()) continue;
        std::sort(file.blocks.begin(), file.blocks.end());
        // Removes duplicates, since several extents of one file can fall within the same block.
        file.blocks.erase(std::unique(file.blocks.begin(), file.blocks.end()), file.blocks.end());
        file.path = entry.path();
        result.files.push_back(std::move(file));
    }
    result.complete = finished && !error;
    // Without any regular files the extents cannot be called unknown, so this stays true.
    result.extentsKnown = anyExtents || result.filesExamined == 0;
    return result;
}

}  // namespace tessel
