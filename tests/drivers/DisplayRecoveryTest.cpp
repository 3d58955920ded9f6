// Display-driver recovery (is the display broken, which backup puts it back) and the free-space
// check before a backup.
#include <gtest/gtest.h>

#include <chrono>

#include "drivers/BackupPlan.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DisplayRecovery.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// Builds a display that every check in BrokenDisplays treats as working: a driver name in Extra2
// and a module path in InfPath. The cases then override only Problem, InfPath and Extra2.
THardwareData WorkingDisplay() {
    THardwareData device;
    device.DriverDes = "Intel UHD Graphics 620";
    device.InstanceId = "PCI\\VEN_8086&DEV_5917\\0000:00:02.0";
    device.DeviceType = DT_DISPLAY;
    device.Extra2 = "i915";
    device.InfPath = "/lib/modules/6.1.0/kernel/drivers/gpu/drm/i915/i915.ko";
    return device;
}

// Each row gives whether the device could be read, its problem code, InfPath, bound driver and
// screen width, and whether IsDisplayBroken must call it broken. An unreadable device is broken.
// Problems 28 and 43 are broken, but 22 at a normal width is not. A display.inf in any letter case
// or folder is broken, but a file merely ending in that name is not. An empty driver with problem
// 0 is broken. Width 640 is broken even with a good driver, and 800 is not.
TEST(DisplayRecovery, BrokenDisplays) {
    struct Case {
        const char* name;
        bool readable;
        int problem;
        const char* infPath;
        const char* driver;
        int width;
        bool broken;
    };
    const Case cases[] = {
        {"working", true, 0, "/lib/modules/i915.ko", "i915", 1920, false},
        {"unreadable", false, 0, "", "", 1920, true},
        {"problem 28", true, 28, "", "", 1920, true},
        {"problem 43", true, 43, "/lib/modules/i915.ko", "i915", 1920, true},
        {"disabled counts as working", true, 22, "/lib/modules/i915.ko", "", 1920, false},
        {"generic display driver", true, 0, "display.inf", "simpledrm", 1920, true},
        {"generic display driver, other case, in a folder", true, 0, "C:\\x/DISPLAY.INF", "vesafb", 1024, true},
        {"a file merely ending in display.inf", true, 0, "/x/mydisplay.inf", "i915", 1920, false},
        {"no driver bound", true, 0, "", "", 1920, true},
        {"fallback screen width", true, 0, "/lib/modules/i915.ko", "i915", 640, true},
        {"disabled in the fallback mode", true, 22, "", "", 640, true},
        {"800 wide is not the fallback", true, 0, "/lib/modules/i915.ko", "i915", 800, false},
    };
    for (const auto& c : cases) {
        // Left empty for unreadable rows, so IsDisplayBroken gets no device at all and must still
        // answer broken.
        std::optional<THardwareData> device;
        if (c.readable) {
            device = WorkingDisplay();
            device->Problem = c.problem;
            device->InfPath = c.infPath;
            device->Extra2 = c.driver;
        }
        // The row name is streamed so that a failing case can be told apart in the output.
        EXPECT_EQ(IsDisplayBroken(device, c.width), c.broken) << c.name;
    }
}

// A set folder with the given entries as (DriverDes, DeviceType, InstanceId), its folder time set.
void WriteSet(const fs::path& folder, const std::vector<std::tuple<std::string, int, std::string>>& entries,
              fs::file_time_type time) {
    // Produces the INI layout the set reader parses: a [General] section with DriversCount and a
    // "|"-joined DriversInfo naming sections I_1..I_n, then one section per entry; for two entries
    // DriversInfo is "I_1|I_2".
    std::string text = "[General]\nDriversCount=" + std::to_string(entries.size()) + "\nDriversInfo=";
    // The separator goes only before the second and later names, so the list never starts with
    // "|".
    for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? "|I_" : "I_") + std::to_string(i + 1);
    text += "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [des, type, instance] = entries[i];
        text += "[I_" + std::to_string(i + 1) + "]\nDriverDes=";
        text += des + "\nDeviceType=" + std::to_string(type);
        text += "\nInstanceId=";
        text += instance + "\n";
    }
    fs::create_directories(folder);
    test::WriteFile(folder / "driverback.dat", text);
    // The folder time is set after the file is written, because creating driverback.dat inside the
    // folder changes the folder's modification time and would upset the order the test builds.
    fs::last_write_time(folder, time);
}

TEST(DisplayRecovery, TheNewestSetWithTheDisplayEntryIsChosen) {
    test::TempDir dir;
    const std::string gpu = "PCI\\VEN_8086&DEV_5917\\0000:00:02.0";
    // The times are relative to now, so the three sets get known, distinct ages: March is 48 hours
    // old, January 1 hour, and April is the newest.
    const auto now = fs::file_time_type::clock::now();
    using std::chrono::hours;
    // The names sort 20240101 before 20240301, but the older name has the newer folder: the
    // folder's time decides.
    WriteSet(dir / "20240301_0", {{"GPU March", DT_DISPLAY, gpu}}, now - hours(48));
    // January holds a DT_NET entry for the same instance ahead of its display entry, so a lookup
    // that took the first instance match would pick the wrong type.
    WriteSet(dir / "20240101_0", {{"NIC", DT_NET, gpu}, {"GPU January", DT_DISPLAY, gpu}}, now - hours(1));
    // The newest set has a display entry for another instance only, so being newest is not enough;
    // InstanceId must match.
    WriteSet(dir / "20240401_0", {{"Other GPU", DT_DISPLAY, "PCI\\VEN_10DE&DEV_1C82\\0000:01:00.0"}}, now);
    const auto sets = LoadBackupSets(dir.Path());
    ASSERT_EQ(sets.size(), 3u);

    struct Case {
        std::string instance;
        const char* found;  // nullptr: none
    };
    // The exact id and its lower-case form both resolve to January, the newest folder holding a
    // display entry for gpu; another function number and an empty id resolve to nothing.
    const Case cases[] = {
        {gpu, "GPU January"},
        {"pci\\ven_8086&dev_5917\\0000:00:02.0", "GPU January"},  // letter case ignored
        {"PCI\\VEN_8086&DEV_5917\\0000:00:03.0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto entry = FindDisplayBackup(sets, c.instance);
        if (c.found == nullptr) {
            EXPECT_FALSE(entry) << c.instance;
        } else {
            ASSERT_TRUE(entry) << c.instance;
            EXPECT_EQ(entry->DriverDes, c.found);
            EXPECT_EQ(entry->DeviceType, DT_DISPLAY);
        }
    }
    // An entry of another type with the same device is never taken.
    WriteSet(dir / "20240101_0", {{"NIC", DT_NET, gpu}}, now + hours(1));
    const auto entry = FindDisplayBackup(LoadBackupSets(dir.Path()), gpu);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->DriverDes, "GPU March");
}

// Planning adds up the sizes of the devices' driver files and picks the next free set folder for
// the date.
TEST(BackupPlan, NeedsTheEstimatesAndRefusesWithoutRoom) {
    test::TempDir dir;
    const auto root = dir / "root";
    fs::create_directories(root / "lib/modules/6.1.0/kernel");
    test::WriteFile(root / "lib/modules/6.1.0/kernel/a.ko", std::string(1000, 'a'));
    test::WriteFile(root / "lib/modules/6.1.0/kernel/b.ko", std::string(234, 'b'));
    BackupContext context;
    context.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
    std::vector<THardwareData> devices(3);
    devices[0].DriverDes = "A";
    devices[0].InfPath = (root / "lib/modules/6.1.0/kernel/a.ko").string();
    devices[1].DriverDes = "B";
    devices[1].InfPath = (root / "lib/modules/6.1.0/kernel/b.ko").string();
    devices[2].DriverDes = "Gone";
    devices[2].InfPath = (root / "lib/modules/6.1.0/kernel/gone.ko").string();
    // Number 0 is already taken for the date, so the plan must move on to 20240102_1.
    fs::create_directories(dir / "backups/20240102_0");

    const auto plan = PlanBackup(devices, dir / "backups", "20240102", context);
    EXPECT_EQ(plan.setFolder, dir / "backups/20240102_1");
    // 1000 bytes of a.ko plus 234 of b.ko gives 1234; the missing gone.ko adds nothing, yet its
    // device stays in the plan.
    EXPECT_EQ(plan.neededBytes, 1234u);
    EXPECT_EQ(plan.devices.size(), 3u);
    EXPECT_FALSE(fs::exists(plan.setFolder));  // planning writes nothing

    struct Case {
        std::optional<std::uint64_t> free;
        bool room;
    };
    // Room needs free >= needed: 1233 is one byte short, 1234 is just enough and 0 fails, while an
    // unknown free amount (nullopt) counts as room.
    const Case cases[] = {
        {1233, false}, {1234, true}, {std::uint64_t{1} << 40, true}, {0, false}, {std::nullopt, true}};
    for (const auto& c : cases) {
        fs::path asked;
        // The callback records the folder it is asked about, so the test can check that HasRoomFor
        // asks about the planned set folder, which does not exist yet.
        const FreeBytesFunction freeBytes = [&](const fs::path& folder) {
            asked = folder;
            return c.free;
        };
        EXPECT_EQ(HasRoomFor(plan, freeBytes), c.room) << (c.free ? std::to_string(*c.free) : "unknown");
        EXPECT_EQ(asked, plan.setFolder);
    }
}

TEST(BackupPlan, CandidatesOfAFreshEnumeration) {
    test::TempDir dir;
    test::WriteFile(dir / "rtw.ko", "m");
    THardwareData card;
    card.HardwareId = "PCI\\VEN_10EC&DEV_B822";
    // With no record function, BackupCandidates takes DeviceType from this class GUID, as byClass
    // shows with DT_NET.
    card.ClassGuid = std::string(DeviceTypeGuid(DT_NET));
    card.DriverDes = "Wi-Fi";
    card.InfPath = (dir / "rtw.ko").string();
    card.Provider = "Linux";
    auto unplugged = card;
    unplugged.NotPresent = true;
    auto noId = card;
    noId.HardwareId.clear();
    auto inBox = card;
    inBox.Provider = "Microsoft";
    // The copies differ from card in one field each: unplugged sets NotPresent, noId clears
    // HardwareId and inBox changes Provider. Only card is expected to survive.
    const std::vector<THardwareData> enumerated = {unplugged, noId, card, inBox};

    const auto byClass = BackupCandidates(enumerated, {});
    ASSERT_EQ(byClass.size(), 1u);
    EXPECT_EQ(byClass[0].DeviceType, DT_NET);

    // The program's own record making decides the type, and may refuse a device too.
    int made = 0;
    // This record function counts its calls and forces DT_USB. With made at 2, the in-box device
    // was still turned into a record and only dropped afterwards, so the provider check runs on
    // the record.
    const auto byRecord = BackupCandidates(enumerated, [&made](const THardwareData& values) {
        ++made;
        THardwareData record = values;
        record.DeviceType = DT_USB;
        return record;
    });
    EXPECT_EQ(made, 2);  // the unplugged device and the one without an id are not made into records
    ASSERT_EQ(byRecord.size(), 1u);
    EXPECT_EQ(byRecord[0].DeviceType, DT_USB);
}

}  // namespace
}  // namespace tessel::drivers
