// The scan of real block devices: loop devices over image files (root only), and device-mapper
// segments that fail or answer slowly where the kernel has device-mapper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "diskcheck/CheckScan.h"
#include "diskcheck/DeviceBlockReader.h"
#include "diskcheck/DiskCheckRules.h"
#include "diskcheck/DiskList.h"
#include "diskcheck/FileTrace.h"
#include "diskcheck/LoopDevice.h"
#include "diskcheck/TCheckThread.h"
#include "platform/BlockDevice.h"

namespace tessel {
namespace {

// A mebibyte; every image size below is a multiple of it.
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Lists this machine's disks and file systems from its own mountinfo, with loop devices included
// so the test images appear.
std::vector<TDISKINFO> ThisMachinesList() {
    DiskListOptions options;
    options.includeLoopDevices = true;
    return ReadDiskList("/", test::ReadFile("/proc/self/mountinfo"), options);
}

// A device name appears twice, once as the physical disk and once as its file system, so physical
// picks which entry is returned.
const TDISKINFO* Find(const std::vector<TDISKINFO>& list, const std::string& device, bool physical) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const TDISKINFO& entry) {
        return entry.device == device && entry.isPhysical == physical;
    });
    return found == list.end() ? nullptr : &*found;
}

// Holds a scan's end state, the CheckScan that classified every batch, and every per-block result
// in order.
struct Scanned {
    CheckEnd end;
    CheckScan scan;
    std::vector<BlockResult> results;
};

// Opens the device under deviceFolder and runs RunCheck over it with the default clock, feeding
// each batch both to the CheckScan and to the flat result list. If the reader cannot open, the end
// carries the opening's error and nothing is scanned.
Scanned Scan(const TDISKINFO& entry, const std::string& deviceFolder = "/dev") {
    Scanned scanned;
    auto opening = OpenDeviceBlockReader(entry, deviceFolder);
    if (!opening.reader) {
        scanned.end.error = opening.error;
        return scanned;
    }
    scanned.end =
        RunCheck(entry, kCheckBlockSize, opening.reader.get(), DefaultClock(), {}, [&](std::vector<BlockResult> batch) {
            scanned.scan.Add(batch);
            scanned.results.insert(scanned.results.end(), batch.begin(), batch.end());
        });
    return scanned;
}

// Writes a file of `bytes` whose every 4 KiB starts with `marker`, and makes it reach the disk.
void WriteMarkedFile(const std::filesystem::path& path, const std::string& marker, std::size_t bytes) {
    std::string content(bytes, 'x');
    // The marker is stamped at each 4096-byte boundary where it fits whole; the loop stops before
    // a stamp that would run past the end.
    for (std::size_t at = 0; at + marker.size() <= bytes; at += 4096) content.replace(at, marker.size(), marker);
    // The sync that follows pushes the data to the device, so BlockHolding can find it in the raw
    // bytes.
    test::WriteFile(path, content);
    ::sync();
}

// The first block of the device whose bytes hold `marker`, found by reading the device itself.
std::optional<std::uint64_t> BlockHolding(const std::string& device, const std::string& marker) {
    auto opened = platform::BlockDevice::Open(device);
    auto* reader = std::get_if<std::unique_ptr<platform::BlockDevice>>(&opened);
    if (reader == nullptr) return std::nullopt;
    platform::BlockDevice& disk = **reader;
    // Reads in kCheckBlockSize steps, so the index returned is in the scan's block units; any
    // failed read ends the search with nothing.
    for (std::uint64_t offset = 0; offset < disk.SizeBytes(); offset += kCheckBlockSize) {
        const auto outcome = disk.ReadAt(offset, kCheckBlockSize);
        if (!outcome.Ok()) return std::nullopt;
        const std::string_view bytes(reinterpret_cast<const char*>(disk.Data()), outcome.bytes);
        if (bytes.find(marker) != std::string_view::npos) return offset / kCheckBlockSize;
    }
    return std::nullopt;
}

TEST(DiskCheckIntegration, A64MiBFileSystemScansAs256BlocksWithAReport) {
    test::LoopDevice loop(64 * kMiB, true);
    // Skip() is empty when the loop device was set up; otherwise its text is the reason to skip.
    if (!loop.Skip().empty()) GTEST_SKIP() << loop.Skip();
    const auto list = ThisMachinesList();
    const TDISKINFO* disk = Find(list, loop.Name(), true);
    const TDISKINFO* fileSystem = Find(list, loop.Name(), false);
    ASSERT_NE(disk, nullptr) << "the loop device is listed when loop devices are asked for";
    ASSERT_NE(fileSystem, nullptr) << "its whole-disk file system is one entry";
    EXPECT_EQ(disk->totalBytes, 64 * kMiB);
    EXPECT_EQ(fileSystem->startOffset, 0u);
    EXPECT_EQ(fileSystem->fileSystem, "ext4");
    EXPECT_EQ(fileSystem->mountPoint, loop.MountPoint());

    const Scanned scanned = Scan(*fileSystem);
    ASSERT_TRUE(scanned.end.opened) << scanned.end.error;
    EXPECT_FALSE(scanned.end.stopped);
    EXPECT_FALSE(scanned.end.deviceEnded);
    // 64 MiB in 256 blocks means each check block is 256 KiB.
    EXPECT_EQ(scanned.scan.Blocks(), 256u);
    // ReportOf builds the summary from the end state and the per-class counts, and the counts over
    // all classes sum to the block count.
    const auto report = CheckScan::ReportOf(scanned.end, scanned.scan.Counts());
    ASSERT_TRUE(report.has_value());
    std::uint64_t sum = 0;
    for (const auto count : report->counts) sum += count;
    EXPECT_EQ(sum, 256u);
    // Class numbers start at 1, so kFailedClass - 1 indexes its count.
    EXPECT_EQ(report->counts[kFailedClass - 1], 0u) << "every block of a healthy image reads";
    EXPECT_FALSE(report->backupAdvice);
    std::string counts;
    for (const auto count : report->counts) counts += std::to_string(count) + " ";
    // Adds the counts to the test's XML report for later reading.
    RecordProperty("class_counts", counts);
}

TEST(DiskCheckIntegration, TheDeviceIsReadDirectlyAndItsLastShortBlockExactly) {
    // One MiB plus 4 KiB, so the final block holds 4096 bytes, shorter than a full check block.
    test::LoopDevice loop(kMiB + 4096, false);
    if (!loop.Skip().empty()) GTEST_SKIP() << loop.Skip();
    {
        // Known bytes at the end of the image: the last 4 KiB.
        std::fstream image(loop.Image(), std::ios::in | std::ios::out | std::ios::binary);
        // Writes 'L' over the last 4 KiB of the image file so the device's last block can be
        // compared byte for byte.
        image.seekp(static_cast<std::streamoff>(kMiB));
        image << std::string(4096, 'L');
    }
    auto opened = platform::BlockDevice::Open(loop.Device());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::BlockDevice>>(opened));
    platform::BlockDevice& device = *std::get<0>(opened);
    EXPECT_TRUE(device.Direct()) << "a loop device takes O_DIRECT";
    EXPECT_EQ(device.SizeBytes(), kMiB + 4096);
    // Asking for a full block at 1 MiB returns only the 4096 bytes that remain.
    const auto last = device.ReadAt(kMiB, kCheckBlockSize);
    ASSERT_TRUE(last.Ok());
    EXPECT_EQ(last.bytes, 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device.Data()), 4096), std::string(4096, 'L'));
    EXPECT_EQ(device.ReadAt(kMiB + 4096, kCheckBlockSize).bytes, 0u) << "nothing past the end";

    const auto list = ThisMachinesList();
    const TDISKINFO* disk = Find(list, loop.Name(), true);
    ASSERT_NE(disk, nullptr);
    const Scanned scanned = Scan(*disk);
    // Four full 256 KiB blocks plus the 4 KiB tail make five results.
    ASSERT_EQ(scanned.results.size(), 5u);
    EXPECT_EQ(scanned.results.back().bytes, 4096u);
    EXPECT_FALSE(scanned.results.back().failed);
    EXPECT_FALSE(scanned.end.deviceEnded);

    // A range longer than the device (the list is older than a shrink) ends at the device's end.
    TDISKINFO stale = *disk;
    // Claims 4 MiB on a device of 1 MiB plus 4 KiB, so the scan meets the real end first, reports
    // deviceEnded, and still counts its five real blocks as read.
    stale.endOffset = stale.totalBytes = 4 * kMiB;
    const Scanned shortened = Scan(stale);
    EXPECT_TRUE(shortened.end.deviceEnded);
    EXPECT_EQ(shortened.scan.Blocks(), 5u);
    EXPECT_EQ(shortened.scan.Counts()[kFailedClass - 1], 0u);
}

TEST(DiskCheckIntegration, TheTraceNamesTheFileOverABlock) {
    test::LoopDevice loop(64 * kMiB, true);
    if (!loop.Skip().empty()) GTEST_SKIP() << loop.Skip();
    const std::string marker = "tessel-trace-marker-0f3c";
    std::filesystem::create_directories(loop.MountPoint() / "photos");
    const auto file = loop.MountPoint() / "photos" / "holiday.raw";
    // 3 MiB of marked data spans several blocks; BlockHolding returns the first of them.
    WriteMarkedFile(file, marker, 3 * kMiB);
    // A second file without the marker, so the trace must tell the two files apart.
    WriteMarkedFile(loop.MountPoint() / "other.txt", "something-else-entirely", std::size_t{64} * 1024);

    // The block is found in the device's bytes, not through the file system.
    const auto block = BlockHolding(loop.Device(), marker);
    ASSERT_TRUE(block.has_value());
    const auto list = ThisMachinesList();
    const TDISKINFO* disk = Find(list, loop.Name(), true);
    const TDISKINFO* fileSystem = Find(list, loop.Name(), false);
    ASSERT_TRUE(disk && fileSystem);
    // Turns the block list into byte ranges within the file system; one block gives one range
    // here.
    const auto ranges = TraceRangesIn(*disk, {*block}, kCheckBlockSize, *fileSystem);
    ASSERT_EQ(ranges.size(), 1u);
    // Walks the files under the mount point within a 30-second limit and names each file over a
    // range, together with the blocks it covers.
    const FileTraceResult result = TraceFiles(ranges, fileSystem->mountPoint, DefaultClock(), std::chrono::seconds(30));
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.extentsKnown);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].path, file);
    EXPECT_EQ(result.files[0].blocks, std::vector<std::uint64_t>{*block});
}

TEST(DiskCheckIntegration, FailedAndSlowSegmentsOfADeviceMapperDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the test sets up loop and device-mapper devices";
    // The kernel lists its device-mapper driver in /proc/misc when it has one.
    if (test::ReadFile("/proc/misc").find("device-mapper") == std::string::npos) {
        GTEST_SKIP() << "device-mapper is not in this kernel (no \"device-mapper\" in /proc/misc): the error and "
                        "delay segments cannot be made";
    }
    // The skip message covers a missing tool as well as a kernel it cannot reach.
    if (!test::RunTool({"dmsetup", "version"})) GTEST_SKIP() << "dmsetup cannot reach the kernel's device-mapper";
    test::LoopDevice loop(64 * kMiB, true);
    if (!loop.Skip().empty()) GTEST_SKIP() << loop.Skip();
    const std::string marker = "tessel-failing-marker-77a1";
    const auto file = loop.MountPoint() / "thesis.doc";
    WriteMarkedFile(file, marker, kMiB);
    const auto markerBlock = BlockHolding(loop.Device(), marker);
    ASSERT_TRUE(markerBlock.has_value());

    // 512-byte sectors: the block with the file fails, two blocks at 32 MiB answer after 200 ms,
    // everything else maps the loop device one to one.
    const std::uint64_t sectorsPerBlock = kCheckBlockSize / 512;
    const std::uint64_t total = 64 * kMiB / 512;
    const std::uint64_t errorStart = *markerBlock * sectorsPerBlock;
    // Block 128 starts at 128 × 256 KiB = 32 MiB.
    const std::uint64_t delayStart = 128 * sectorsPerBlock;
    // The failing block must not be one of the delayed blocks, or the two segments would overlap.
    ASSERT_NE(*markerBlock, 128u);
    ASSERT_NE(*markerBlock, 129u);
    struct Segment {
        std::uint64_t start;
        std::uint64_t length;
        std::string target;
    };
    // The delay segment maps onto the loop device at the same sector and answers after 200 ms.
    std::vector<Segment> segments = {
        {errorStart, sectorsPerBlock, "error"},
        {delayStart, 2 * sectorsPerBlock, "delay " + loop.Device() + " " + std::to_string(delayStart) + " 200"},
    };
    // Sorted by start so the table can be built in one pass, filling each gap with a linear
    // segment.
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::string table;
    std::uint64_t at = 0;
    for (const Segment& segment : segments) {
        // A gap before a segment becomes a linear mapping onto the same sectors of the loop
        // device, keeping the mapped disk one to one with it.
        if (segment.start > at) {
            table += std::to_string(at) + " " + std::to_string(segment.start - at) + " linear " + loop.Device() + " " +
                     std::to_string(at) + "\n";
        }
        table += std::to_string(segment.start) + " " + std::to_string(segment.length) + " " + segment.target + "\n";
        at = segment.start + segment.length;
    }
    // The final linear segment runs from the end of the last special segment to the disk's end, so
    // every sector is mapped exactly once.
    table += std::to_string(at) + " " + std::to_string(total - at) + " linear " + loop.Device() + " " +
             std::to_string(at) + "\n";
    // The pid in the name keeps concurrent runs from choosing the same device-mapper name.
    const std::string name = "tessel-diskcheck-" + std::to_string(::getpid());
    const auto tableFile = loop.Folder() / "table";
    test::WriteFile(tableFile, table);
    if (!test::RunTool({"dmsetup", "create", name, tableFile.string()})) GTEST_SKIP() << "dmsetup create failed";
    // Removes the mapped device when the test leaves scope, including after a failed ASSERT.
    struct Remove {
        std::string name;
        ~Remove() { test::RunTool({"dmsetup", "remove", name}); }
    } remove{name};

    TDISKINFO mapped;
    mapped.isPhysical = true;
    // The name is relative to /dev, the default folder Scan opens from.
    mapped.device = mapped.diskDevice = "mapper/" + name;
    mapped.endOffset = mapped.totalBytes = 64 * kMiB;
    const Scanned scanned = Scan(mapped);
    ASSERT_TRUE(scanned.end.opened) << scanned.end.error;
    // A failed read does not end the scan, so all 256 blocks are classed.
    EXPECT_EQ(scanned.scan.Blocks(), 256u) << "the scan goes on after the failed block";
    EXPECT_EQ(scanned.scan.Classes()[*markerBlock], kFailedClass);
    // Blocks 128 and 129 answer after 200 ms and are expected in class 5 or above.
    EXPECT_GE(scanned.scan.Classes()[128], 5);
    EXPECT_GE(scanned.scan.Classes()[129], 5);
    const auto report = CheckScan::ReportOf(scanned.end, scanned.scan.Counts());
    ASSERT_TRUE(report.has_value());
    // A failed block makes the report advise a backup, unlike the healthy image earlier.
    EXPECT_TRUE(report->backupAdvice);

    // The file system on the loop device lies one to one under the mapped disk.
    TDISKINFO fileSystem = mapped;
    // The same mapped device as a file-system entry, mounted where the loop device is mounted,
    // since their sectors line up one to one.
    fileSystem.isPhysical = false;
    fileSystem.mountPoint = loop.MountPoint();
    // The slow blocks passed to the trace must include the failed one for the file over it to be
    // named below.
    const auto ranges = TraceRangesIn(mapped, scanned.scan.SlowBlocks(), kCheckBlockSize, fileSystem);
    const FileTraceResult traced = TraceFiles(ranges, loop.MountPoint(), DefaultClock(), std::chrono::seconds(30));
    const auto named = std::find_if(traced.files.begin(), traced.files.end(),
                                    [&](const TracedFile& candidate) { return candidate.path == file; });
    ASSERT_NE(named, traced.files.end()) << "the file over the failing block is named";
    EXPECT_TRUE(std::find(named->blocks.begin(), named->blocks.end(), *markerBlock) != named->blocks.end());
}

TEST(DiskCheckIntegration, WithoutTheRightToReadNothingIsOpened) {
    test::TempDir dir;
    const auto node = dir / "sdz";
    test::WriteFile(node, std::string(4096, 'x'));
    // Removes every permission from the node file, so reading it needs more than its mode grants.
    std::filesystem::permissions(node, std::filesystem::perms::none);
    TDISKINFO entry;
    entry.device = entry.diskDevice = "sdz";
    entry.endOffset = entry.totalBytes = 4096;
    if (::geteuid() == 0) {
        // Root reads whatever the mode says; the check of the mode is all there is to test.
        EXPECT_TRUE(MayReadDisk(entry, dir.Path().string()));
        return;
    }
    EXPECT_FALSE(MayReadDisk(entry, dir.Path().string()));
    const auto opening = OpenDeviceBlockReader(entry, dir.Path().string());
    // The opening yields no reader and reports the denial as a permission failure.
    EXPECT_EQ(opening.reader, nullptr);
    EXPECT_TRUE(opening.permissionDenied);
}

}  // namespace
}  // namespace tessel
