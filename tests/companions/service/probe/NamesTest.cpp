/*
 * Checks how the probe turns numeric hardware ids into names and texts. NameTable parses text
 * shaped like pci.ids or usb.ids and answers vendor, device, subsystem, class and subclass
 * lookups, with results that test false when no name exists. PnpVendorName, ShortVendorName,
 * MarketingName and DeviceTitle shape those names, and PciClassText, IsDiscreteGpu,
 * DisplayAdapterTable and ChipsetText build PCI texts on top of a table. Most cases build their
 * input inline; the tree test reads a committed machine or an empty TempDir, and Display() makes
 * the display functions the graphics tests share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probe/NameTable.h"
#include "probe/PciDevices.h"

namespace tessel::probe {
namespace {

// The shapes of pci.ids and usb.ids: comments and blank lines anywhere, subsystems two tabs deep,
// class sections, and usb.ids' other sections whose lines also start with hexadecimal letters.
const char* const kIds =
    "# comment\n"
    "\n"
    "10de  NVIDIA Corporation\n"
    "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
    "\t\t1043 85ac  ROG STRIX GTX 1060 6GB\n"
    "# a comment inside a vendor\n"
    "\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]\r\n"
    "8086  Intel Corporation\n"
    "\t0d57  \n"  // an id without a name
    "\t1c3a  6 Series/C200 Series Chipset Family MEI Controller #1\n"
    "10de  A second NVIDIA entry\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n"
    "\t\t00  VGA controller\n"
    "\t02  3D controller\n"
    "AT 0001  Not a vendor\n"
    "HID 01  Not a vendor either\n"
    "face  Last Vendor\n";

// One table built from kIds answers every lookup. The expectations show that a second entry for a
// vendor does not replace the first, that comment lines and a trailing carriage return end neither
// a vendor section nor a name, that devices and subsystems are keyed by their parents, and that
// the class section and the lettered sections do not stop later vendor lines from being read.
TEST(NameTable, Lookups) {
    const NameTable table{std::string(kIds)};
    EXPECT_FALSE(table.Empty());
    EXPECT_EQ(table.Vendor(0x10DE), "NVIDIA Corporation");  // the first of two entries
    EXPECT_EQ(table.Device(0x10DE, 0x1C03), "GP106 [GeForce GTX 1060 6GB]");
    EXPECT_EQ(table.Device(0x10DE, 0x2504), "GA106 [GeForce RTX 3060 Lite Hash Rate]");  // after a comment, CRLF
    EXPECT_EQ(table.Subsystem(0x10DE, 0x1C03, 0x1043, 0x85AC), "ROG STRIX GTX 1060 6GB");
    EXPECT_FALSE(table.Subsystem(0x10DE, 0x2504, 0x1043, 0x85AC));  // belongs to another device
    EXPECT_FALSE(table.Device(0x8086, 0x0D57));                     // no name given
    EXPECT_FALSE(table.Device(0x8086, 0x1C03));                     // another vendor's device
    // "face" is the last line, after the "C", "AT" and "HID" sections, and is written in
    // lowercase, so it checks both that those sections end and that lowercase hexadecimal ids are
    // read.
    EXPECT_EQ(table.Vendor(0xFACE), "Last Vendor");
    // "AT 0001" also starts with hexadecimal letters but must not become vendor 0x0001.
    EXPECT_FALSE(table.Vendor(0x0001));
    // "C 03" opens class 0x03; its one-tab lines are subclasses, so 0x02 is found and the absent
    // 0x80 is not.
    EXPECT_EQ(table.ClassName(0x03), "Display controller");
    EXPECT_EQ(table.SubclassName(0x03, 0x02), "3D controller");
    EXPECT_FALSE(table.SubclassName(0x03, 0x80));
    // Only class 0x03 appears, so 0x02 has no name.
    EXPECT_FALSE(table.ClassName(0x02));

    // A default-constructed table is empty and every lookup on it finds nothing.
    const NameTable empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_FALSE(empty.Vendor(0x10DE));
    // A subsystem-depth line and a device line with no vendor above them, and a class header
    // without a number, add nothing, so the table stays empty.
    EXPECT_TRUE(NameTable(std::string("\t\t\n\tffff\nC \n")).Empty());
}

// Load reads the named file from a SysRoot: the laptop tree's pci.ids names 8086:3ea0, while an
// empty TempDir gives an empty table and an empty PNP text rather than an error.
TEST(NameTable, LoadsFromTheTree) {
    const NameTable pci = NameTable::Load(test::Machine("laptop"), "pci.ids");
    EXPECT_EQ(pci.Device(0x8086, 0x3EA0), "WhiskeyLake-U GT2 [UHD Graphics 620]");
    tessel::test::TempDir empty;
    EXPECT_TRUE(NameTable::Load(SysRoot(empty.Path().string()), "pci.ids").Empty());
    EXPECT_EQ(LoadPnpIds(SysRoot(empty.Path().string())), "");
}

// PnpVendorName matches the three-letter id exactly: "DEL" finds its own line, not "DELL", an
// entry with an empty name counts as absent, and neither an unknown id nor a two-letter prefix
// finds anything.
TEST(NameTable, PnpIds) {
    const std::string text = "AAA\tAsus\nDEL\tDell Inc.\nDELL\tnot three letters\nSAM\t\n";
    EXPECT_EQ(PnpVendorName(text, "DEL"), "Dell Inc.");
    EXPECT_FALSE(PnpVendorName(text, "SAM"));
    EXPECT_FALSE(PnpVendorName(text, "XYZ"));
    EXPECT_FALSE(PnpVendorName(text, "DE"));
}

// ShortVendorName drops legal-form words such as "Corporation", "Co., Ltd." and "Inc.", takes the
// first part of a bracketed alias ("[AMD/ATI]" gives "AMD"), and returns a name made only of such
// a word unchanged.
TEST(NameTable, ShortNames) {
    struct Case {
        const char* vendor;
        const char* expected;
    };
    const Case vendors[] = {
        {"Intel Corporation", "Intel"},
        {"Realtek Semiconductor Co., Ltd.", "Realtek"},
        {"Advanced Micro Devices, Inc. [AMD/ATI]", "AMD"},
        {"Samsung Electronics Co Ltd", "Samsung"},
        {"Red Hat, Inc.", "Red Hat"},
        {"ASUSTeK Computer Inc.", "ASUSTeK"},
        {"Sapphire Technology Limited", "Sapphire"},
        {"Qualcomm Atheros", "Qualcomm Atheros"},
        {"Corporation", "Corporation"},  // never emptied
    };
    // Streaming c.vendor names the failing input, since one loop checks every case.
    for (const auto& c : vendors) EXPECT_EQ(ShortVendorName(c.vendor), c.expected) << c.vendor;
    // MarketingName returns the bracketed part of a device name; a name without brackets, or with
    // an unclosed one, comes back whole.
    EXPECT_EQ(MarketingName("GA106 [GeForce RTX 3060]"), "GeForce RTX 3060");
    EXPECT_EQ(MarketingName("Ethernet Connection (7) I219-V"), "Ethernet Connection (7) I219-V");
    EXPECT_EQ(MarketingName("Broken [name"), "Broken [name");
    // DeviceTitle puts the short vendor before the model unless the model already starts with it;
    // an empty vendor yields the model and an empty model the short vendor alone.
    EXPECT_EQ(DeviceTitle("NVIDIA Corporation", "GeForce RTX 3060"), "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(DeviceTitle("Intel Corp.", "Intel Wireless-AC 9560"), "Intel Wireless-AC 9560");  // said once
    EXPECT_EQ(DeviceTitle("", "Keyboard"), "Keyboard");
    EXPECT_EQ(DeviceTitle("Logitech, Inc.", ""), "Logitech");
}

// ---- PCI ----

TEST(PciDevices, ClassTextsInTheDriverSidesWords) {
    // PciClassText reads the 24-bit code as class, subclass and programming-interface bytes:
    // 0x010601 is class 0x01 "Storage", subclass 0x06 "Serial ATA" and interface 0x01 "(AHCI
    // 1.0)", while 0x010600 gets no interface text. 0x0B4000 gives just "Processor", and class
    // 0xFF and the unknown class 0x42 each get their own fallback.
    struct Case {
        std::uint32_t classCode;
        const char* text;
    };
    const Case cases[] = {
        {0x030000, "Display / VGA"},
        {0x038000, "Display / Other"},
        {0x010601, "Storage / Serial ATA (AHCI 1.0)"},
        {0x010600, "Storage / Serial ATA"},
        {0x010520, "Storage / ATA (Single DMA)"},
        {0x010530, "Storage / ATA (Chained DMA)"},
        {0x010802, "Storage / NVM Express"},
        {0x0C0320, "Serial / USB 2.0 (EHCI)"},
        {0x0C0300, "Serial / USB (UHCI)"},
        {0x0C0330, "Serial / USB"},  // xHCI: a USB host controller like any
        {0x0C0500, "Serial / SMBus Controller"},
        {0x0C0010, "Serial / OHCI FireWire"},
        {0x070002, "Simple Communication / Serial - 16550"},
        {0x070103, "Simple Communication / Parallel - IEEE1284 Controller"},
        {0x070301, "Simple Communication / Hayes Compatible Modem, 16450"},
        {0x080010, "System / I/O APIC"},
        {0x080101, "System / ISA DMA"},
        {0x080501, "System / SD Host Controller (With DMA)"},
        {0x080500, "System / SD Host Controller (Without DMA)"},
        {0x090410, "Input / Game Port (Legacy)"},
        {0x0D1100, "Wireless / Bluetooth"},
        {0x020000, "Network / Ethernet"},
        {0x040300, "Multimedia / HD Audio"},
        {0x060100, "Bridge / ISA"},
        {0x0B4000, "Processor"},
        {0x110000, "Data Aquisition & Signal Processing"},
        {0xFF0000, "Unknown / Undefined"},
        {0x420000, "Unknown"},
    };
    // std::hex prints the failing class code in the base the table uses.
    for (const auto& c : cases) EXPECT_EQ(PciClassText(c.classCode), c.text) << std::hex << c.classCode;
}

// Builds a VGA function (class 0x030000) with one fixed subsystem, so every adapter made here
// carries the same SUBSYS text; bootVga marks the function the firmware booted on.
PciDevice Display(std::uint16_t vendor, std::uint16_t device, bool bootVga = false) {
    PciDevice pci;
    pci.vendor = vendor;
    pci.device = device;
    pci.classCode = 0x030000;
    pci.hasSubsystem = true;
    pci.subsystemVendor = 0x17AA;
    pci.subsystemDevice = 0x3A4F;
    pci.bootVga = bootVga;
    return pci;
}

// The table names AMD and Intel devices but no NVIDIA ones, so the cases show NVIDIA counted as
// discrete by vendor alone, while AMD and Intel functions are judged by their names: a Radeon or
// Arc card is discrete, graphics of an APU or inside the processor are not, and the virtio and
// emulated adapters are not either.
TEST(PciDevices, DiscreteGraphics) {
    const NameTable names{std::string(
        "1002  AMD\n\t73df  Navi 22 [Radeon RX 6700]\n\t1638  Cezanne [Radeon Vega Series / Radeon Vega Mobile]\n"
        "8086  Intel\n\t56a0  DG2 [Arc A770]\n\t7d55  Meteor Lake-P [Intel Arc Graphics]\n\t3ea0  UHD 620\n")};
    struct Case {
        std::uint16_t vendor;
        std::uint16_t device;
        bool discrete;
    };
    const Case cases[] = {
        {0x10DE, 0x2504, true},                            // NVIDIA, even unnamed
        {0x1002, 0x73DF, true},                            // a Radeon card
        {0x1002, 0x1638, false},                           // an APU's graphics
        {0x8086, 0x56A0, true},                            // Arc card
        {0x8086, 0x7D55, false},                           // Arc graphics in the processor
        {0x8086, 0x3EA0, false}, {0x1AF4, 0x1050, false},  // virtio GPU
        {0x1234, 0x1111, false},                           // emulated VGA
    };
    // Display() supplies the class, so only vendor and device vary between cases.
    for (const auto& c : cases) {
        EXPECT_EQ(IsDiscreteGpu(Display(c.vendor, c.device), names), c.discrete)
            << std::hex << c.vendor << ":" << c.device;
    }
}

// An empty NameTable is enough because the entries hold ids, not names. Ids print as four
// uppercase hexadecimal digits, and the subsystem as device id then vendor id, so 17AA:3A4F
// becomes "SUBSYS_3A4F17AA".
TEST(PciDevices, DisplayAdapterTable) {
    const NameTable names;
    const std::vector<PciDevice> hybrid = {Display(0x8086, 0x3EA0, true), Display(0x10DE, 0x1C8D)};
    const TDisplayAdapterTable laptop = DisplayAdapterTable(hybrid, names, true);
    EXPECT_EQ(laptop[0].vendorPart.Text(), "VEN_8086");
    EXPECT_EQ(laptop[0].devicePart.Text(), "DEV_3EA0");
    EXPECT_EQ(laptop[0].subsystemPart.Text(), "SUBSYS_3A4F17AA");
    EXPECT_EQ(laptop[0].state, 1);  // a switchable pair
    EXPECT_EQ(laptop[1].vendorPart.Text(), "VEN_10DE");
    EXPECT_EQ(laptop[1].state, 1);
    // Entries past the adapters stay unset, which Present() reports.
    EXPECT_FALSE(laptop[2].vendorPart.Present());
    // The same two functions in a desktop are two cards, not a pair.
    EXPECT_EQ(DisplayAdapterTable(hybrid, names, false)[0].state, 2);
    // One display function: no table.
    EXPECT_FALSE(DisplayAdapterTable({Display(0x10DE, 0x1C8D)}, names, true)[0].vendorPart.Present());
}

// ChipsetText picks a bridge on bus 0, preferring the ISA bridge (0x060100) to the host bridge
// (0x060000), and titles it with the short vendor and the device name: "Intel Corporation" and
// "Z390 Chipset LPC/eSPI Controller" give the expected text.
TEST(PciDevices, ChipsetPrefersTheIsaBridge) {
    const NameTable names{
        std::string("8086  Intel Corporation\n\t3e34  Host\n\ta305  Z390 Chipset LPC/eSPI Controller\n")};
    PciDevice host;
    host.address = "0000:00:00.0";
    host.vendor = 0x8086;
    host.device = 0x3E34;
    host.classCode = 0x060000;
    // lpc starts as a copy of host, so it differs only in address, device and class.
    PciDevice lpc = host;
    lpc.address = "0000:00:1f.0";
    lpc.device = 0xA305;
    lpc.classCode = 0x060100;
    EXPECT_EQ(ChipsetText({host, lpc}, names), "Intel Z390 Chipset LPC/eSPI Controller");
    // Without the ISA bridge the host bridge is used.
    EXPECT_EQ(ChipsetText({host}, names), "Intel Host");
    lpc.address = "0000:03:00.0";  // an ISA bridge off bus 0 is not the chipset
    // With no bridge left on bus 0 the result is empty; no other function is taken instead.
    EXPECT_EQ(ChipsetText({lpc}, names), "");
    host.device = 0x0D57;  // a bridge without a name
    EXPECT_EQ(ChipsetText({host}, names), "");
}

}  // namespace
}  // namespace tessel::probe
