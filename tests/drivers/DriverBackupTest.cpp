// Driver backup sets: naming and numbering, the description file, the restore list, deletion and
// restore of copied files.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "drivers/DriverBackupSets.h"
#include "drivers/TDriverBackup.h"
#include "drivers/TDriverBackupJob.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// All devices built here point at the same rtw.ko in the 6.1.0 tree and differ only in description
// and instance. DeviceType 62 is checked later to come back unchanged from the description file.
THardwareData ModuleDevice(const fs::path& root, std::string des, std::string instance) {
    THardwareData device;
    device.DriverDes = std::move(des);
    device.InstanceId = std::move(instance);
    device.HardwareId = "PCI\\VEN_10EC&DEV_B822";
    device.InfPath = (root / "lib/modules/6.1.0/kernel/rtw.ko").string();
    device.Extra2 = "rtw";
    device.Version = "1.0";
    device.DeviceType = 62;
    return device;
}

// The locations hold the root, the kernel release and the INF folder relative to root.
// storeFolders is where a file missing elsewhere is fetched from, as gone.bin in
// InfDriverRoundTrip shows.
BackupContext Context(const fs::path& root) {
    BackupContext context;
    context.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
    context.storeFolders = {root / "lib/firmware"};
    return context;
}

// The cases expect "/" and the characters *:<>?\|" to be dropped and outer spaces trimmed; a
// result that is empty or only dots becomes "Device". For example, " a*b:c<d>e?f\g|h"i " comes out
// as "abcdefghi".
TEST(DriverBackup, DeviceFolderNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"SATA/AHCI Controller", "SATAAHCI Controller"},
        {" a*b:c<d>e?f\\g|h\"i ", "abcdefghi"},
        {"..", "Device"},
        {".", "Device"},
        {"/.", "Device"},
        {"", "Device"},
    };
    for (const auto& [des, folder] : cases) EXPECT_EQ(DeviceFolderName(des), folder) << des;
}

TEST(DriverBackup, SetNumbering) {
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    test::WriteFile(root / "lib/modules/6.1.0/kernel/rtw.ko", "module");
    const auto backups = dir.Path() / "backups";
    const auto context = Context(root);

    // Two devices backed up on one day before installs share set 0 as I_1 and I_2; the first
    // device's second install of the day starts set 1.
    const auto wifi = ModuleDevice(root, "Wi-Fi", "PCI\\A\\1");
    const auto lan = ModuleDevice(root, "LAN", "PCI\\B\\2");
    for (const auto* device : {&wifi, &lan, &wifi}) {
        // The third pass is wifi again on the same date. Because wifi already has an entry in _0,
        // InstallBackupSetFolder sends it to 20240102_1.
        TDriverBackup backup(*device, InstallBackupSetFolder(backups, "20240102", device->InstanceId), context);
        ASSERT_TRUE(backup.Backup().written);
    }
    const auto sets = LoadBackupSets(backups);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Name, "20240102_0");
    ASSERT_EQ(sets[0].Entries.size(), 2u);
    EXPECT_EQ(sets[0].Entries[0].Number, "1");
    EXPECT_EQ(sets[0].Entries[1].Number, "2");
    EXPECT_EQ(sets[0].Entries[1].DriverDes, "LAN");
    EXPECT_EQ(sets[1].Name, "20240102_1");
    EXPECT_EQ(sets[1].Entries.at(0).DeviceType, 62);
    EXPECT_EQ(sets[0].FileSize, 12u);  // two module files of 6 bytes
    EXPECT_EQ(test::ReadFile(sets[0].Entries[0].Folder / "rtw.ko"), "module");

    // The page's sets: the first free number, and 49 once fifty exist.
    EXPECT_EQ(NewBackupSetFolder(backups, "20240102"), backups / "20240102_2");
    // Folders _0 to _49 use up fifty numbers, and NewBackupSetFolder is expected to return _49
    // rather than _50.
    for (int n = 0; n < 50; ++n) fs::create_directories(backups / ("20240103_" + std::to_string(n)));
    EXPECT_EQ(NewBackupSetFolder(backups, "20240103"), backups / "20240103_49");
    // _0 exists but holds no entry for "x", so an install still reuses it.
    EXPECT_EQ(InstallBackupSetFolder(backups, "20240103", "x"), backups / "20240103_0");
}

// Two instances share the description "Ethernet". The second gets the folder "Ethernet (2)", and
// its module is copied there rather than over the first.
TEST(DriverBackup, SameNameDevicesGetASuffix) {
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    test::WriteFile(root / "lib/modules/6.1.0/kernel/rtw.ko", "module");
    const auto set = dir.Path() / "20240102_0";
    for (const char* instance : {"PCI\\A\\1", "PCI\\A\\2"}) {
        TDriverBackup backup(ModuleDevice(root, "Ethernet", instance), set, Context(root));
        ASSERT_TRUE(backup.Backup().written);
    }
    const auto read = ReadBackupSet(set);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Entries.size(), 2u);
    EXPECT_EQ(read->Entries[0].Folder, set / "Ethernet");
    EXPECT_EQ(read->Entries[1].Folder, set / "Ethernet (2)");
    EXPECT_TRUE(fs::exists(set / "Ethernet (2)" / "rtw.ko"));
}

TEST(DriverBackup, SortingTypesAndSizesOver4GiB) {
    test::TempDir dir;
    const auto write = [&](const char* name, const std::string& text) {
        test::WriteFile(dir.Path() / name / kBackupDescriptionFile, text);
    };
    // The description has sizes above 4 GiB, a DeviceType out of range (99) and one missing. " I_2
    // " carries spaces that must be trimmed for all three entries to load.
    write("20240102_10",
          "[General]\nDriversCount=3\nFileSize=10000000000\nDriversInfo=I_1| I_2 |I_3\nOS=Windows 7\n"
          "[I_1]\nDriverDes=GPU\nDeviceType=99\nFileSize=5000000000\n"
          "[I_2]\nDriverDes=NIC\nDeviceType=5\nFileSize=4999999999\n"
          "[I_3]\nDriverDes=Disk\nFileSize=1\n");
    write("20240102_9", "[General]\nDriversInfo=\n");
    write("20231231_0", "[General]\nDriversInfo=\n");
    // ".hidden" and the folder without a description are skipped, which leaves three sets. They
    // sort by date, then by the numeric suffix, so _9 comes before _10.
    write(".hidden", "[General]\nDriversInfo=\n");
    fs::create_directories(dir.Path() / "no-description");
    auto sets = LoadBackupSets(dir.Path());
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].Name, "20231231_0");
    EXPECT_EQ(sets[1].Name, "20240102_9");
    EXPECT_EQ(sets[2].Name, "20240102_10");
    auto& big = sets[2];
    EXPECT_EQ(big.FileSize, 10000000000u);
    // 10,000,000,000 / 1024^3 = 9.313, shown with two decimals as "9.31 GB".
    EXPECT_EQ(big.SizeText, "9.31 GB");
    EXPECT_EQ(big.Platform, "64位");
    ASSERT_EQ(big.Entries.size(), 3u);
    EXPECT_EQ(big.Entries[0].DeviceType, 57);  // out of range
    EXPECT_EQ(big.Entries[1].DeviceType, 5);
    EXPECT_EQ(big.Entries[2].DeviceType, 57);  // missing
    EXPECT_EQ(big.Entries[0].FileSize, 5000000000u);

    // Deleting subtracts 64-bit sizes, an equal total included.
    ASSERT_TRUE(DeleteBackupEntries(big, {"1"}));
    auto again = ReadBackupSet(dir.Path() / "20240102_10");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->FileSize, 5000000000u);
    // Removing I_3 (1) and then I_2 (4,999,999,999) brings the total to exactly 0, and with no
    // entries left the set folder itself is removed.
    ASSERT_TRUE(DeleteBackupEntries(*again, {"3"}));
    ASSERT_TRUE(DeleteBackupEntries(*again, {"2"}));
    EXPECT_FALSE(fs::exists(dir.Path() / "20240102_10"));  // the last entry takes the set along

    // A total equal to the entry's size is subtracted too.
    write("20240104_0",
          "[General]\nDriversCount=2\nFileSize=7\nDriversInfo=I_1|I_2\n[I_1]\nFileSize=7\n[I_2]\nFileSize=0\n");
    auto equal = ReadBackupSet(dir.Path() / "20240104_0");
    ASSERT_TRUE(equal);
    ASSERT_TRUE(DeleteBackupEntries(*equal, {"1"}));
    EXPECT_EQ(ReadBackupSet(dir.Path() / "20240104_0")->FileSize, 0u);
}

TEST(DriverBackup, DeletionKeepsWhatIsStillUsedAndFollowsNoLink) {
    test::TempDir dir;
    const auto outside = dir.Path() / "outside";
    test::WriteFile(outside / "precious", "keep");
    const auto set = dir.Path() / "backups" / "20240102_0";
    // I_1 and I_2 share the folder "Shared" through the same DriverDes. I_3's folder will be a
    // symlink out of the set, and I_4 asks for ".." as its DeviceFolder.
    test::WriteFile(set / kBackupDescriptionFile,
                    "[General]\nDriversCount=4\nFileSize=4\nDriversInfo=I_1|I_2|I_3|I_4\n"
                    "[I_1]\nDriverDes=Shared\nFileSize=1\n"
                    "[I_2]\nDriverDes=Shared\nFileSize=1\n"
                    "[I_3]\nDriverDes=Link\nFileSize=1\n"
                    "[I_4]\nDriverDes=Climb\nDeviceFolder=..\nFileSize=1\n");
    test::WriteFile(set / "Shared" / "a.ko", "a");
    // The link points at a folder outside the set whose file must survive the deletion.
    fs::create_symlink(outside, set / "Link");
    auto read = ReadBackupSet(set);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Entries[3].Folder, set / "Climb");  // ".." from the file is not taken
    // Deleting 1, 3 and 4 leaves the total at 4 - 3 = 1, with I_2 as the only entry.
    ASSERT_TRUE(DeleteBackupEntries(*read, {"1", "3", "4"}));
    EXPECT_TRUE(fs::exists(set / "Shared" / "a.ko"));  // I_2 still uses it
    // symlink_status looks at the link itself, so this passes only if the link was removed,
    // whatever its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(set / "Link")));
    EXPECT_EQ(test::ReadFile(outside / "precious"), "keep");
    EXPECT_TRUE(fs::exists(dir.Path() / "backups"));
    const auto left = ReadBackupSet(set);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->Entries.size(), 1u);
    EXPECT_EQ(left->Entries[0].Number, "2");
    EXPECT_EQ(left->FileSize, 1u);
}

TEST(DriverBackup, InfDriverRoundTrip) {
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    const auto infFolder = root / "var/lib/tessel/drivers/inf";
    // CopyFiles names fw.bin, which exists under lib/firmware/updates/rtl, and gone.bin, which
    // exists only in the store folder. SourceDisksFiles places fw.bin under disk1's "sub" folder.
    test::WriteFile(infFolder / "oem1.inf",
                    "[In]\nCopyFiles=@fw.bin,@gone.bin\n[DestinationDirs]\nDefaultDestDir=11,rtl\n"
                    "[SourceDisksNames]\n1=d,,,disk1\n[SourceDisksFiles]\nfw.bin=1,sub\n");
    test::WriteFile(root / "lib/firmware/updates/rtl/fw.bin", "old firmware");
    test::WriteFile(root / "lib/firmware/store/gone.bin", "from the store");
    THardwareData device = ModuleDevice(root, "Wi-Fi", "PCI\\A\\1");
    device.InfPath = (infFolder / "oem1.inf").string();
    const auto set = dir.Path() / "set";
    TDriverBackup backup(device, set, Context(root));
    // The estimate counts fw.bin ("old firmware", 12 bytes) and the INF, but not the 14 bytes of
    // gone.bin taken from the store.
    EXPECT_EQ(backup.Estimate(), std::uint64_t{12 + fs::file_size(infFolder / "oem1.inf")});
    const auto outcome = backup.Backup();
    ASSERT_TRUE(outcome.written);
    // Copies follow the disk layout: fw.bin goes under disk1/sub in the device folder, and
    // gone.bin, with no source entry, sits at the top.
    EXPECT_EQ(test::ReadFile(set / "Wi-Fi/disk1/sub/fw.bin"), "old firmware");
    EXPECT_EQ(test::ReadFile(set / "Wi-Fi/gone.bin"), "from the store");
    ASSERT_EQ(outcome.notes.size(), 1u);  // the .pnf is nowhere
    EXPECT_NE(outcome.notes[0].find("oem1.pnf"), std::string::npos);

    // Firmware changed after the backup, so only a real restore brings back "old firmware".
    // gone.bin lands in the same destination even though it came from the store.
    test::WriteFile(root / "lib/firmware/updates/rtl/fw.bin", "new firmware");
    const auto entry = ReadBackupSet(set)->Entries.at(0);
    const auto restored = RestoreBackupEntry(entry, Context(root).locations);
    EXPECT_TRUE(restored.ok) << restored.message;
    EXPECT_EQ(test::ReadFile(root / "lib/firmware/updates/rtl/fw.bin"), "old firmware");
    EXPECT_EQ(test::ReadFile(root / "lib/firmware/updates/rtl/gone.bin"), "from the store");
}

// The signer comes from the first signed kernel module among the driver's files, as modinfo reads
// it; here a stand-in modinfo on PATH reads a "SIGNED:" line from the file it is given.
TEST(DriverBackup, SignerOfTheDriversModules) {
    test::TempDir dir;
    const auto tools = dir.Path() / "tools";
    test::WriteFile(tools / "modinfo",
                    "#!/bin/sh\n[ \"$1\" = -F ] && [ \"$2\" = signer ] || exit 2\nsed -n 's/^SIGNED://p' \"$3\"\n");
    // owner_all includes the execute bit, so the script can be run through PATH.
    fs::permissions(tools / "modinfo", fs::perms::owner_all);
    const auto at = [&](const char* name, const char* content) {
        test::WriteFile(dir.Path() / name, content);
        return dir.Path() / name;
    };
    const auto plain = at("plain.ko", "no signature");
    const auto signedModule = at("wifi.ko", "SIGNED:Debian Secure Boot CA\n");
    const auto compressed = at("gpu.ko.xz", "SIGNED:Build time autogenerated kernel key\n");
    const auto firmware = at("fw.bin", "SIGNED:not a module\n");
    struct Case {
        std::vector<fs::path> files;
        const char* signer;
    };
    // A firmware file is ignored even with a SIGNED line, and an unsigned module yields kUnsigned.
    // The first signed module wins, a .ko.xz counts as a module, and a missing file is skipped.
    const Case cases[] = {
        {{}, kUnsigned},
        {{firmware}, kUnsigned},
        {{plain}, kUnsigned},
        {{plain, signedModule}, "Debian Secure Boot CA"},
        {{compressed, signedModule}, "Build time autogenerated kernel key"},
        {{dir.Path() / "gone.ko", signedModule}, "Debian Secure Boot CA"},
    };
    {
        // ScopedEnv puts tools first on PATH only for this block; the outer PATH comes back when
        // it ends.
        test::ScopedEnv path("PATH", tools.string() + ":/usr/bin:/bin");
        for (const auto& c : cases) EXPECT_EQ(DriverSigner(c.files), c.signer) << c.files.size();
    }
    // Without modinfo nothing can be said to be signed.
    test::ScopedEnv path("PATH", (dir.Path() / "none").string());
    EXPECT_EQ(DriverSigner({signedModule}), kUnsigned);
}

TEST(DriverBackup, Candidates) {
    test::TempDir dir;
    test::WriteFile(dir.Path() / "rtw.ko", "m");
    THardwareData good;
    good.DriverDes = "Wi-Fi";
    good.InfPath = (dir.Path() / "rtw.ko").string();
    good.Provider = "Realtek";
    EXPECT_TRUE(IsBackupCandidate(good));
    // Each spoiler changes one field of the good device. Any one alone must stop it being a
    // candidate: problem 28, an empty description, a missing driver file, the excluded flag or
    // that provider name.
    const std::function<void(THardwareData&)> spoilers[] = {
        [](THardwareData& d) { d.Problem = 28; },
        [](THardwareData& d) { d.DriverDes.clear(); },
        [&](THardwareData& d) { d.InfPath = (dir.Path() / "gone.ko").string(); },
        [](THardwareData& d) { d.BackupExcluded = true; },
        [](THardwareData& d) { d.Provider = "Microsoft Corporation"; },
    };
    for (std::size_t i = 0; i < std::size(spoilers); ++i) {
        THardwareData device = good;
        spoilers[i](device);
        EXPECT_FALSE(IsBackupCandidate(device)) << i;
    }
}

TEST(DriverBackup, WorkersReportEachItemAndTheEnd) {
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    test::WriteFile(root / "lib/modules/6.1.0/kernel/rtw.ko", "module");
    const auto set = dir.Path() / "backups/20240102_0";
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // Progress may be reported from worker threads, so appends happen under the mutex.
    const auto onProgress = [&](std::size_t index, std::size_t total) {
        std::lock_guard lock(mutex);
        progress.emplace_back(index, total);
    };
    std::promise<JobSummary> backedUp;
    auto backup = TDriverBackupJob::Backup(
        {ModuleDevice(root, "Wi-Fi", "PCI\\A\\1"), ModuleDevice(root, "LAN", "PCI\\B\\2")}, set, Context(root),
        onProgress, [&](const JobSummary& summary) { backedUp.set_value(summary); });
    // The end callback is awaited before Join; its summary counts the two devices as done.
    const auto summary = backedUp.get_future().get();
    backup->Join();
    EXPECT_EQ(summary.done, 2u);
    EXPECT_EQ(summary.failed, 0u);
    // Each device is reported once as (index, total), in list order.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 2}}));
    const auto read = ReadBackupSet(set);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Entries.size(), 2u);

    // The restore sets the restoring mark for its run and clears it before it reports the end.
    fs::remove(root / "lib/modules/6.1.0/kernel/rtw.ko");
    progress.clear();
    std::atomic<bool> restoring{false};
    std::promise<bool> markAtEnd;
    std::promise<JobSummary> restored;
    std::atomic<bool> sawMark{false};
    auto restore = TDriverBackupJob::Restore(
        read->Entries, Context(root).locations, restoring,
        [&](std::size_t index, std::size_t total) {
            // Records whether the restoring mark was set during any progress report.
            sawMark = sawMark || restoring;
            onProgress(index, total);
        },
        [&](const JobSummary& done) {
            // Captures the mark as it stands when the end is reported; it must already be false by
            // then.
            markAtEnd.set_value(restoring);
            restored.set_value(done);
        });
    EXPECT_FALSE(markAtEnd.get_future().get());
    const auto restoredSummary = restored.get_future().get();
    restore->Join();
    EXPECT_TRUE(sawMark);
    EXPECT_EQ(restoredSummary.done, 2u);
    EXPECT_EQ(restoredSummary.failed, 0u);
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(test::ReadFile(root / "lib/modules/6.1.0/kernel/rtw.ko"), "module");
}

}  // namespace
}  // namespace tessel::drivers
