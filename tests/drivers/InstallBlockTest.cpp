// The InstallDriver parameter block and the library's InstallDriver, called as the program calls
// it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "drivers/DriverInstaller.h"
#include "drivers/DriverLibrary.h"
#include "drivers/InstallBlock.h"
#include "platform/SharedLibrary.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// The block is handed to the library's InstallDriver by pointer, so its field order, sizes and
// padding must give exactly these offsets. Changing any field moves the ones after it and fails
// here.
TEST(InstallBlock, FieldOffsets) {
    EXPECT_EQ(offsetof(InstallDriverBlock, classGuid), 12u);
    EXPECT_EQ(offsetof(InstallDriverBlock, infPath), 1596u);
    EXPECT_EQ(offsetof(InstallDriverBlock, instanceId), 2112u);
    EXPECT_EQ(offsetof(InstallDriverBlock, hardwareId), 3136u);
    EXPECT_EQ(offsetof(InstallDriverBlock, devId), 3392u);
    EXPECT_EQ(offsetof(InstallDriverBlock, idList), 3648u);
    EXPECT_EQ(offsetof(InstallDriverBlock, problem), 4932u);
    EXPECT_EQ(offsetof(InstallDriverBlock, installType), 4944u);
    EXPECT_EQ(offsetof(InstallDriverBlock, infName), 7256u);
    EXPECT_EQ(offsetof(InstallDriverBlock, setupCommand), 7512u);
    EXPECT_EQ(offsetof(InstallDriverBlock, innerSetupPath), 7768u);
    EXPECT_EQ(offsetof(InstallDriverBlock, installerState), 8548u);
}

TEST(InstallBlock, GuidFormsAndRoundTrip) {
    // Braces and either case of hex digit are accepted.
    const auto bytes = GuidBytes("{4D36E972-E325-11CE-BFC1-08002BE10318}");
    ASSERT_TRUE(bytes);
    // The first three groups are stored byte-reversed and the last two as written. 4D36E972 gives
    // 72 E9 36 4D, E325 gives 25 E3 and 11CE gives CE 11, then BF C1 08 00 2B E1 03 18 follow.
    const std::array<std::uint8_t, 16> expected{0x72, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                                0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
    EXPECT_EQ(*bytes, expected);
    // Rejected: empty text, one digit short, a wrong separator and a non-hex digit.
    for (const char* bad : {"", "4d36e972-e325-11ce-bfc1-08002be1031", "4d36e972xe325-11ce-bfc1-08002be10318",
                            "4d36e972-e325-11ce-bfc1-08002be1031g"}) {
        EXPECT_FALSE(GuidBytes(bad)) << bad;
    }

    THardwareData device;
    device.ClassGuid = "4d36e972-e325-11ce-bfc1-08002be10318";
    device.InstanceId = "PCI\\VEN_10EC&DEV_B822\\0000:03:00.0";
    device.InfName = "rtw88.inf";
    device.Problem = 28;
    device.InstallType = 1;
    device.SetupCommand = std::string(400, 'x');  // longer than its field
    const auto block = MakeInstallBlock(device);
    const auto read = ReadInstallBlock(block);
    // The class GUID is read back lower-case and without braces, as it was written into the
    // device.
    EXPECT_EQ(read.ClassGuid, device.ClassGuid);
    EXPECT_EQ(read.InstanceId, device.InstanceId);
    EXPECT_EQ(read.InfName, "rtw88.inf");
    EXPECT_EQ(read.Problem, 28);
    EXPECT_EQ(read.InstallType, 1);
    // The setup command field holds 255 characters and a terminator: the 400 characters are cut to
    // 255, and byte 255 is zero.
    EXPECT_EQ(read.SetupCommand, std::string(255, 'x'));
    EXPECT_EQ(block.setupCommand[255], '\0');
}

using InstallDriverCall = int(const char*, void*);

TEST(InstallBlock, LibraryInstallsIntoTheFixtureMachine) {
    test::TempDir dir;
    const auto state = dir.Path() / "state";
    const auto root = dir.Path() / "root";
    const auto package = dir.Path() / "package";
    fs::create_directories(package);
    test::WriteFile(package / "rtw88.inf",
                    "[Version]\nDriverVer=01/02/2024,6.1.0-18\n[In]\nCopyFiles=@fw.bin\nAddService=rtw88_8822be,2,S\n"
                    "[DestinationDirs]\nDefaultDestDir=11\n");
    test::WriteFile(package / "fw.bin", "firmware");
    // The three variables point the library at the fixture's device tree, a state file and an
    // install root inside the temporary folder.
    test::ScopedEnv sysroot("TESSEL_DRIVER_SYSROOT", test::Fixture("sysfs/driver-devices").string());
    test::ScopedEnv stateFile("TESSEL_DRIVER_STATE", state.string());
    test::ScopedEnv installRoot("TESSEL_DRIVER_INSTALL_ROOT", root.string());

    const auto library = platform::SharedLibrary::Open(fs::path(TESSEL_PROGRAM_BUILD_DIR) / kDriverLibraryName);
    ASSERT_TRUE(library);
    auto* installDriver = library->Lookup<InstallDriverCall>("InstallDriver");
    ASSERT_NE(installDriver, nullptr);

    THardwareData device;
    device.InstanceId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00\\0000:03:00.0";
    device.Problem = 28;
    device.SetupCommand = "setup.exe";
    auto block = MakeInstallBlock(device);
    // A device with a setup command is refused before anything is copied: the state in the block
    // reads -1 and the install root is never created.
    EXPECT_EQ(installDriver(package.c_str(), &block), kInstallFailed);  // a program to run: refused
    EXPECT_EQ(block.installerState.Get(), -1);
    EXPECT_FALSE(fs::exists(root));

    device.SetupCommand.clear();
    // Rebuilt from the device, so the call sees the cleared setup command in a fresh block.
    block = MakeInstallBlock(device);
    EXPECT_EQ(installDriver(package.c_str(), &block), kInstalled);
    EXPECT_EQ(test::ReadFile(root / "lib/firmware/updates/fw.bin"), "firmware");
    // Reading back through DriverLibrary shows problem 0, the AddService name as Extra2 and the
    // second DriverVer field as the version.
    DriverLibrary reader(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR));
    const auto after = reader.GetDriverInfo("", device.InstanceId);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Problem, 0);
    EXPECT_EQ(after->Extra2, "rtw88_8822be");
    EXPECT_EQ(after->Version, "6.1.0-18");
}

}  // namespace
}  // namespace tessel::drivers
