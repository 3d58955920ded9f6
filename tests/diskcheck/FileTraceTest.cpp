/*
 * Tests tracing scanned blocks back to files in two steps. TraceRangesIn turns block numbers from
 * a scan of a disk or partition into byte ranges relative to a chosen partition. TraceFiles then
 * walks that partition's mounted folder and asks an injected extent query which files overlap
 * those ranges. The FileTraceWalk fixture builds a small tree with fake extents, a symlink and a
 * folder reported as another device. Its extent query advances a ManualClock, so the walk's time
 * limit can be tested without real waiting.
 */
#include "diskcheck/FileTrace.h"

#include <gtest/gtest.h>

#include <map>

#include "diskcheck/DiskCheckRules.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kBlock = kCheckBlockSize;

// A whole disk of 100 blocks starting at offset 0, so on this disk block n begins at byte n *
// kBlock.
TDISKINFO DiskEntry() {
    TDISKINFO disk;
    disk.isPhysical = true;
    disk.device = disk.diskDevice = "sda";
    disk.startOffset = 0;
    disk.endOffset = disk.totalBytes = 100 * kBlock;
    return disk;
}

// Always names sda1 on sda; only the byte range and the mount point vary between calls.
TDISKINFO PartitionEntry(std::uint64_t start, std::uint64_t end, const std::filesystem::path& mountPoint) {
    TDISKINFO partition;
    partition.device = "sda1";
    partition.diskDevice = "sda";
    partition.startOffset = start;
    partition.endOffset = end;
    partition.totalBytes = end - start;
    partition.mountPoint = mountPoint;
    return partition;
}

TEST(FileTrace, BlocksOfTheDiskScanBecomeOffsetsInThePartition) {
    // The partition starts half a block into block 10 and ends inside block 20.
    const TDISKINFO partition = PartitionEntry(10 * kBlock + kBlock / 2, 20 * kBlock + 4096, "/data");
    // The partition covers disk bytes from 10.5 blocks up to 20 blocks + 4096. Blocks 5 and 30 lie
    // outside that range and are dropped, which leaves three ranges.
    const auto ranges = TraceRangesIn(DiskEntry(), {5, 10, 15, 20, 30}, kBlock, partition);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].block, 10u);
    EXPECT_EQ(ranges[0].start, 0u);
    // Block 10 spans disk bytes 10 to 11 blocks, and the partition begins at 10.5 blocks, so the
    // part inside runs from partition offset 0 to kBlock / 2.
    EXPECT_EQ(ranges[0].end, kBlock / 2);
    EXPECT_EQ(ranges[1].block, 15u);
    // Ranges become partition-relative by subtracting startOffset: 15 blocks minus 10.5 blocks is
    // 4.5 blocks.
    EXPECT_EQ(ranges[1].start, 15 * kBlock - partition.startOffset);
    EXPECT_EQ(ranges[2].block, 20u);
    EXPECT_EQ(ranges[2].end, partition.totalBytes);

    // A scan of the partition itself numbers its blocks from the partition's start.
    const auto own = TraceRangesIn(partition, {0, 1}, kBlock, partition);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].start, 0u);
    EXPECT_EQ(own[1].start, kBlock);

    TDISKINFO otherDisk = partition;
    otherDisk.diskDevice = "sdb";
    // A partition on another disk shares no bytes with the scan of sda, so nothing is traced.
    EXPECT_TRUE(TraceRangesIn(DiskEntry(), {15}, kBlock, otherDisk).empty());
    // Block 15 lies inside this partition's 50 blocks, yet the result is still empty for a
    // partition with no mount point.
    EXPECT_TRUE(TraceRangesIn(DiskEntry(), {15}, kBlock, PartitionEntry(0, kBlock * 50, "")).empty());
}

class FileTraceWalk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "docs/deep");
        std::filesystem::create_directories(m_dir / "other-fs");
        test::WriteFile(m_dir / "docs/report.txt", "r");
        test::WriteFile(m_dir / "docs/deep/photo.jpg", "p");
        test::WriteFile(m_dir / "free.bin", "f");
        test::WriteFile(m_dir / "other-fs/mounted.bin", "m");
        std::filesystem::create_symlink(m_dir / "docs/report.txt", m_dir / "link-to-report");
        // The one extent of report.txt lies inside block 3, 100 bytes after its start.
        m_extents[m_dir / "docs/report.txt"] = {{0, 3 * kBlock + 100, 4096}};
        // Two extents, one over block 7 and one over block 9's last byte.
        m_extents[m_dir / "docs/deep/photo.jpg"] = {{0, 7 * kBlock, kBlock}, {kBlock, 10 * kBlock - 1, 8192}};
        // free.bin sits in block 50, which no test asks for, so it is examined but never reported.
        m_extents[m_dir / "free.bin"] = {{0, 50 * kBlock, kBlock}};
        // This file overlaps block 3, but deviceOf puts its folder on device 2. Reporting it would
        // mean the walk had entered another file system.
        m_extents[m_dir / "other-fs/mounted.bin"] = {{0, 3 * kBlock, kBlock}};
        // Each extent query advances the manual clock by m_perFile and counts itself, so tests can
        // control the time limit and check the number of queries.
        m_facilities.extents = [this](const std::filesystem::path& path) {
            m_clock.Advance(m_perFile);
            ++m_queries;
            const auto found = m_extents.find(path);
            // Paths missing from the map get an empty optional, the same answer a file system
            // without extents gives.
            return found == m_extents.end() ? std::optional<std::vector<platform::FileExtent>>() : found->second;
        };
        // Only the folder named other-fs reports a device other than 1.
        m_facilities.deviceOf = [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
            return path.filename() == "other-fs" ? 2 : 1;
        };
    }

    // Each block maps to the whole of that block, as in a scan of a disk that starts at offset 0.
    static std::vector<TraceRange> Ranges(std::initializer_list<std::uint64_t> blocks) {
        std::vector<TraceRange> ranges;
        for (const std::uint64_t block : blocks) ranges.push_back({block, block * kBlock, (block + 1) * kBlock});
        return ranges;
    }

    // Paths are keyed relative to the temp folder, so the expected maps do not depend on where
    // that folder was created.
    std::map<std::string, std::vector<std::uint64_t>> Found(const FileTraceResult& result) {
        std::map<std::string, std::vector<std::uint64_t>> found;
        for (const auto& file : result.files) {
            found[std::filesystem::relative(file.path, m_dir.Path()).string()] = file.blocks;
        }
        return found;
    }

    test::TempDir m_dir;
    ManualClock m_clock;
    // The default of 1 ms per query stays far below the 10 s limits used by most tests.
    std::chrono::milliseconds m_perFile{1};
    int m_queries = 0;
    std::map<std::filesystem::path, std::vector<platform::FileExtent>> m_extents;
    FileTraceFacilities m_facilities;
};

TEST_F(FileTraceWalk, NamesTheFilesOverTheBlocksAndStaysOnItsFileSystem) {
    // Block 9 matches photo.jpg through its second extent's last byte at 10 * kBlock - 1. Block 40
    // matches no file.
    const auto result = TraceFiles(Ranges({3, 7, 9, 40}), m_dir.Path(), m_clock, 10s, m_facilities);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.extentsKnown);
    const std::map<std::string, std::vector<std::uint64_t>> expected = {
        {"docs/report.txt", {3}},
        {"docs/deep/photo.jpg", {7, 9}},
    };
    EXPECT_EQ(Found(result), expected);
    // The three files examined are report.txt, photo.jpg and free.bin.
    EXPECT_EQ(result.filesExamined, 3u) << "the link is not followed, the other file system not entered";
}

TEST_F(FileTraceWalk, TheWalkEndsAtItsTimeLimit) {
    // At 4 s per query and a 5 s limit, the first query leaves 1 s, and the second query passes
    // the limit.
    m_perFile = 4s;
    const auto result = TraceFiles(Ranges({3, 7}), m_dir.Path(), m_clock, 5s, m_facilities);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(m_queries, 2) << "the second query used up the time";
}

TEST_F(FileTraceWalk, AFileSystemWithoutExtentsSaysSo) {
    m_facilities.extents = [](const std::filesystem::path&) {
        return std::optional<std::vector<platform::FileExtent>>();
    };
    const auto result = TraceFiles(Ranges({3}), m_dir.Path(), m_clock, 10s, m_facilities);
    EXPECT_TRUE(result.files.empty());
    // With no extents from any file, the result says that extents were unknown rather than only
    // that no files matched.
    EXPECT_FALSE(result.extentsKnown);
    // No blocks to trace: nothing is walked.
    const auto none = TraceFiles({}, m_dir.Path(), m_clock, 10s, m_facilities);
    EXPECT_TRUE(none.complete);
    EXPECT_EQ(none.filesExamined, 0u);
}

}  // namespace
}  // namespace tessel
