/*
 * Tests the platform readers for memory, mounted volumes, power supplies, network cards, user and
 * program folders, ELF file versions and the screen. Most cases pass fixture trees in as roots or
 * hand text straight to the parsers. Memory and power are tables checked field by field, and
 * folders use an in-memory environment lookup in place of the process environment. ELF cases use
 * images that ElfBuilder assembles byte by byte, then truncates or corrupts one field at a time.
 * The few cases that read the real machine check ranges rather than exact values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ElfVersion.h"
#include "platform/FileVersion.h"
#include "platform/MemoryStatus.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerStatus.h"
#include "platform/Screen.h"
#include "platform/SystemFolders.h"
#include "platform/Volumes.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- memory ---------------------------------------------------------------------------------

TEST(MemoryStatus, ReadsMeminfoFixtures) {
    // Pairs a machine folder under proc/ with the expected status, given in the field order total
    // physical, available physical, total swap, free swap and load.
    struct Case {
        const char* machine;
        MemoryStatus expected;
    };
    // The load is the used share, rounded down: desktop-16g uses 16707428352 - 12530572288 =
    // 4176856064 bytes, 24.9999 percent, giving 24. In old-kernel, 1049378816 of 2108456960 is
    // 49.77 percent, giving 49, and in partial, 768000000 of 1024000000 gives exactly 75.
    const Case cases[] = {
        // 24.99999 percent in use: the load rounds down.
        {"desktop-16g", {16707428352, 12530572288, 2147479552, 1073739776, 24}},
        // No MemAvailable line: free + buffers + cached stands in.
        {"old-kernel", {2108456960, 1059078144, 4294963200, 4198400000, 49}},
        // No swap lines, broken lines, no final newline.
        {"partial", {1024000000, 256000000, 0, 0, 75}},
    };
    for (const auto& c : cases) {
        const auto status = ReadMemoryStatus(test::Fixture(std::string("proc/") + c.machine));
        ASSERT_TRUE(status) << c.machine;
        EXPECT_EQ(status->totalPhysical, c.expected.totalPhysical) << c.machine;
        EXPECT_EQ(status->availablePhysical, c.expected.availablePhysical) << c.machine;
        EXPECT_EQ(status->totalSwap, c.expected.totalSwap) << c.machine;
        EXPECT_EQ(status->freeSwap, c.expected.freeSwap) << c.machine;
        EXPECT_EQ(status->memoryLoad, c.expected.memoryLoad) << c.machine;
    }
    // A missing machine folder gives no status at all, rather than a status full of zeros.
    EXPECT_FALSE(ReadMemoryStatus(test::Fixture("proc/no-such-machine")));
}

TEST(MemoryStatus, OddValuesStayInRange) {
    // More available than total (a racing read) and a total of zero must not underflow or divide by 0.
    const auto over = ParseMemInfo("MemTotal: 100 kB\nMemAvailable: 200 kB\nSwapTotal: 1 kB\nSwapFree: 5 kB\n");
    EXPECT_EQ(over.availablePhysical, over.totalPhysical);
    EXPECT_EQ(over.memoryLoad, 0u);
    EXPECT_EQ(over.freeSwap, 1024u);
    const auto empty = ParseMemInfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n");
    EXPECT_EQ(empty.memoryLoad, 0u);
    // Twenty digits exceed the largest 64-bit unsigned value, so the line is dropped and the total
    // stays 0.
    const auto huge = ParseMemInfo("MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n");
    EXPECT_EQ(huge.totalPhysical, 0u);  // does not fit: ignored, not wrapped

    // The live machine gives only ranges to check.
    const auto real = ReadMemoryStatus();
    ASSERT_TRUE(real);
    EXPECT_GT(real->totalPhysical, 0u);
    EXPECT_LE(real->availablePhysical, real->totalPhysical);
    EXPECT_LE(real->memoryLoad, 100u);
}

// ---- volumes --------------------------------------------------------------------------------

TEST(Volumes, KeepsOneEntryPerRealDisk) {
    // Bind mounts and further mount points of the same device collapse into one entry per device,
    // which keeps the shortest mount point.
    const auto mounts = ParseFixedMounts(test::ReadFile(test::Fixture("proc/laptop-btrfs/mountinfo")));
    struct Expected {
        const char* device;
        const char* mountPoint;
        const char* fileSystem;
    };
    // The mount points with a space, a tab and a backslash come from mountinfo's octal escapes,
    // decoded by the parser.
    const Expected expected[] = {
        {"/dev/nvme0n1p2", "/", "btrfs"},  // not /home or the bind mount: the shortest point wins
        {"/dev/nvme0n1p1", "/boot/efi", "vfat"},
        {"/dev/sda1", "/media/user/Data Disk", "fuseblk"},
        {"/dev/sda2", "/media/user/tab\tand\\back", "ext4"},
        {"/dev/sdb1", "/media/user/USB", "exfat"},
        {"/dev/mapper/vg-data", "/d", "xfs"},
    };
    // Exactly these six devices, in this order.
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i].device, expected[i].device) << i;
        EXPECT_EQ(mounts[i].mountPoint, fs::path(expected[i].mountPoint)) << i;
        EXPECT_EQ(mounts[i].fileSystem, expected[i].fileSystem) << i;
    }
    EXPECT_TRUE(ParseFixedMounts("").empty());
}

TEST(Volumes, SpaceComesFromTheMountPoint) {
    test::TempDir folder;
    fs::create_directory(folder / "with space");
    // Each line follows the mountinfo layout: the mount point is the fifth field, and the file
    // system and source follow the " - " separator. In the text, the \040 escape stands for the
    // space in "with space".
    const std::string mountInfo = "30 1 8:1 / " + folder.Path().string() + " rw - ext4 /dev/test1 rw\n" +
                                  "31 1 8:2 / " + folder.Path().string() + "/with\\040space rw - ext4 /dev/test2 rw\n" +
                                  "32 1 8:3 / /no/such/mount/point rw - ext4 /dev/test3 rw\n";
    const auto volumes = FixedVolumes(mountInfo);
    // The third mount point does not exist, so it cannot be queried and is left out.
    ASSERT_EQ(volumes.size(), 2u);  // the missing point cannot be asked and is left out
    EXPECT_EQ(volumes[1].mount.mountPoint, folder / "with space");
    for (const auto& volume : volumes) {
        EXPECT_GT(volume.totalBytes, 0u);
        EXPECT_LE(volume.freeBytes, volume.totalBytes);
        // Available space never exceeds free space, and free space never exceeds the total.
        EXPECT_LE(volume.availableBytes, volume.freeBytes);
    }
    // SumVolumes adds the totals and available bytes of the volumes field by field.
    const auto totals = SumVolumes(volumes);
    EXPECT_EQ(totals.totalBytes, volumes[0].totalBytes + volumes[1].totalBytes);
    EXPECT_EQ(totals.availableBytes, volumes[0].availableBytes + volumes[1].availableBytes);
}

TEST(Volumes, FreeSpaceOfAFolderNotMadeYetIsItsParentsFileSystem) {
    test::TempDir folder;
    test::WriteFile(folder / "file", "x");
    const auto existing = AvailableBytesAt(folder.Path());
    ASSERT_TRUE(existing);
    // The cases are a nested folder not yet made, a path below a regular file, and a path with
    // "..". Each must resolve to an existing ancestor on the temporary folder's file system.
    const fs::path cases[] = {folder / "backups/20240102_0", folder / "file/below-a-file", folder / "a/../b"};
    for (const auto& path : cases) {
        const auto available = AvailableBytesAt(path);
        ASSERT_TRUE(available) << path;
        // The same file system: equal unless something else wrote in between, so only near.
        const auto difference = *available > *existing ? *available - *existing : *existing - *available;
        // The tolerance of 1 << 30 bytes, 1 GiB, absorbs writes by other processes between the two
        // queries.
        EXPECT_LT(difference, std::uint64_t{1} << 30) << path;
    }
    // An empty path has no ancestor to query, so it gives no value.
    EXPECT_FALSE(AvailableBytesAt(""));
}

// ---- power ----------------------------------------------------------------------------------

TEST(PowerStatus, ReadsPowerSupplyFixtures) {
    using namespace battery_flag;
    // One fixture machine under sysfs/ with the power status it should produce; -1 in the time
    // fields means unknown.
    struct Case {
        const char* machine;
        AcLineStatus acLine;
        std::uint8_t flag;
        std::uint8_t percent;
        std::int32_t lifeSeconds;
        std::int32_t fullLifeSeconds;
        bool charging;
    };
    // The times follow from the energy and the drain: on battery, 30 Wh at 10 W is 3 h and 40 Wh
    // at 10 W is 4 h. With two batteries, 30 Wh at 15 W is 2 h and 40 Wh at 15 W is 9600 s. With
    // charge counters at 1 A, 3 h and 6 h match 3 Ah left of 6 Ah, which is 50 percent.
    const Case cases[] = {
        // 30 of 40 Wh at 10 W; the mouse's own 3 % battery is not the machine's.
        {"laptop-on-battery", AcLineStatus::Offline, kHigh, 75, 3 * 3600, 4 * 3600, false},
        {"laptop-charging", AcLineStatus::Online, kCharging, 50, -1, -1, true},
        // No Mains supply: discharging says offline; no drain figure, no time.
        {"battery-no-power-now", AcLineStatus::Offline, kLow | kCritical, 4, -1, -1, false},
        // Charge counters at a signed current of -1 A; the empty second bay is skipped.
        {"laptop-charge-counters", AcLineStatus::Offline, 0, 50, 3 * 3600, 6 * 3600, false},
        // 30 of 40 Wh over both batteries at 15 W.
        {"laptop-two-batteries", AcLineStatus::Offline, kHigh, 75, 2 * 3600, 9600, false},
        {"desktop-wireless-keyboard", AcLineStatus::Online, kNoBattery, kUnknownBatteryPercent, -1, -1, false},
        {"no-such-machine", AcLineStatus::Online, kNoBattery, kUnknownBatteryPercent, -1, -1, false},
    };
    // Each machine folder is passed as the sysfs root. A missing folder reads the same as a
    // desktop: mains power and no battery.
    for (const auto& c : cases) {
        const auto power = ReadPowerStatus(test::Fixture(std::string("sysfs/") + c.machine));
        EXPECT_EQ(power.acLine, c.acLine) << c.machine;
        EXPECT_EQ(power.batteryFlag, c.flag) << c.machine;
        EXPECT_EQ(power.batteryPercent, c.percent) << c.machine;
        EXPECT_EQ(power.batteryLifeSeconds, c.lifeSeconds) << c.machine;
        EXPECT_EQ(power.batteryFullLifeSeconds, c.fullLifeSeconds) << c.machine;
        EXPECT_EQ(power.charging, c.charging) << c.machine;
    }
}

TEST(PowerStatus, AnEmptySupplyFolderMeansMainsPower) {
    // Desktops and virtual machines: never "on battery".
    test::TempDir root;
    // The power-supply folder exists but holds no supply at all.
    fs::create_directories(root / "class/power_supply");
    const auto power = ReadPowerStatus(root.Path());
    EXPECT_EQ(power.acLine, AcLineStatus::Online);
    EXPECT_EQ(power.batteryFlag, battery_flag::kNoBattery);
    EXPECT_EQ(power.batteryPercent, kUnknownBatteryPercent);
    EXPECT_EQ(power.batteryLifeSeconds, -1);
}

// ---- folders --------------------------------------------------------------------------------

EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> variables) {
    // The map is moved into the lambda, so the lookup owns its copy. A name that is not in the map
    // gives nullopt, which differs from a variable set to the empty string.
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

// ---- network cards --------------------------------------------------------------------------

TEST(NetworkInterfaces, CardsAreTheInterfacesOfADeviceInNameOrder) {
    auto cards = ReadNetworkInterfaces(test::Fixture("sysfs/network-cards"));
    // br0 is a bridge, lo has no device, enp3s0d1 is a second port name of enp3s0's device.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].name, "enp3s0");
    EXPECT_EQ(cards[0].macAddress, "A4:BB:6D:12:34:56");
    EXPECT_TRUE(cards[0].up);
    EXPECT_EQ(cards[0].speedMbps, 1000);
    EXPECT_FALSE(cards[0].wireless);
    EXPECT_EQ(cards[1].name, "usb0");
    EXPECT_EQ(cards[1].macAddress, "");  // none written
    EXPECT_TRUE(cards[1].up);
    EXPECT_EQ(cards[1].speedMbps, std::nullopt);  // "-1": the driver cannot tell
    EXPECT_EQ(cards[2].name, "wlp2s0");
    EXPECT_TRUE(cards[2].wireless);
    EXPECT_FALSE(cards[2].up);  // "dormant": not associated
    EXPECT_EQ(cards[2].speedMbps, std::nullopt);

    MergeInterfaceAddresses(cards, {{"enp3s0", false, "192.168.1.20"},
                                    {"lo", false, "127.0.0.1"},
                                    {"enp3s0", true, "fe80::a6bb:6dff:fe12:3456"},
                                    {"enp3s0", false, "10.0.0.5"},
                                    {"enp3s0", false, "192.168.1.20"}});
    EXPECT_EQ(cards[0].ipv4, (std::vector<std::string>{"192.168.1.20", "10.0.0.5"}));
    EXPECT_EQ(cards[0].ipv6, (std::vector<std::string>{"fe80::a6bb:6dff:fe12:3456"}));
    // A card with no address in the list keeps empty lists.
    EXPECT_TRUE(cards[2].ipv4.empty());

    // A missing sysfs root gives no cards rather than an error.
    EXPECT_TRUE(ReadNetworkInterfaces(test::Fixture("sysfs/no-such-machine")).empty());
}

TEST(NetworkInterfaces, TheMachinesAddressesIncludeLoopback) {
    // The live machine's address list must contain the IPv4 loopback address.
    const auto addresses = ReadInterfaceAddresses();
    const bool loopback = std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& address) {
        return !address.ipv6 && address.text == "127.0.0.1";
    });
    EXPECT_TRUE(loopback);
}

TEST(SystemFolders, FollowTheXdgVariablesAndUserDirs) {
    const fs::path home = "/home/测试";
    const auto plain = FakeEnvironment({{"HOME", home.string()}});
    // XDG_CONFIG_HOME points at a fixture folder, and the expected Desktop, Documents and Pictures
    // paths below come from that folder's user-dirs entries.
    const auto chinese = FakeEnvironment({{"HOME", home.string()},
                                          {"XDG_CONFIG_HOME", test::Fixture("xdg/chinese-desktop").string()},
                                          {"XDG_DATA_HOME", "/data/share"},
                                          {"XDG_CACHE_HOME", "relative/cache"},  // not absolute: ignored
                                          {"TMPDIR", "/var/tmp"}});
    const auto odd =
        FakeEnvironment({{"HOME", home.string()}, {"XDG_CONFIG_HOME", test::Fixture("xdg/odd-lines").string()}});
    // The lookup is held by reference, which is sound here because plain, chinese and odd outlive
    // the cases array.
    struct Case {
        const char* what;
        const EnvironmentLookup& environment;
        SpecialFolder folder;
        fs::path expected;
    };
    // With only HOME set, folders take their defaults under HOME, Temp is /tmp, and Autostart lies
    // inside the config folder.
    const Case cases[] = {
        {"plain", plain, SpecialFolder::Home, home},
        {"plain", plain, SpecialFolder::Desktop, home / "Desktop"},
        {"plain", plain, SpecialFolder::Documents, home / "Documents"},
        {"plain", plain, SpecialFolder::Pictures, home / "Pictures"},
        {"plain", plain, SpecialFolder::Config, home / ".config"},
        {"plain", plain, SpecialFolder::Data, home / ".local/share"},
        {"plain", plain, SpecialFolder::Cache, home / ".cache"},
        {"plain", plain, SpecialFolder::State, home / ".local/state"},
        {"plain", plain, SpecialFolder::Temp, "/tmp"},
        {"plain", plain, SpecialFolder::Autostart, home / ".config/autostart"},
        {"chinese", chinese, SpecialFolder::Desktop, home / "桌面"},
        {"chinese", chinese, SpecialFolder::Documents, "/srv/文档"},
        {"chinese", chinese, SpecialFolder::Pictures, home},  // "$HOME/" switches the folder off
        {"chinese", chinese, SpecialFolder::Config, test::Fixture("xdg/chinese-desktop")},
        {"chinese", chinese, SpecialFolder::Autostart, test::Fixture("xdg/chinese-desktop/autostart")},
        {"chinese", chinese, SpecialFolder::Data, "/data/share"},
        {"chinese", chinese, SpecialFolder::Cache, home / ".cache"},
        {"chinese", chinese, SpecialFolder::State, home / ".local/state"},
        {"chinese", chinese, SpecialFolder::Temp, "/var/tmp"},
        {"odd", odd, SpecialFolder::Desktop, home / "Desktop"},
        {"odd", odd, SpecialFolder::Documents, home / "My \"Docs\""},
        {"odd", odd, SpecialFolder::Pictures, home / "Pictures"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpecialFolderPath(c.folder, c.environment), c.expected)
            << c.what << " " << static_cast<int>(c.folder);
    }

    // Without HOME the passwd entry gives the home folder.
    const auto noHome = FakeEnvironment({});
    // Without HOME, the home folder comes from the passwd entry, and the other folders are built
    // from it as usual.
    const auto fallback = SpecialFolderPath(SpecialFolder::Home, noHome);
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Desktop, noHome), fallback / "Desktop");
}

TEST(SystemFolders, AReadOnlyProgramFolderSendsTheProgramsFilesToTheUsersFolders) {
    const fs::path home = "/home/用户";
    const auto environment = FakeEnvironment({{"HOME", home.string()}, {"XDG_STATE_HOME", "/var/state"}});
    // A writable program folder keeps settings, log and data inside it. A read-only one sends each
    // to a tessel subfolder of the config, state and data homes, with XDG_STATE_HOME honoured for
    // the log.
    const auto portable = ChooseProgramFileFolders("/opt/tessel", true, environment);
    EXPECT_EQ(portable.settings, fs::path("/opt/tessel"));
    EXPECT_EQ(portable.log, fs::path("/opt/tessel"));
    EXPECT_EQ(portable.data, fs::path("/opt/tessel"));

    const auto installed = ChooseProgramFileFolders("/usr/lib/tessel", false, environment);
    EXPECT_EQ(installed.settings, home / ".config/tessel");
    EXPECT_EQ(installed.log, fs::path("/var/state/tessel"));
    EXPECT_EQ(installed.data, home / ".local/share/tessel");

    test::TempDir dir;
    // Only an existing directory counts: a missing path and a regular file are both reported as
    // not writable.
    EXPECT_TRUE(FolderIsWritable(dir.Path()));
    EXPECT_FALSE(FolderIsWritable(dir / "missing"));
    test::WriteFile(dir / "file", "x");
    EXPECT_FALSE(FolderIsWritable(dir / "file"));
}

TEST(SystemFolders, FirstExistingFolderSkipsMissingOnes) {
    test::TempDir dir;
    fs::create_directory(dir / "Pictures");
    test::WriteFile(dir / "Desktop", "not a folder");
    // Entries are tried in order. The first one that exists as a directory wins, and Desktop is
    // skipped because it is a regular file.
    EXPECT_EQ(FirstExistingFolder({dir / "Missing", dir / "Desktop", dir / "Pictures", dir.Path()}), dir / "Pictures");
    // When no entry is an existing folder, including an empty path, the result is an empty path.
    EXPECT_EQ(FirstExistingFolder({dir / "Missing", {}}), fs::path());
}

TEST(SystemFolders, ProgramFolderCanBeSetFromOutside) {
    EXPECT_EQ(ProgramFolder(FakeEnvironment({{"TESSEL_PROGRAM_DIR", "/opt/tessel"}})), fs::path("/opt/tessel"));
    // An empty TESSEL_PROGRAM_DIR is ignored, and the folder falls back to the program's own
    // folder, which exists.
    const auto own = ProgramFolder(FakeEnvironment({{"TESSEL_PROGRAM_DIR", ""}}));
    EXPECT_TRUE(fs::is_directory(own)) << own;
}

// ---- file versions --------------------------------------------------------------------------

struct SectionSpec {
    std::string name;
    std::string content;
    // The type goes into the entry's sh_type field. The name table uses 3, the string table type,
    // and one corruption case sets 8, SHT_NOBITS.
    std::uint32_t type = 1;  // SHT_PROGBITS
};

// Builds a minimal ELF file: header, the section contents, the name table, the section table.
class ElfBuilder {
public:
    ElfBuilder(bool is64, bool bigEndian) : m_is64(is64), m_bigEndian(bigEndian) {}

    // Lays the image out as header, section contents back to back with no alignment, the name
    // table's bytes, then the section table with a zeroed entry 0.
    Bytes Build(const std::vector<SectionSpec>& specs) {
        // The header is zero-filled first and written last, because the section table's offset is
        // known only once every content is placed.
        m_image.assign(HeaderSize(), 0);
        std::vector<SectionSpec> all = specs;
        all.push_back({".shstrtab", "", 3});
        // The list starts with a NUL, so offset 0 is the empty name that the null entry 0 points
        // at.
        std::string names(1, '\0');
        std::vector<std::uint32_t> nameOffsets;
        for (const auto& section : all) {
            nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
            names += section.name + '\0';
        }
        all.back().content = names;
        std::vector<std::uint64_t> offsets;
        for (const auto& section : all) {
            offsets.push_back(m_image.size());
            m_image.insert(m_image.end(), section.content.begin(), section.content.end());
        }
        m_tableOffset = m_image.size();
        // The table has one more entry than there are sections, since ELF reserves entry 0 as the
        // null section.
        m_image.resize(m_image.size() + EntrySize() * (all.size() + 1), 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Section i goes in entry i + 1, just after the null entry.
            const auto entry = m_tableOffset + EntrySize() * (i + 1);
            Put(entry + 0, nameOffsets[i], 4);
            Put(entry + 4, all[i].type, 4);
            // sh_offset and sh_size sit at different places in 64-bit and 32-bit entries, and
            // their width is the class's address size.
            Put(entry + (m_is64 ? 0x18 : 0x10), offsets[i], AddressSize());
            Put(entry + (m_is64 ? 0x20 : 0x14), all[i].content.size(), AddressSize());
        }
        // These are the ELF identity bytes: the magic, the class (2 for 64-bit, 1 for 32-bit), the
        // byte order (2 for big-endian, 1 for little-endian) and the format version 1.
        const std::uint8_t identity[] = {0x7F,
                                         'E',
                                         'L',
                                         'F',
                                         static_cast<std::uint8_t>(m_is64 ? 2 : 1),
                                         static_cast<std::uint8_t>(m_bigEndian ? 2 : 1),
                                         1};
        std::copy(std::begin(identity), std::end(identity), m_image.begin());
        // e_shoff, e_shentsize, e_shnum and e_shstrndx at their class-specific offsets. The name
        // table's index is all.size(), the last entry, because of the one-entry shift.
        Put(m_is64 ? 0x28 : 0x20, m_tableOffset, AddressSize());
        Put(m_is64 ? 0x3A : 0x2E, EntrySize(), 2);
        Put(m_is64 ? 0x3C : 0x30, all.size() + 1, 2);
        Put(m_is64 ? 0x3E : 0x32, all.size(), 2);
        return m_image;
    }

    // Offsets into the last image built, for the corruption cases.
    std::size_t EntryOffset(std::size_t index) const { return m_tableOffset + EntrySize() * index; }
    // 64 and 40 bytes are the ELF section header sizes for 64-bit and 32-bit files.
    std::size_t EntrySize() const { return m_is64 ? 64 : 40; }

private:
    std::size_t HeaderSize() const { return m_is64 ? 64 : 52; }
    std::size_t AddressSize() const { return m_is64 ? 8 : 4; }
    // Writes the low size bytes of value in the image's byte order: 0x1234 with size 2 becomes 12
    // 34 in a big-endian image and 34 12 in a little-endian one.
    void Put(std::size_t offset, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (m_bigEndian ? size - 1 - i : i);
            m_image[offset + i] = static_cast<std::uint8_t>(value >> shift);
        }
    }

    bool m_is64;
    bool m_bigEndian;
    Bytes m_image;
    // Set by each Build, so EntryOffset refers to the last image built.
    std::size_t m_tableOffset = 0;
};

// The sections sit in entries 1 to 5, with the name table in entry 6. The version section is in
// entry 4, between two decoys whose names only partly match. Its content ends with a NUL that is
// not part of the version.
const std::vector<SectionSpec> kSections = {
    {".text", std::string(40, '\x90')},
    {".tessel_file", "1.9.9.9"},          // a prefix of the name
    {".tessel_fileversion2", "2.9.9.9"},  // the name as a prefix
    {".tessel_fileversion", std::string("1.0.0.1\0", 8)},
    {".data", "after"},
};

// Always little-endian, so it only suits images built with bigEndian false, as every corruption
// case uses.
void PutLe(Bytes& image, std::size_t offset, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ElfVersion, FindsTheVersionSectionInEveryLayout) {
    struct Layout {
        bool is64;
        bool bigEndian;
    };
    // All four combinations of word size and byte order must find the same version.
    for (const Layout layout : {Layout{true, false}, Layout{false, false}, Layout{true, true}, Layout{false, true}}) {
        ElfBuilder builder(layout.is64, layout.bigEndian);
        EXPECT_EQ(ElfFileVersion(builder.Build(kSections)), "1.0.0.1") << layout.is64 << layout.bigEndian;
    }
    ElfBuilder builder(true, false);
    // Without a version section the result is empty. The content is cut at its first NUL, taken
    // whole when it has none, and rejected when longer than kMaxSectionText.
    EXPECT_EQ(ElfFileVersion(builder.Build({{".text", "x"}})), "");
    EXPECT_EQ(ElfFileVersion(builder.Build({{".tessel_fileversion", std::string("3.2\0junk", 8)}})), "3.2");
    EXPECT_EQ(ElfFileVersion(builder.Build({{".tessel_fileversion", "no terminator"}})), "no terminator");
    EXPECT_EQ(ElfFileVersion(builder.Build({{".tessel_fileversion", std::string(kMaxSectionText + 1, '1')}})), "");
    EXPECT_EQ(ReadElfSectionText(builder.Build(kSections), ".data"), "after");
}

TEST(ElfVersion, EveryTruncationGivesNothing) {
    ElfBuilder builder(true, false);
    const auto image = builder.Build(kSections);
    // The section table comes last in the image, so every proper prefix lacks part of the table,
    // or of the header itself.
    for (std::size_t length = 0; length < image.size(); ++length) {
        // An exact-size copy, so a read past the end is caught by the address sanitizer.
        const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(ElfFileVersion(cut), "") << length;
    }
}

TEST(ElfVersion, CorruptHeadersGiveNothing) {
    ElfBuilder builder(true, false);
    const auto good = builder.Build(kSections);
    // Entry 4 is the version section and entry 6 the name table, both shifted by one for the null
    // entry 0.
    const std::size_t version = builder.EntryOffset(4);
    const std::size_t names = builder.EntryOffset(6);
    const std::size_t first = builder.EntryOffset(0);
    struct Corruption {
        const char* what;
        std::size_t offset;
        std::uint64_t value;
        std::size_t size;
        const char* expected;
    };
    // The offsets are fields of the 64-bit little-endian layout: 0x28 is e_shoff, 0x3A
    // e_shentsize, 0x3C e_shnum and 0x3E e_shstrndx, and within an entry, +4 is the type, +0x18
    // the offset and +0x20 the size. In the name table, the version section's name runs from
    // offset 41 to 59, so a size of 55 ends inside it.
    const Corruption cases[] = {
        {"bad magic", 1, 'X', 1, ""},
        {"class 3", 4, 3, 1, ""},
        {"byte order 3", 5, 3, 1, ""},
        {"no section table", 0x28, 0, 8, ""},
        {"table past the end", 0x28, good.size() - 10, 8, ""},
        {"table offset wraps", 0x28, ~std::uint64_t{0} - 15, 8, ""},
        {"entries too small", 0x3A, 10, 2, ""},
        {"name table index out of range", 0x3E, 200, 2, ""},
        {"reserved name table index", 0x3E, 0xFF00, 2, ""},
        {"section offset wraps", version + 0x18, ~std::uint64_t{0}, 8, ""},
        {"section size past the end", version + 0x20, good.size(), 8, ""},
        {"name offset out of range", version, 0xFFFFFFFF, 4, ""},
        {"no bits", version + 4, 8, 4, ""},
        {"name table too large", names + 0x20, good.size() * 2, 8, ""},
        {"name table cut inside the name", names + 0x20, 55, 8, ""},
        // Extended numbering: a count of 0 means section 0's size holds it.
        {"count 0, none in section 0", 0x3C, 0, 2, ""},
        {"name table index in section 0, which says 0", 0x3E, 0xFFFF, 2, ""},
    };
    // Each case changes one field of a fresh copy of the good image.
    for (const auto& c : cases) {
        auto image = good;
        PutLe(image, c.offset, c.value, c.size);
        EXPECT_EQ(ElfFileVersion(image), c.expected) << c.what;
    }

    // Extended numbering done right: e_shnum is 0 and the count 7 moves to section 0's sh_size.
    // e_shstrndx is 0xFFFF, and the real index 6 moves to section 0's sh_link at +0x28, so the
    // version is found again.
    auto extended = good;
    PutLe(extended, 0x3C, 0, 2);
    PutLe(extended, first + 0x20, 7, 8);  // the count
    PutLe(extended, 0x3E, 0xFFFF, 2);
    PutLe(extended, first + 0x28, 6, 4);  // the name table index
    EXPECT_EQ(ElfFileVersion(extended), "1.0.0.1");
}

TEST(ElfVersion, ReadsObjectsOfRealToolchains) {
    // Objects a compiler wrote for x86-64, i386, 64-bit PowerPC and big-endian ARM.
    for (const char* name : {"elf64-le.o", "elf32-le.o", "elf64-be.o", "elf32-be.o"}) {
        // These fixture objects, one per layout, must each carry the version 1.0.0.1.
        const auto path = test::Fixture(std::string("elf/") + name);
        EXPECT_EQ(FileVersion(path), "1.0.0.1") << name;
    }
}

TEST(FileVersion, OurBinariesCarryTheProjectVersion) {
    const auto peer = test::PeerProgram("process_peer");
    // The test's own peer program must carry the version the build passes in as
    // TESSEL_PROJECT_VERSION, whether read by path or from an in-memory image.
    EXPECT_EQ(FileVersion(peer), TESSEL_PROJECT_VERSION);
    const auto bytes = test::ReadFile(peer);
    const Bytes image(bytes.begin(), bytes.end());
    EXPECT_EQ(ElfFileVersion(image), TESSEL_PROJECT_VERSION);

    if (fs::exists("/bin/sh")) {
        EXPECT_EQ(FileVersion("/bin/sh"), "");  // a foreign program
    }
    test::TempDir folder;
    EXPECT_EQ(FileVersion(folder / "missing"), "");
    // A missing file and a directory both give an empty version rather than an error.
    EXPECT_EQ(FileVersion(folder.Path()), "");
    // The section table sits at the end of the file: half a binary has none.
    test::WriteFile(folder / "half", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(FileVersion(folder / "half"), "");
    // The first 64 bytes are exactly one 64-bit ELF header, with no section table after it.
    test::WriteFile(folder / "header-only", bytes.substr(0, 64));
    EXPECT_EQ(FileVersion(folder / "header-only"), "");
    // The fixed seed makes the same garbage on every run.
    std::mt19937 random(7);
    // The literal is split after "\x7f" so that the 'E' is not read as part of the hex escape. The
    // valid identity bytes push parsing past the magic check, into the random bytes that follow.
    std::string garbage =
        "\x7f"
        "ELF\x02\x01\x01";
    for (int i = 0; i < 100000; ++i) garbage += static_cast<char>(random());
    test::WriteFile(folder / "garbage", garbage);
    EXPECT_EQ(FileVersion(folder / "garbage"), "");
}

// ---- screen ---------------------------------------------------------------------------------

TEST(Screen, NoDisplayMeansNoSize) {
    // With both display variables removed, no display can be found. A display name that no server
    // serves fails in the same way.
    test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    test::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(PrimaryScreen());
    EXPECT_FALSE(PrimaryScreen(":9999"));  // a display nobody serves
}

}  // namespace
}  // namespace tessel::platform
