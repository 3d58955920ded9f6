// The contract of Kestrix4.dll: the real library, loaded as the program loads it, over machine
// trees, through the inventory.
#include <gtest/gtest.h>

#include <map>

#include "drivers/DeviceTypes.h"
#include "drivers/DriverLibrary.h"
#include "drivers/IdList.h"
#include "drivers/TDrivers.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

// Builds the fixture machine's inventory keyed by HardwareId. Both ScopedEnv guards live until the
// map is returned, so the enumeration runs with the sysroot and, when given, the state file set.
// When two devices share a HardwareId, emplace keeps the first one and drops the later one.
std::map<std::string, THardwareData> Inventory(const std::string& tree, const std::optional<std::string>& state = {}) {
    test::ScopedEnv root("TESSEL_DRIVER_SYSROOT", test::Fixture(tree).string());
    test::ScopedEnv stateFile("TESSEL_DRIVER_STATE", state);
    DriverLibrary library(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR));
    std::vector<THardwareData> all;
    EXPECT_TRUE(library.EnumDeviceDriversInfo(all));
    std::map<std::string, THardwareData> byId;
    for (auto& device : all) byId.emplace(device.HardwareId, std::move(device));
    return byId;
}

// Goes through TDrivers rather than calling the library directly. Its one table entry carries the
// same vendor, device and subsystem numbers as the Wi-Fi card's HardwareId checked below.
TEST(DriverLibrary, LaptopTreeThroughTheInventory) {
    test::ScopedEnv root("TESSEL_DRIVER_SYSROOT", test::Fixture("machines/laptop").string());
    DriverLibrary library(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR));
    TDrivers drivers(library, {{"8086", "9DF0", "00348086", "Network / Other"}});
    drivers.Enumerate();
    std::map<std::string, const THardwareData*> byId;
    // Pointers into drivers.Devices() stay valid only while drivers lives. A repeated HardwareId
    // here keeps the last device, unlike Inventory.
    for (const auto& device : drivers.Devices()) byId[device.HardwareId] = &device;
    // operator[] inserts nullptr for an absent key, so the ASSERT stops the test before a missing
    // card is dereferenced.
    const auto* wifi = byId["PCI\\VEN_8086&DEV_9DF0&SUBSYS_00348086"];
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->ClassGuid, "4d36e972-e325-11ce-bfc1-08002be10318");
    EXPECT_EQ(wifi->ClassName, "Net");
    EXPECT_EQ(wifi->Extra2, "iwlwifi");
    EXPECT_EQ(wifi->SectionName, "iwlwifi");
    EXPECT_EQ(wifi->Problem, 0);
    EXPECT_EQ(wifi->DeviceType, DT_NET);
    // The InstanceId is the HardwareId plus a backslash and the PCI address. DevId is the sysfs
    // path of that same address.
    EXPECT_EQ(wifi->InstanceId, "PCI\\VEN_8086&DEV_9DF0&SUBSYS_00348086\\0000:00:14.3");
    EXPECT_EQ(wifi->DevId, "/sys/bus/pci/devices/0000:00:14.3");
    // The IdList starts with the HardwareId itself and also holds the class-code form of the id.
    EXPECT_EQ(ParseIdList(wifi->IdList).front(), wifi->HardwareId);
    EXPECT_TRUE(IdListContains(wifi->IdList, "PCI\\CC_0280"));
    // The laptop's eDP panel and its HDMI monitor are listed by their EDID.
    int monitors = 0;
    for (const auto& [id, device] : byId) {
        // rfind with position 0 is a starts-with test.
        if (id.rfind("MONITOR\\", 0) == 0) {
            ++monitors;
            EXPECT_EQ(device->DeviceType, DT_MONITOR);
            EXPECT_EQ(device->Problem, 0);
        }
    }
    EXPECT_GE(monitors, 1);
    EXPECT_GE(drivers.DisplayCount(), 1);
}

TEST(DriverLibrary, DesktopAndVirtualMachineTrees) {
    for (const char* tree : {"machines/desktop", "machines/vm"}) {
        const auto devices = Inventory(tree);
        // The tree name is streamed into the failure message, so the output names the tree that
        // came back empty.
        EXPECT_FALSE(devices.empty()) << tree;
        for (const auto& [id, device] : devices) {
            EXPECT_FALSE(device.InstanceId.empty()) << id;
            EXPECT_FALSE(device.ClassGuid.empty()) << id;
            // Bound drivers name their module and a version; unbound ones neither.
            EXPECT_EQ(device.Extra2.empty(), device.SectionName.empty()) << id;
        }
    }
    // The virtual machine's host bridge has no driver and needs none.
    const auto vm = Inventory("machines/vm");
    int bridges = 0;
    for (const auto& [id, device] : vm) {
        // A PCI device with no module name is counted here. Exactly one should exist, and it must
        // report no problem.
        if (device.Extra2.empty() && id.rfind("PCI\\", 0) == 0) {
            ++bridges;
            EXPECT_EQ(device.Problem, 0) << id;
            EXPECT_EQ(device.ClassName, "System") << id;
        }
    }
    EXPECT_EQ(bridges, 1);
}

TEST(DriverLibrary, DevicesWithoutDriverPhonesCodecsAndMonitors) {
    const auto devices = Inventory("sysfs/driver-devices");
    const auto& wifi = devices.at("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00");
    EXPECT_EQ(wifi.Problem, 28);  // a module alias claims it, nothing is bound
    EXPECT_EQ(wifi.ClassGuid, "4d36e97e-e325-11ce-bfc1-08002be10318");
    // Extra3 holds the pci: alias string, built from the same vendor, device, subsystem and class
    // numbers as the HardwareId.
    EXPECT_EQ(wifi.Extra3, "pci:v000010ECd0000B822sv000010ECsd0000B023bc02sc80i00");
    const auto& bridge = devices.at("PCI\\VEN_8086&DEV_3E0F&SUBSYS_225817AA&REV_08");
    EXPECT_EQ(bridge.Problem, 0);

    // The MI_01 interface carries the vendor-class id in its IdList. Its parent device, which has
    // no MI_ part, is classed as USB.
    const auto& adb = devices.at("USB\\VID_18D1&PID_4EE7&REV_0440&MI_01");
    EXPECT_TRUE(IdListContains(adb.IdList, "USB\\Class_FF&SubClass_42"));
    EXPECT_EQ(adb.Problem, 0);  // the debug bridge is served from user space
    EXPECT_EQ(devices.at("USB\\VID_18D1&PID_4EE7&REV_0440").ClassName, "USB");

    const auto& codec = devices.at("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0257&SUBSYS_17AA2258&REV_1000");
    EXPECT_EQ(codec.ClassName, "MEDIA");
    EXPECT_EQ(codec.Extra2, "snd_hda_codec_realtek");
    EXPECT_EQ(codec.Version, "8C5B6F0E2A1D4C3B9E7F6A1");  // the module's srcversion
    EXPECT_EQ(codec.Date, "2024-02-01");
    EXPECT_EQ(codec.DriverDes, "Realtek ALC257");
    EXPECT_EQ(codec.Provider, "Linux");
    EXPECT_EQ(codec.SourceInf, "");
    EXPECT_TRUE(codec.BackupExcluded);  // the kernel's own driver comes back with the kernel
    EXPECT_FALSE(codec.RestartRequired);
    EXPECT_FALSE(codec.NotPresent);
    // InfPath is the module file under the fixture's kernel module tree, not an INF file.
    EXPECT_EQ(codec.InfPath, "/lib/modules/6.1.0-18-amd64/kernel/sound/pci/hda/snd-hda-codec-realtek.ko.xz");

    int monitors = 0;
    for (const auto& [id, device] : devices) monitors += id.rfind("MONITOR\\", 0) == 0 ? 1 : 0;
    EXPECT_EQ(monitors, 1);
}

TEST(DriverLibrary, StateFileRecordsInstallsAndUnplugs) {
    test::TempDir dir;
    const auto state = dir.Path() / "state";
    // Each line is tab-separated: a verb, an InstanceId, then for bind a module and a version. The
    // absent line names the interface without its REV_ part and still marks it, as the last check
    // expects.
    test::WriteFile(state,
                    "bind\tPCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00\\0000:03:00.0\trtw88_8822be\t6.1.0-18\n"
                    "absent\tUSB\\VID_18D1&PID_4EE7&MI_01\\1-2:1.1\n"
                    "restart\tPCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00\\0000:03:00.0\n");
    const auto devices = Inventory("sysfs/driver-devices", state.string());
    const auto& wifi = devices.at("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00");
    // The bind line clears the problem 28 this device shows when no state file is given.
    EXPECT_EQ(wifi.Problem, 0);
    EXPECT_EQ(wifi.Extra2, "rtw88_8822be");
    EXPECT_EQ(wifi.Version, "6.1.0-18");
    EXPECT_EQ(wifi.ClassName, "Net");
    EXPECT_FALSE(wifi.BackupExcluded);  // an installed package is worth a backup
    EXPECT_TRUE(wifi.RestartRequired);
    EXPECT_TRUE(devices.at("USB\\VID_18D1&PID_4EE7&REV_0440&MI_01").NotPresent);

    test::ScopedEnv root("TESSEL_DRIVER_SYSROOT", test::Fixture("sysfs/driver-devices").string());
    DriverLibrary library(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR));
    // An empty first argument with an InstanceId finds the same device again. An unknown id gives
    // an empty result.
    const auto again = library.GetDriverInfo("", wifi.InstanceId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->HardwareId, wifi.HardwareId);
    EXPECT_FALSE(library.GetDriverInfo("", "PCI\\NO\\SUCH"));
}

TEST(DriverLibrary, MissingLibraryGivesAnEmptyInventory) {
    // An opener pointing at a directory without the library makes enumeration return false and
    // leaves the vector untouched.
    DriverLibrary library(DriverLibrary::PlainOpener("/nonexistent"));
    std::vector<THardwareData> devices;
    EXPECT_FALSE(library.EnumDeviceDriversInfo(devices));
    EXPECT_TRUE(devices.empty());
}

}  // namespace
}  // namespace tessel::drivers
