#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DeviceChanges.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

TEST(DeviceChanges, SnapshotChangesWithDevicesAndBindings) {
    test::TempDir dir;
    const auto root = dir.Path();
    const auto pci = root / "sys/bus/pci/devices";
    std::filesystem::create_directories(pci / "0000:00:00.0");
    const std::string empty = DeviceBusSnapshot(root);
    EXPECT_EQ(empty, "0000:00:00.0-\n");
    EXPECT_EQ(DeviceBusSnapshot(root), empty);  // nothing changed, nothing differs

    // A USB device is plugged in.
    std::filesystem::create_directories(root / "sys/bus/usb/devices/1-2");
    const std::string plugged = DeviceBusSnapshot(root);
    EXPECT_NE(plugged, empty);

    // A driver is bound to the PCI device.
    std::filesystem::create_directories(root / "drivers/iwlwifi");
    std::filesystem::create_directory_symlink(root / "drivers/iwlwifi", pci / "0000:00:00.0/driver");
    const std::string bound = DeviceBusSnapshot(root);
    EXPECT_NE(bound, plugged);
    EXPECT_NE(bound.find("0000:00:00.0+"), std::string::npos);

    // The device goes again.
    std::filesystem::remove_all(root / "sys/bus/usb/devices/1-2");
    EXPECT_EQ(DeviceBusSnapshot(root).find("1-2"), std::string::npos);
    EXPECT_EQ(DeviceBusSnapshot(root / "missing"), "");
}

}  // namespace
}  // namespace tessel::platform
