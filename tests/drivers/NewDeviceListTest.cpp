/*
 * Tests NewDeviceList, the table of offered devices: the cell texts and image built from each
 * device's fields, appending further lists, and removal by hardware id.
 */
#include <gtest/gtest.h>

#include "drivers/DriverTestDevices.h"
#include "drivers/NewDeviceList.h"

namespace tessel::drivers {
namespace {

// Every offered device is given problem 28.
THardwareData Offered(const char* id, const char* name, const char* version, const char* kind, std::uint8_t type) {
    auto device = test::Device(id, "", 28);
    device.DisplayName = name;
    device.ServerVersion = version;
    device.ServerDevType = kind;
    device.DeviceType = type;
    return device;
}

TEST(NewDeviceList, RowsTextsImagesAndRemoval) {
    NewDeviceList list;
    list.Add({Offered("USB\\VID_18D1&PID_4EE7", "Pixel", " 1.2 ", "手机设备", DT_USB),
              Offered("PCI\\VEN_10EC&DEV_B822", "Realtek Wi-Fi", "", " ", DT_NET)});
    ASSERT_EQ(list.Count(), 2u);
    // The version is trimmed and written after the name with 版; an empty version leaves the name
    // alone.
    EXPECT_EQ(list.CellText(0, 0), "Pixel 1.2版");
    EXPECT_EQ(list.CellText(0, 1), "手机设备");
    EXPECT_EQ(list.ImageIndex(0), 1);
    EXPECT_EQ(list.CellText(1, 0), "Realtek Wi-Fi");
    // A blank kind falls back to a text chosen by DeviceType.
    EXPECT_EQ(list.CellText(1, 1), "网卡");
    EXPECT_EQ(list.ImageIndex(1), 0);
    EXPECT_EQ(NewDeviceList::RowColour(0), 16185078u);
    EXPECT_EQ(NewDeviceList::RowColour(1), 16777215u);

    // A second list is appended below.
    list.Add({Offered("USB\\VID_0001&PID_0001", "Card", "3", "", DT_SDHOST + 128)});
    // The 128 added to the type does not change its text.
    EXPECT_EQ(list.CellText(2, 1), "SD卡读卡器");

    EXPECT_FALSE(list.RemoveByHardwareId("USB\\VID_FFFF&PID_0000"));
    EXPECT_EQ(list.Count(), 3u);
    // The match ignores case.
    EXPECT_TRUE(list.RemoveByHardwareId("usb\\vid_18d1&pid_4ee7"));
    EXPECT_EQ(list.CellText(0, 0), "Realtek Wi-Fi");
}

}  // namespace
}  // namespace tessel::drivers
