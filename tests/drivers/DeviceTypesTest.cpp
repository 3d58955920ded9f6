/*
 * Table tests for the driver helpers: setup-class GUIDs and PCI class text mapped to device type
 * codes and their names, the problem-code set and the hardware ID prefixes worth querying, driver
 * version normalising and comparing, and parsing of NUL-separated ID lists held in a fixed-size
 * block. Each case lists input and expected output and prints the input when it fails.
 */
#include <gtest/gtest.h>

#include "drivers/DeviceTypes.h"
#include "drivers/DriverVersions.h"
#include "drivers/IdList.h"

namespace tessel::drivers {
namespace {

TEST(DeviceTypes, ClassGuidsAndNames) {
    struct Case {
        const char* guid;
        int code;
        const char* name;
    };
    // Lookup needs the exact lowercase form without braces; the last two rows fall back to
    // DT_UNKNOWN.
    const Case cases[] = {
        {"72631e54-78a4-11d0-bcf7-00aa00b7b32a", DT_BATTERY, "电池"},
        {"4d36e968-e325-11ce-bfc1-08002be10318", DT_DISPLAY, "显卡"},
        {"4d36e972-e325-11ce-bfc1-08002be10318", DT_NET, "网卡"},
        {"4d36e96c-e325-11ce-bfc1-08002be10318", DT_MEDIA, "声卡"},
        {"4d36e97e-e325-11ce-bfc1-08002be10318", DT_UNKNOWN, "其他设备"},
        {"d94ee5d8-d189-4994-83d2-f68d7d41b0e6", DT_SECURITYDEVICE, "安全设备"},
        // Exact text only: braces or capitals are not the table's GUID.
        {"{4d36e968-e325-11ce-bfc1-08002be10318}", DT_UNKNOWN, "其他设备"},
        {"4D36E968-E325-11CE-BFC1-08002BE10318", DT_UNKNOWN, "其他设备"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassToDeviceType(c.guid), c.code) << c.guid;
        EXPECT_EQ(DeviceTypeName(ClassToDeviceType(c.guid)), c.name) << c.guid;
    }
    // DeviceTypeName ignores bit 7, so 128 + DT_DISPLAY gets the display name; 63 and 127 have no
    // name and give an empty string.
    EXPECT_EQ(DeviceTypeName(128 + DT_DISPLAY), "显卡");  // the top bit is ignored
    EXPECT_EQ(DeviceTypeName(63), "");
    EXPECT_EQ(DeviceTypeName(127), "");
}

TEST(DeviceTypes, PciClassTable) {
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"Display / VGA", DT_DISPLAY},            // short class "Display"
        {"display / 3D", DT_DISPLAY},             // any letter case
        {"Unknown / VGA", DT_DISPLAY},            // the pre-class VGA row
        {"Storage / ATA (Chained DMA)", DT_HDC},  // the row that carried its type in its text
        {"Storage / Serial ATA (AHCI 1.0)", DT_HDC},
        {"Storage / Non-Volatile memory controller", DT_UNKNOWN},  // subclass rows need the whole text
        {"Wireless / Bluetooth", DT_BLUETOOTH},
        {"Wireless / Wireless Ethernet 802.11b", DT_NET},
        {"Wireless / Other", DT_UNKNOWN},
        {"Network / Ethernet", DT_NET},
        {"Multimedia / Audio device", DT_MEDIA},
        {"Bridge / ISA", DT_SYSTEM},
        {"Serial / USB 2.0 (EHCI)", DT_USB},
        {"Serial / USB 3.0 (XHCI)", DT_UNKNOWN},
        {"Simple Communication / Serial - 16950", DT_PORTS},
        {"Simple Communication / Hayes Compatible Modem, 16550", DT_MODEM},
        {"", DT_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(PciClassToDeviceType(c.text), c.code) << c.text;
}

TEST(DeviceTypes, ProblemSetAndQueriedPrefixes) {
    // The full value is checked: 28 is a problem code but 28 + 256 is not, so high bits are not
    // masked off.
    for (int code : {1, 10, 18, 28, 31, 37, 39, 40}) EXPECT_TRUE(IsProblemCode(code)) << code;
    for (std::int64_t code : {0, 2, 22, 41, 28 + 256, 0x10000001}) EXPECT_FALSE(IsProblemCode(code)) << code;
    // Prefixes match in any letter case and need the backslash: PCI alone is not queried.
    for (const char* id :
         {"PCI\\VEN_1", "usb\\vid_1", "ACPI\\PNP0A08", "HDAUDIO\\FUNC_01", "USBPRINT\\x", "LPTENUM\\x"}) {
        EXPECT_TRUE(IsQueriedId(id)) << id;
    }
    for (const char* id : {"MONITOR\\DEL40B1", "ROOT\\LEGACY", "PCI", "SWD\\x"}) EXPECT_FALSE(IsQueriedId(id)) << id;
}

TEST(DriverVersions, NormaliseAndCompare) {
    EXPECT_EQ(NormalizeDriverVersion("1.02"), NormalizeDriverVersion("1.2"));
    // Leading zeros go from each numeric part and spaces stay: 08.015 0010 becomes 8.15 10; a
    // version with dashes is kept as it is.
    EXPECT_EQ(NormalizeDriverVersion("08.015 0010"), "8.15 10");
    EXPECT_EQ(NormalizeDriverVersion("6.1.0-18-amd64"), "6.1.0-18-amd64");
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"8.15.10.2712", "8.15.10.2702", 1},
        {"8.15.10.2702", "8.15.10.2712", -1},
        {"1.2", "1.2.0", 0},  // a missing part counts as 0
        {"1.2.1", "1.2", 1},
        {"10.1", "9.9", 1},      // numbers, not text
        {"1.10a", "1.9b", 1},    // the longer part wins
        {"1.abc", "1.abd", -1},  // parts of one length compare as text
        {"2.0", "2.0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(IdList, ParsedWithinItsBlock) {
    // A zeroed 1024-byte block holding two IDs back to back, each ended by a NUL; the zeros after
    // the second end the list.
    std::vector<std::uint8_t> block(1024, 0);
    const std::string ids[] = {"USB\\VID_18D1&PID_4EE7", "USB\\Class_ff&SubClass_42"};
    std::size_t at = 0;
    for (const auto& id : ids) {
        std::copy(id.begin(), id.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        at += id.size() + 1;
    }
    EXPECT_EQ(ParseIdList(block), (std::vector<std::string>{ids[0], ids[1]}));
    // Matching ignores letter case but needs the whole ID: a prefix does not match.
    EXPECT_TRUE(IdListContains(block, "USB\\Class_FF&SubClass_42"));
    EXPECT_FALSE(IdListContains(block, "USB\\Class_FF"));
    // A block filled to its end without a terminator yields nothing beyond it.
    std::vector<std::uint8_t> full(1024, 'A');
    EXPECT_TRUE(ParseIdList(full).empty());
    full[10] = 0;
    // With a NUL at index 10 the first ten bytes form one ID; the unterminated run after it is
    // dropped.
    EXPECT_EQ(ParseIdList(full), std::vector<std::string>{std::string(10, 'A')});
}

}  // namespace
}  // namespace tessel::drivers
