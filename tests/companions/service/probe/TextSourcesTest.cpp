/*
 * Checks the parsers of kernel and firmware text the probe reads and the display texts made from
 * them: input devices, ALSA cards and codecs, root mounts, CD-ROM capabilities, disk records, DMI
 * strings, os-release, sizes, natural ordering, and number and date parsing. Parsers take the text
 * itself, so most cases are inline strings; MainDiskName, ListDiskNames and ReadSoundDevices read
 * a SysRoot, either a committed machine or an empty TempDir. Table results such as
 * TInputDeviceTable and TSoundCardTable have fixed entries, and unused ones report not Present.
 */
#include <gtest/gtest.h>

#include <string>

#include "ProbeTestSupport.h"
#include "probe/BlockDevices.h"
#include "probe/Dmi.h"
#include "probe/InputDevices.h"
#include "probe/SoundDevices.h"
#include "probe/SystemInfo.h"
#include "probe/TextFormat.h"

namespace tessel::probe {
namespace {

// ---- /proc/bus/input/devices ----

// Key bitmaps as the kernel prints them (64-bit words, highest first).
constexpr const char* kFullKeyboardKeys = "1000000000007 ff800000000007ff febeffdff3cfffff fffffffffffffffe";
constexpr const char* kMouseButtons = "ffff0000 0 0 0 0";  // BTN_LEFT (0x110) and the rest of its row

// BitmapHas splits the bitmap on runs of blanks and counts words from the last, so bit n lies in
// word n / 64 from the end at position n % 64. For kMouseButtons, 0x110 is 272: word 4 from the
// end, "ffff0000", position 16, which is set, while 0x10F lands on position 15, which is clear. An
// empty or non-hexadecimal bitmap, a word over 16 digits, or a bit beyond the words given all read
// as unset.
TEST(InputDevices, BitmapBits) {
    struct Case {
        const char* bitmap;
        unsigned bit;
        bool set;
    };
    const Case cases[] = {
        {"fffffffffffffffe", 0, false},  // KEY_RESERVED
        {"fffffffffffffffe", 63, true},
        {kMouseButtons, 0x110, true},  // the fifth word from the end
        {kMouseButtons, 0x10F, false},
        {"ffff0000  0 0 0 0", 0x110, true},  // blanks run together
        {"70000 0 0 0 0", 0x112, true},      // BTN_MIDDLE of a trackpoint
        {"3", 1, true},                      // REL_Y
        {"3", 64, false},                    // beyond the words given
        {"", 0, false},
        {"xyz", 0, false},
        {"10000000000000000", 0, false},  // more than a word
    };
    for (const auto& c : cases) EXPECT_EQ(BitmapHas(c.bitmap, c.bit), c.set) << c.bitmap << " bit " << c.bit;
}

// IsKeyboard and IsMouse look only at name, handlers, key bitmap and relative axes. The cases show
// that a keyboard needs the letter keys rather than LEDs and that a device found to be a mouse is
// not also a keyboard, whatever keys it reports. A mouse is known by a mouseN handler, or without
// one by its axes and left button; a wheel with no pointer, axes with no buttons and a joystick
// whose handler is "mousedev" are neither.
TEST(InputDevices, MiceAreMiceWhateverKeysTheyReport) {
    struct Case {
        const char* name;
        const char* handlers;
        const char* keys;
        const char* relative;
        bool keyboard;
        bool mouse;
    };
    const std::string mouseWithKeyboardKeys =
        std::string("3f00033fff 0 0 483ffff17aff32d bfd4444600000000 ffff0001 130ff38b17d000 677bfad9415fed ") +
        "e09effdf01cfffff fffffffffffffffe";
    const Case cases[] = {
        {"keyboard", "sysrq kbd leds event3", kFullKeyboardKeys, "", true, false},
        // Letters, not LEDs, make a keyboard: a Bluetooth keyboard without lock lights is one.
        {"keyboard without LEDs", "kbd event5", "fffffffffffffffe", "", true, false},
        {"power button", "kbd event0", "10000000000000 0", "", false, false},
        {"media keys", "kbd event3", "3f000303ff 0 0 483ffff17aff32d bfd4444600000000 1 130ff38b17c000 0 0 10000002",
         "1040", false, false},
        {"numeric keypad", "kbd event8", "5000fffa0 80000000000c002", "", false, false},  // Esc, Tab, the pad
        {"letters but no Q", "kbd event9", "fffffffffffeffff", "", false, false},         // KEY_Q is bit 16
        // A wireless gaming mouse: a whole keyboard's keys for its macro buttons, both handlers.
        {"gaming mouse", "sysrq kbd leds event7 mouse1", mouseWithKeyboardKeys.c_str(), "1943", false, true},
        // The same without mousedev loaded: the axes and the left button say what it is.
        {"gaming mouse without mouseN", "sysrq kbd leds event7", mouseWithKeyboardKeys.c_str(), "1943", false, true},
        {"touchpad", "mouse0 event5", "e520 10000 0 0 0 0", "", false, true},
        {"trackpoint", "mouse1 event6", "70000 0 0 0 0", "3", false, true},
        {"wheel without a pointer", "kbd event4", kMouseButtons, "140", false, false},
        {"axes without buttons", "event12", "", "3", false, false},
        {"joystick", "js0 mousedev event13", "ffff00000000 0 0 0 0", "", false, false},  // "mousedev" is no mouseN
    };
    // Each case fills only the four fields the classifiers use; the rest of InputDevice stays
    // default.
    for (const auto& c : cases) {
        InputDevice device;
        device.name = c.name;
        device.handlers = c.handlers;
        device.keys = c.keys;
        device.relative = c.relative;
        EXPECT_EQ(IsKeyboard(device), c.keyboard) << c.name;
        EXPECT_EQ(IsMouse(device), c.mouse) << c.name;
    }
}

// ParseInputDevices splits blocks at blank lines and reads each block's N:, H:, P: and B: lines;
// the checks show quotes removed from names, runs of blanks collapsed, a trailing blank dropped
// from the handlers, and the EV, KEY and REL bitmaps kept as text. Devices keep the file's order,
// so index 1 is the gaming mouse and index 2 the first keyboard.
TEST(InputDevices, KeyboardsAndMice) {
    const std::string text =
        "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
        "N: Name=\"Power Button\"\n"
        "H: Handlers=kbd event0 \n"
        "B: EV=3\n"
        "B: KEY=10000000000000 0\n"
        "\n"
        "N: Name=\"Logitech G903 LIGHTSPEED Wireless Gaming Mouse w/ HERO\"\n"
        "H: Handlers=sysrq kbd leds event7 mouse1\n"
        "B: EV=12001f\n"
        "B: KEY=ffff0001 130ff38b17d000 677bfad9415fed e09effdf01cfffff fffffffffffffffe\n"
        "B: REL=1943\n"
        "\n"
        "N: Name=\"AT  Translated Set 2 keyboard\"\n"
        "P: Phys=isa0060/serio0/input0\n"
        "H: Handlers=sysrq kbd leds event3 \n"
        "B: EV=120013\n"
        "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n"
        "\n"
        "N: Name=\"HDA Intel PCH Headphone\"\n"
        "H: Handlers=event12\n"
        "\n"
        "N: Name=\"AT  Translated Set 2 keyboard\"\n"
        "H: Handlers=kbd event14\n"
        "B: KEY=fffffffffffffffe\n"
        "\n"
        "H: Handlers=kbd event15\n"  // a block without a name
        "B: KEY=fffffffffffffffe";   // and no final newline
    const auto devices = ParseInputDevices(text);
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(devices[1].keys, "ffff0001 130ff38b17d000 677bfad9415fed e09effdf01cfffff fffffffffffffffe");
    EXPECT_EQ(devices[1].relative, "1943");
    EXPECT_EQ(devices[2].name, "AT Translated Set 2 keyboard");
    EXPECT_EQ(devices[2].handlers, "sysrq kbd leds event3");
    EXPECT_EQ(devices[2].events, "120013");
    EXPECT_EQ(devices[2].physical, "isa0060/serio0/input0");

    // The gaming mouse comes first in the file and is listed as the mouse it is; the keyboard
    // after it is the only keyboard.
    const TInputDeviceTable table = InputDeviceTable(devices);
    EXPECT_EQ(table[0].mouseName.Text(), "Logitech G903 LIGHTSPEED Wireless Gaming Mouse w/ HERO");
    EXPECT_FALSE(table[0].keyboardName.Present());
    EXPECT_EQ(table[1].keyboardName.Text(), "AT Translated Set 2 keyboard");
    EXPECT_FALSE(table[1].mouseName.Present());
    EXPECT_FALSE(table[2].keyboardName.Present());  // the same keyboard twice is listed once
    EXPECT_FALSE(table[2].mouseName.Present());
    // Empty text gives no devices.
    EXPECT_TRUE(ParseInputDevices("").empty());
}

// Ten mice are parsed and entries fill in file order, so entry 7 holds "Mouse 7".
TEST(InputDevices, TableHoldsEightEntries) {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "N: Name=\"Mouse " + std::to_string(i) + "\"\nH: Handlers=mouse" + std::to_string(i) + "\n\n";
    const TInputDeviceTable table = InputDeviceTable(ParseInputDevices(text));
    EXPECT_EQ(table[7].mouseName.Text(), "Mouse 7");
}

// ---- /proc/asound ----

TEST(Sound, CardsAndCodecs) {
    // ParseAsoundCards reads each card line: the index before the bracket, the id inside it
    // trimmed, then driver and name split at " - " with runs of blanks collapsed. The indented
    // second line of a card and a line not starting with a number add no card, a line without " -
    // " still gives a card named by all text after the colon, and index 10 shows indices past one
    // digit are read.
    const auto cards = ParseAsoundCards(
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
        "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
        "10 [Device         ]: USB-Audio - USB  Audio Device\n"
        "                      C-Media USB Audio Device at usb-0000:00:14.0-2, full speed\n"
        " 2 [Broken]: no dash here\n"
        "--- no card here\n");
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].index, 0);
    EXPECT_EQ(cards[0].id, "PCH");
    EXPECT_EQ(cards[0].driver, "HDA-Intel");
    EXPECT_EQ(cards[0].name, "HDA Intel PCH");
    EXPECT_EQ(cards[1].index, 10);
    EXPECT_EQ(cards[1].name, "USB Audio Device");
    EXPECT_EQ(cards[2].name, "no dash here");
    // CodecName takes the value of the "Codec:" line and returns "" when there is none.
    EXPECT_EQ(CodecName("Codec: Realtek ALC892\nAddress: 0\n"), "Realtek ALC892");
    EXPECT_EQ(CodecName("Address: 0\n"), "");
}

TEST(Sound, FallsBackToPciAudio) {
    // No ALSA: the audio functions on PCI, by name.
    PciDevice audio;
    audio.vendor = 0x8086;
    audio.device = 0xA348;
    audio.classCode = 0x040300;
    PciDevice other = audio;
    other.classCode = 0x020000;
    // Only the class 0x040300 function is named, with its vendor shortened to "Intel" before the
    // device name.
    const NameTable names{std::string("8086  Intel Corporation\n\ta348  Cannon Lake PCH cAVS\n")};
    tessel::test::TempDir empty;
    const TSoundCardTable table = ReadSoundDevices(SysRoot(empty.Path().string()), {other, audio}, names);
    EXPECT_EQ(table[0].name.Text(), "Intel Cannon Lake PCH cAVS");
    // The network-class function adds no card, so the second entry stays unset.
    EXPECT_FALSE(table[1].name.Present());
}

// ---- disks: mounts and optical drives ----

TEST(BlockDevices, RootMount) {
    // ParseRootMount takes the major:minor from the third field and, after the "-" separator, the
    // source; for the btrfs fixture both device 0:25 and the source /dev/nvme0n1p2 come back.
    const std::string btrfs = tessel::test::ReadFile(tessel::test::Fixture("proc/laptop-btrfs/mountinfo"));
    const auto mount = ParseRootMount(btrfs);
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->major, 0u);
    EXPECT_EQ(mount->minor, 25u);
    EXPECT_EQ(mount->source, "/dev/nvme0n1p2");
    // The last mount of "/" is the one in effect (an overlay over the first).
    const auto over = ParseRootMount(
        "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "2 1 0:44 / /home rw - tmpfs tmpfs rw\n"
        "3 1 253:0 / / rw shared:1 master:2 - xfs /dev/mapper/root rw\n");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->major, 253u);
    EXPECT_EQ(over->source, "/dev/mapper/root");
    // No mount at "/" gives nothing, and an unreadable major:minor on the only root line gives
    // nothing rather than a zero device.
    EXPECT_FALSE(ParseRootMount("1 0 8:2 / /boot rw - ext4 /dev/sda1 rw\n"));
    EXPECT_FALSE(ParseRootMount("1 0 x:y / / rw - ext4 /dev/sda1 rw\n"));
}

// MainDiskName resolves the root mount to its whole disk: the laptop's root is partition 259:2 of
// nvme0n1, the desktop's btrfs root is found through its source, and the vm's root is the disk vda
// itself. An empty tree gives "", and ListDiskNames returns the desktop's two disks.
TEST(BlockDevices, MainDiskThroughPartitionsAndSources) {
    EXPECT_EQ(MainDiskName(test::Machine("laptop")), "nvme0n1");   // 259:2, a partition
    EXPECT_EQ(MainDiskName(test::Machine("desktop")), "nvme0n1");  // btrfs: from the source
    EXPECT_EQ(MainDiskName(test::Machine("vm")), "vda");           // the whole disk
    tessel::test::TempDir empty;
    EXPECT_EQ(MainDiskName(SysRoot(empty.Path().string())), "");
    EXPECT_EQ(ListDiskNames(test::Machine("desktop")), (std::vector<std::string>{"nvme0n1", "sda"}));
}

// ParseCdromInfo takes drive names from the "drive name:" row and maps each later row's
// tab-separated values to those drives by column, "1" as true and "0" as false, keyed by the row's
// label without its colon.
TEST(BlockDevices, CdromCapabilities) {
    const auto drives = ParseCdromInfo(
        "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
        "drive name:\t\tsr1\tsr0\n"
        "Can write CD-R:\t\t1\t0\n"
        "Can read DVD:\t\t1\t1\n"
        "Can write DVD-R:\t0\n");
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_TRUE(drives.at("sr1").at("Can write CD-R"));
    EXPECT_FALSE(drives.at("sr0").at("Can write CD-R"));
    EXPECT_TRUE(drives.at("sr0").at("Can read DVD"));
    EXPECT_FALSE(drives.at("sr1").at("Can write DVD-R"));
    EXPECT_EQ(drives.at("sr0").count("Can write DVD-R"), 0u);  // a short row says nothing of sr0
    // Empty text gives no drives.
    EXPECT_TRUE(ParseCdromInfo("").empty());
}

// MainDiskText joins the model and the decimal size, 2000398934016 bytes giving "2000 GB";
// DiskRecord lists only "S.M.A.R.T." in the features, since queue depth 1 adds no NCQ.
TEST(BlockDevices, DiskTexts) {
    DiskFacts disk;
    disk.model = "ST2000DM008-2FR1";
    disk.sizeBytes = 2000398934016;
    disk.rotational = true;
    disk.transport = "SATA III";
    disk.queueDepth = 1;
    DiskExtras extras;
    EXPECT_EQ(MainDiskText(disk, extras), "ST2000DM008-2FR1 (2000 GB)");
    EXPECT_EQ(DiskRecord(disk, extras).features.Text(), "S.M.A.R.T.");  // queue depth 1: no NCQ
    // What root adds: the full model, the speed, the hours.
    extras.model = "ST2000DM008-2FR102";
    extras.rotationRate = 7200;
    extras.powerOnHours = 12345;
    const THarddiskParams record = DiskRecord(disk, extras);
    EXPECT_EQ(record.productName.Text(), "ST2000DM008-2FR102");
    EXPECT_EQ(record.rotationSpeed.Text(), "7200 转/分");
    EXPECT_EQ(record.powerOnTime.Text(), "12345 小时");
    // The value 1 wins over disk.rotational in both the record and MainDiskText, which then
    // appends the solid-state text after the size.
    extras.rotationRate = 1;  // IDENTIFY says solid state though the kernel thought otherwise
    EXPECT_EQ(DiskRecord(disk, extras).rotationSpeed.Text(), "固态硬盘");
    EXPECT_EQ(MainDiskText(disk, extras), "ST2000DM008-2FR102 (2000 GB / 固态硬盘)");
    // An unknown power-on time gives an empty text.
    EXPECT_EQ(PowerOnText(std::nullopt), "");
}

// ---- firmware identity and system texts ----

TEST(Dmi, Texts) {
    // CleanDmiText trims, collapses runs of blanks and turns placeholder text into "".
    EXPECT_EQ(CleanDmiText("  To Be Filled By O.E.M.  "), "");
    EXPECT_EQ(CleanDmiText("Default string"), "");
    EXPECT_EQ(CleanDmiText("ASUSTeK  COMPUTER INC."), "ASUSTeK COMPUTER INC.");

    // BiosDateText turns MM/DD/YYYY or MM/DD/YY into YYYY-MM-DD; the two-digit years 09 and 99
    // land in 2009 and 1999, while month 13, an already ISO date and empty text give "".
    struct DateCase {
        const char* firmware;
        const char* expected;
    };
    const DateCase dates[] = {{"03/15/2021", "2021-03-15"}, {"12/01/09", "2009-12-01"}, {"01/02/99", "1999-01-02"},
                              {"13/01/2020", ""},           {"2021-03-15", ""},         {"", ""}};
    for (const auto& c : dates) EXPECT_EQ(BiosDateText(c.firmware), c.expected) << c.firmware;

    DmiFacts dmi;
    dmi.systemVendor = "Dell Inc.";
    dmi.productName = "XPS 13 9310";
    // ComputerModel joins maker and product, adds the portable suffix when asked, drops the maker
    // when the product already starts with it, and gives "" without a product.
    EXPECT_EQ(ComputerModel(dmi, false), "Dell Inc. XPS 13 9310");
    EXPECT_EQ(ComputerModel(dmi, true), "Dell Inc. XPS 13 9310 笔记本电脑");
    dmi.systemVendor = "HP";
    dmi.productName = "HP EliteBook 840 G5";
    EXPECT_EQ(ComputerModel(dmi, false), "HP EliteBook 840 G5");  // the maker is not said twice
    dmi.productName.clear();
    EXPECT_EQ(ComputerModel(dmi, true), "");  // a maker alone is no model
    // IsPortableChassis takes the DMI chassis type number; the first list must count as portable
    // and the second must not.
    for (const int chassis : {8, 9, 10, 14, 31, 32}) EXPECT_TRUE(IsPortableChassis(chassis)) << chassis;
    for (const int chassis : {0, 3, 4, 7, 13, 35}) EXPECT_FALSE(IsPortableChassis(chassis)) << chassis;

    // BiosText joins vendor and version and adds the date only when BiosDateText accepts it, which
    // "bad" does not.
    dmi.biosVendor = "Dell Inc.";
    dmi.biosVersion = "3.2.1";
    dmi.biosDate = "bad";
    EXPECT_EQ(BiosText(dmi), "Dell Inc. 3.2.1");  // no separator without a date
}

// Placeholders are matched as whole texts, after trimming and regardless of case, including
// variants in spacing and the trailing dot.
TEST(Dmi, PlaceholdersAreNoText) {
    const char* const placeholders[] = {
        "To Be Filled By O.E.M.",
        "To be filled by O.E.M.",
        "  TO BE FILLED BY O.E.M.  ",
        "To be filled by O.E.M",
        "System Product Name",
        "System manufacturer",
        "System Name",
        "Default string",
        "Default String",
        "DefaultString",
        "O.E.M.",
        "OEM",
        "Not Applicable",
        "None",
        "All Series",
        "$(DEFAULT_STRING)",
    };
    for (const char* text : placeholders) EXPECT_EQ(CleanDmiText(text), "") << text;
    // Real names that merely start like one.
    for (const char* text : {"System76", "Nonesuch Computers", "OEMTEK", "Default Systems Ltd."}) {
        EXPECT_EQ(CleanDmiText(text), text);
    }
}

// Maker and model each fall back to the board on their own: a placeholder system vendor is
// replaced by the board vendor and a placeholder product by the board name, while a real value is
// kept, as "MS-7C91" stays although the board name is longer. When system and board fields are all
// placeholders, model and maker are empty.
TEST(Dmi, ModelFallsBackToTheBoard) {
    // The fields as the firmware leaves them; the probe reads each through CleanDmiText.
    struct Case {
        const char* systemVendor;
        const char* productName;
        const char* boardVendor;
        const char* boardName;
        const char* model;
        const char* maker;
    };
    const Case cases[] = {
        {"System manufacturer", "System Product Name", "ASUSTeK COMPUTER INC.", "PRIME Z390-A",
         "ASUSTeK COMPUTER INC. PRIME Z390-A", "ASUSTeK COMPUTER INC."},
        {"To Be Filled By O.E.M.", "To Be Filled By O.E.M.", "ASRock", "B450M Pro4", "ASRock B450M Pro4", "ASRock"},
        {"Gigabyte Technology Co., Ltd.", "Default string", "Gigabyte Technology Co., Ltd.", "B550 AORUS ELITE",
         "Gigabyte Technology Co., Ltd. B550 AORUS ELITE", "Gigabyte Technology Co., Ltd."},
        // A real system vendor stays the maker; only the missing product comes from the board.
        {"ASUS", "All Series", "ASUSTeK COMPUTER INC.", "Z97-A", "ASUS Z97-A", "ASUS"},
        // A real product stays the model; only the missing maker comes from the board.
        {"To Be Filled By O.E.M.", "X570 Taichi", "ASRock", "X570 Taichi", "ASRock X570 Taichi", "ASRock"},
        {"Micro-Star International Co., Ltd.", "MS-7C91", "Micro-Star International Co., Ltd.",
         "MAG B550 TOMAHAWK (MS-7C91)", "Micro-Star International Co., Ltd. MS-7C91",
         "Micro-Star International Co., Ltd."},
        // Placeholders everywhere: no model rather than a false one.
        {"O.E.M.", "O.E.M.", "Default string", "Default String", "", ""},
        {"System manufacturer", "System Product Name", "None", "Not Applicable", "", ""},
        {"", "", "", "", "", ""},
    };
    // Each field goes through CleanDmiText first, as in the probe, so placeholders reach
    // ComputerModel and ComputerMaker as "".
    for (const auto& c : cases) {
        DmiFacts dmi;
        dmi.systemVendor = CleanDmiText(c.systemVendor);
        dmi.productName = CleanDmiText(c.productName);
        dmi.boardVendor = CleanDmiText(c.boardVendor);
        dmi.boardName = CleanDmiText(c.boardName);
        EXPECT_EQ(ComputerModel(dmi, false), c.model) << c.productName << " / " << c.boardName;
        EXPECT_EQ(ComputerMaker(dmi), c.maker) << c.systemVendor << " / " << c.boardVendor;
    }
    // With no system vendor, the board vendor and name fill both parts and the portable suffix
    // follows.
    DmiFacts portable;
    portable.productName = CleanDmiText("To be filled by O.E.M.");
    portable.boardVendor = "CLEVO";
    portable.boardName = "NH50_70RA";
    EXPECT_EQ(ComputerModel(portable, true), "CLEVO NH50_70RA 笔记本电脑");
}

// OsReleaseValue matches the key exactly, so PRETTY_NAME_EXTRA does not answer PRETTY_NAME;
// double-quoted values lose their quotes and backslash escapes, single quotes are stripped, bare
// values are kept, and a missing key gives "".
TEST(SystemInfo, OsReleaseAndSizes) {
    const std::string text =
        "NAME=Fedora\n"
        "PRETTY_NAME=\"Fedora Linux 39 (Workstation \\\"Edition\\\")\"\n"
        "VARIANT='Workstation'\n"
        "PRETTY_NAME_EXTRA=nope\n";
    EXPECT_EQ(OsReleaseValue(text, "PRETTY_NAME"), "Fedora Linux 39 (Workstation \"Edition\")");
    EXPECT_EQ(OsReleaseValue(text, "NAME"), "Fedora");
    EXPECT_EQ(OsReleaseValue(text, "VARIANT"), "Workstation");
    EXPECT_EQ(OsReleaseValue(text, "ID"), "");

    // MemorySizeText uses binary units: 16222296 KiB is about 15.47 GiB, the part of 16 GB the
    // kernel reports, and reads as "16 GB"; 512 MiB stays "512 MB". DecimalSizeText uses powers of
    // 1000: 500107862016 bytes is "500 GB" and 320170475 bytes "320 MB".
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    EXPECT_EQ(MemorySizeText(16222296ull * 1024), "16 GB");  // what the kernel leaves of 16 GB
    EXPECT_EQ(MemorySizeText(8 * kGiB), "8 GB");
    EXPECT_EQ(MemorySizeText(512ull * 1024 * 1024), "512 MB");
    EXPECT_EQ(DecimalSizeText(500107862016), "500 GB");
    EXPECT_EQ(DecimalSizeText(2000398934016), "2000 GB");
    EXPECT_EQ(DecimalSizeText(32017047552ull / 100), "320 MB");
}

// NaturalLess compares runs of digits as numbers, so hwmon2 sorts before hwmon10, and it is false
// for equal strings.
TEST(TextFormat, NaturalOrderAndNumbers) {
    EXPECT_TRUE(NaturalLess("hwmon2", "hwmon10"));
    EXPECT_FALSE(NaturalLess("hwmon10", "hwmon2"));
    EXPECT_TRUE(NaturalLess("sda", "sdb"));
    EXPECT_TRUE(NaturalLess("card0-DP-1", "card0-eDP-1"));
    EXPECT_TRUE(NaturalLess("video1", "video01x"));
    EXPECT_FALSE(NaturalLess("a", "a"));
    // ParseHex accepts an optional 0x prefix and a trailing newline but rejects a bare prefix or a
    // non-hex letter; ParseDecimal takes only a dot as separator; ParseInteger trims surrounding
    // blanks but rejects a blank inside the number.
    EXPECT_EQ(ParseHex("0x10DE"), 0x10DEu);
    EXPECT_EQ(ParseHex("c31c\n"), 0xC31Cu);
    EXPECT_FALSE(ParseHex("0x"));
    EXPECT_FALSE(ParseHex("12g"));
    EXPECT_EQ(ParseDecimal("2600.000"), 2600.0);
    EXPECT_FALSE(ParseDecimal("1,5"));
    EXPECT_EQ(ParseInteger(" -42 "), -42);
    EXPECT_FALSE(ParseInteger("4 2"));
    // 951782400 seconds is exactly 11016 days after 1970-01-01, which must land on 29 February
    // 2000, a leap day in a century year.
    const CivilDate date = DateFromUnixSeconds(1700000000);
    EXPECT_EQ(DateText(date.year, date.month, date.day), "2023-11-14");
    const CivilDate leap = DateFromUnixSeconds(951782400);  // 2000-02-29
    EXPECT_EQ(DateText(leap.year, leap.month, leap.day), "2000-02-29");
}

}  // namespace
}  // namespace tessel::probe
