#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ProbeTestSupport.h"
#include "probe/BlockDevices.h"
#include "probe/ProbeFiles.h"
#include "probe/SmartData.h"

namespace tessel::probe {
namespace {

namespace fs = std::filesystem;

// The text of /sys/class/ata_device/devP.D/id for a disk with this model and IDENTIFY word 217.
std::string IdentifyWords(const std::string& model, std::uint16_t rotationRate) {
    std::uint16_t words[256] = {};
    const std::string padded = (model + std::string(40, ' ')).substr(0, 40);
    for (std::size_t i = 0; i < 20; ++i) {
        words[27 + i] = static_cast<std::uint16_t>((padded[2 * i] << 8) | padded[2 * i + 1]);
    }
    words[217] = rotationRate;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < 256; ++i) {
        for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(words[i] >> shift) & 0xF];
        text += (i + 1) % 8 != 0 ? ' ' : '\n';
    }
    return text;
}

void Link(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

// A SATA disk "sda" on port ata3 as the kernel lays it out: its "rotational" flag and, when given,
// the kernel's copy of its IDENTIFY data; behind port 1 of a port multiplier when asked.
SysRoot SataDiskTree(const tessel::test::TempDir& dir, const std::string& rotational,
                     std::optional<std::uint16_t> identifyRate, bool portMultiplier) {
    const fs::path& root = dir.Path();
    const std::string target = portMultiplier ? "target2:1:0/2:1:0:0" : "target2:0:0/2:0:0:0";
    const fs::path scsi = root / "sys/devices/pci0000:00/0000:00:17.0/ata3/host2" / target;
    test::Put(scsi / "model", "WDC WD20EZRX-00D\n");
    test::Put(scsi / "block/sda/size", "3907029168\n");
    test::Put(scsi / "block/sda/queue/rotational", rotational + "\n");
    Link(scsi / "block/sda/device", scsi);
    Link(root / "sys/block/sda", scsi / "block/sda");
    test::Put(root / "sys/class/ata_link/link3/sata_spd", "6.0 Gbps\n");
    if (identifyRate) {
        const std::string device = portMultiplier ? "dev3.1.0" : "dev3.0";
        test::Put(root / "sys/class/ata_device" / device / "id", IdentifyWords("WDC WD20EZRX-00D8PB0", *identifyRate));
    }
    return SysRoot(root.string());
}

TEST(DiskRotation, SataDisks) {
    struct Case {
        const char* what;
        const char* rotational;
        std::optional<std::uint16_t> identifyRate;
        bool portMultiplier;
        const char* text;
    };
    const Case cases[] = {
        {"7200 RPM", "1", 7200, false, "7200 转/分"},
        {"IDENTIFY outweighs the kernel's flag", "0", 7200, false, "7200 转/分"},
        {"IDENTIFY says solid state", "1", 1, false, "固态硬盘"},
        {"no rate reported", "1", 0, false, ""},
        {"no rate reported, not rotational", "0", 0, false, "固态硬盘"},
        {"reserved rate", "1", 0x0400, false, ""},
        {"reserved rate 0xFFFF", "1", 0xFFFF, false, ""},
        {"no IDENTIFY, not rotational", "0", std::nullopt, false, "固态硬盘"},
        {"no IDENTIFY, rotational", "1", std::nullopt, false, ""},
        {"behind a port multiplier", "1", 5400, true, "5400 转/分"},
    };
    for (const auto& c : cases) {
        tessel::test::TempDir dir;
        const SysRoot root = SataDiskTree(dir, c.rotational, c.identifyRate, c.portMultiplier);
        const DiskFacts disk = ReadDisk(root, "sda", NameTable());
        ASSERT_EQ(disk.transport, "SATA III") << c.what;
        const DiskExtras extras = ReadDiskExtras(root, disk);
        EXPECT_EQ(DiskRecord(disk, extras).rotationSpeed.Text(), c.text) << c.what;
        // The summary's main disk says "固态硬盘" exactly when the record does.
        const bool solid = std::string(c.text) == "固态硬盘";
        EXPECT_EQ(MainDiskText(disk, extras).ends_with("/ 固态硬盘)"), solid) << c.what;
        // Whenever IDENTIFY was read, the record names the disk by its whole model.
        EXPECT_EQ(DiskRecord(disk, extras).productName.Text(),
                  c.identifyRate ? "WDC WD20EZRX-00D8PB0" : "WDC WD20EZRX-00D")
            << c.what;
    }
}

TEST(DiskRotation, NvmeDisksAreSolidState) {
    // An NVMe disk is solid state even where the kernel leaves the "rotational" flag out or set.
    for (const char* rotational : {"", "1", "0"}) {
        tessel::test::TempDir dir;
        const fs::path controller = dir.Path() / "sys/devices/pci0000:00/0000:00:1d.0/0000:05:00.0/nvme/nvme0";
        test::Put(controller / "model", "SAMSUNG MZVLB512HAJQ-000L7\n");
        test::Put(controller / "nvme0n1/size", "1000215216\n");
        if (*rotational) test::Put(controller / "nvme0n1/queue/rotational", std::string(rotational) + "\n");
        Link(controller / "nvme0n1/device", controller);
        Link(dir.Path() / "sys/block/nvme0n1", controller / "nvme0n1");
        const SysRoot root(dir.Path().string());
        const DiskFacts disk = ReadDisk(root, "nvme0n1", NameTable());
        EXPECT_EQ(DiskRecord(disk, ReadDiskExtras(root, disk)).rotationSpeed.Text(), "固态硬盘") << rotational;
    }
}

TEST(DiskRotation, KernelsIdentifyWords) {
    // The desktop's SATA disk: the words as numbers, each string word with its first character high.
    const auto text = ReadFile(test::Machine("desktop"), "/sys/class/ata_device/dev1.0/id");
    ASSERT_TRUE(text);
    const auto page = ParseAtaIdentifyWords(*text);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), kSmartPageSize);
    constexpr std::size_t kRotation = std::size_t{217} * 2;  // the byte offset of word 217
    EXPECT_EQ((*page)[kRotation], 0x20);                     // 7200 = 0x1C20, low byte first as the disk sends it
    EXPECT_EQ((*page)[kRotation + 1], 0x1C);
    const auto identity = DecodeAtaIdentify(*page);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->model, "ST2000DM008-2FR102");
    EXPECT_EQ(identity->serial, "ZFL0A1B2");
    EXPECT_EQ(identity->firmware, "0001");
    EXPECT_EQ(identity->rotationRate, 7200);

    // Anything but 256 words of four hexadecimal digits is no page.
    const std::string good = IdentifyWords("X", 7200);
    EXPECT_TRUE(ParseAtaIdentifyWords(good));
    EXPECT_FALSE(ParseAtaIdentifyWords(good.substr(0, good.size() - 5)));  // 255 words
    EXPECT_FALSE(ParseAtaIdentifyWords(good + "0000\n"));                  // 257
    EXPECT_FALSE(ParseAtaIdentifyWords("zzzz " + good.substr(5)));
    EXPECT_FALSE(ParseAtaIdentifyWords("01c20 " + good.substr(5)));
    EXPECT_FALSE(ParseAtaIdentifyWords(""));
}

}  // namespace
}  // namespace tessel::probe
