/*
 * Tests ReadDiskList against a recorded sysfs tree and mountinfo fixture, checking the order,
 * numbering, offsets and display text of disk and partition entries. Every test reads the same
 * fixture through List, with loop devices either left out or included, so each expectation follows
 * from that fixture's contents. The tests check that each disk is followed by its partitions, that
 * physical disk numbers match positions in probe::ListDiskNames, that loop devices appear only on
 * request, and that an empty root gives no entries.
 */
#include "diskcheck/DiskList.h"

#include <gtest/gtest.h>

#include "probe/BlockDevices.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// The fixture folder serves as the sysfs root for both ReadDiskList and ListDiskNames, and it also
// holds the mountinfo text.
const std::string kRoot = test::Fixture("sysfs/diskcheck-desktop").string();

// Passes the fixture's recorded mountinfo rather than the running system's, so the results do not
// depend on the machine's mounts.
std::vector<TDISKINFO> List(bool loop) {
    DiskListOptions options;
    options.includeLoopDevices = loop;
    return ReadDiskList(kRoot, test::ReadFile(kRoot + "/proc/self/mountinfo"), options);
}

TEST(DiskList, DisksInTheServicesOrderEachFollowedByItsPartitions) {
    const auto list = List(false);
    struct Row {
        const char* text;
        const char* device;
        std::int32_t number;
        bool physical;
        std::uint64_t start;
        std::uint64_t end;
        const char* fileSystem;
    };
    const Row rows[] = {
        {"Samsung SSD 970 EVO Plus 1TB  (1 TB)", "nvme0n1", 0, true, 0, 1000204886016, ""},
        {"  /  (1 TB)", "nvme0n1p1", 0, false, 1048576, 1048576 + 1000203091968ull, "ext4"},
        {"ST500DM002-1BD142  (500 GB)", "sda", 1, true, 0, 500107862016, ""},
        {"  /boot/efi  (536 MB)", "sda1", 1, false, 1048576, 1048576 + 536870912, "vfat"},
        // The escaped space of the mount point is decoded; the bind mount of a subfolder is not
        // the partition's own mount.
        {"  /home/user data  (500 GB)", "sda2", 1, false, 537919488, 537919488 + 499569917952ull, "ext4"},
    };
    // Asserting the length first stops the test before the loop could index past the end of rows.
    ASSERT_EQ(list.size(), std::size(rows));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Row& row = rows[i];
        const TDISKINFO& entry = list[i];
        EXPECT_EQ(DiskEntryText(entry), row.text) << i;
        EXPECT_EQ(entry.device, row.device) << i;
        EXPECT_EQ(entry.diskNumber, row.number) << i;
        EXPECT_EQ(entry.isPhysical, row.physical) << i;
        EXPECT_EQ(entry.startOffset, row.start) << i;
        EXPECT_EQ(entry.endOffset, row.end) << i;
        // Sizes are derived, not stored separately: sda1 starts at 1048576 and ends 536870912
        // bytes later, so totalBytes must be 536870912.
        EXPECT_EQ(entry.totalBytes, row.end - row.start) << i;
        EXPECT_EQ(entry.fileSystem, row.fileSystem) << i;
    }
    // Partition entries carry their parent disk's device name in diskDevice.
    EXPECT_EQ(list[1].diskDevice, "nvme0n1");
    EXPECT_EQ(list[4].diskDevice, "sda");
    EXPECT_EQ(list[4].model, "ST500DM002-1BD142");
    EXPECT_EQ(list[1].serial, "S4EWNX0N123456");
    EXPECT_TRUE(list[3].mountPoint == "/boot/efi");
}

TEST(DiskList, NumbersAreTheServicesPhysicalDiskNumbers) {
    // The service fills its physical disk table in the order of its own list of disks.
    const auto names = probe::ListDiskNames(probe::SysRoot(kRoot));
    for (const TDISKINFO& entry : List(false)) {
        if (!entry.isPhysical) continue;
        // Guards the index, so a wrong number fails the test instead of reading past names.
        ASSERT_LT(static_cast<std::size_t>(entry.diskNumber), names.size());
        EXPECT_EQ(names[static_cast<std::size_t>(entry.diskNumber)], entry.device);
    }
}

TEST(DiskList, LoopDevicesOnlyWhenAskedAndAWholeDiskFileSystemIsOneEntryFromZero) {
    for (const TDISKINFO& entry : List(false)) EXPECT_FALSE(entry.device.starts_with("loop")) << entry.device;
    const auto list = List(true);
    ASSERT_EQ(list.size(), 7u);  // loop1 has nothing attached, zram0 and sr0 are never listed
    // The five entries of List(false) come first; the loop disk and its file system follow at
    // indices 5 and 6.
    const TDISKINFO& disk = list[5];
    EXPECT_EQ(disk.device, "loop0");
    EXPECT_TRUE(disk.isPhysical);
    // Numbers 0 and 1 belong to the two fixture disks, so the loop disk gets the next number, 2.
    EXPECT_EQ(disk.diskNumber, 2);  // after the disks of the service's table
    EXPECT_EQ(disk.serial, "/var/tmp/disk image.img");
    const TDISKINFO& fileSystem = list[6];
    EXPECT_FALSE(fileSystem.isPhysical);
    EXPECT_EQ(fileSystem.device, "loop0");
    // A file system on the whole loop device, with no partition table, starts at byte 0 and spans
    // the 67108864-byte image, shown as 67 MB in decimal units.
    EXPECT_EQ(fileSystem.startOffset, 0u);
    EXPECT_EQ(fileSystem.endOffset, 67108864u);
    EXPECT_EQ(fileSystem.fileSystem, "ext4");
    EXPECT_EQ(DiskEntryText(fileSystem), "  /mnt/image  (67 MB)");
}

TEST(DiskList, NoDisksNoEntries) {
    test::TempDir empty;
    // The empty folder has no sysfs tree, and the mountinfo text is empty; the call uses the
    // default options.
    EXPECT_TRUE(ReadDiskList(empty.Path().string(), "").empty());
}

}  // namespace
}  // namespace tessel
