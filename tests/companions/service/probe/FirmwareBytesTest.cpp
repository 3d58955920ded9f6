#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probe/Dmi.h"
#include "probe/ProbeFiles.h"
#include "probe/SmartData.h"

namespace tessel::probe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- SMBIOS ----

TEST(Smbios, DecodesTheDesktopsTable) {
    const Bytes table = ReadBytes(test::Machine("desktop"), "/sys/firmware/dmi/tables/DMI");
    ASSERT_FALSE(table.empty());
    const SmbiosFacts facts = DecodeSmbios(table);
    EXPECT_EQ(facts.biosRomKilobytes, 16u * 1024);  // the extended size field
    EXPECT_EQ(facts.socket, "AM4");
    EXPECT_EQ(facts.externalClock, 100);
    ASSERT_EQ(facts.memoryDevices.size(), 2u);  // the empty slot is not a module
    const MemoryDevice& module = facts.memoryDevices[0];
    EXPECT_EQ(module.locator, "DIMM_A2");
    EXPECT_EQ(module.sizeMegabytes, 16384u);
    EXPECT_EQ(module.type, "DDR4");
    EXPECT_EQ(module.speed, 3200);
    EXPECT_EQ(module.manufacturer, "G.Skill");
    EXPECT_EQ(module.partNumber, "F4-3200C16-16GVK");
    EXPECT_EQ(module.serialNumber, "");
    EXPECT_EQ(module.dataWidth, 64);
    EXPECT_EQ(module.millivolts, 1350);
    EXPECT_EQ(MemoryModuleText(module), "16 GB DDR4 3200MHz");
    EXPECT_EQ(facts.onboardDevices, (std::vector<std::string>{"Onboard LAN", "Onboard Audio"}));
}

TEST(Smbios, TruncatedTablesKeepWhatWasRead) {
    const Bytes table = ReadBytes(test::Machine("desktop"), "/sys/firmware/dmi/tables/DMI");
    // Every cut: never a read past the end, and the structures before the cut survive.
    std::size_t previousModules = 0;
    for (std::size_t length = 0; length <= table.size(); ++length) {
        const SmbiosFacts facts = DecodeSmbios(std::span<const std::uint8_t>(table.data(), length));
        EXPECT_GE(facts.memoryDevices.size(), previousModules) << length;
        previousModules = facts.memoryDevices.size();
    }
    EXPECT_EQ(previousModules, 2u);
    // A structure claiming a length below its header ends the walk.
    const Bytes broken = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(DecodeSmbios(broken).biosRomKilobytes, 0u);
}

TEST(Smbios, SmallStructures) {
    // Type 0 of an old BIOS: 64 KB units; a string index past the strings gives nothing.
    const Bytes table = {0x00, 0x12, 0x00, 0x00, 0x01, 0x05, 0x00, 0xF0, 0x03, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 'M',
                         'I', 0x00, 0x00, 0x04, 0x1A, 0x01, 0x00, 0x09, 0x03, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                         0x00, 0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unpopulated:
                                                                                // status bit 6 clear
                         'X', 0x00, 0x00};
    const SmbiosFacts facts = DecodeSmbios(table);
    EXPECT_EQ(facts.biosRomKilobytes, 1024u);  // (15 + 1) × 64 KB
    EXPECT_EQ(facts.socket, "");               // an empty socket's designation is not the processor's
    EXPECT_EQ(facts.externalClock, 0);
    EXPECT_EQ(MemoryManufacturer("80CE000080CE"), "Samsung");
    EXPECT_EQ(MemoryManufacturer("Kingston"), "Kingston");
    EXPECT_EQ(MemoryManufacturer("0000"), "");
    EXPECT_EQ(MemoryManufacturer("Unknown"), "");
}

// ---- ATA SMART and IDENTIFY, NVMe health ----

Bytes AtaSmartPage(std::initializer_list<std::vector<std::uint8_t>> attributes) {
    Bytes page(kSmartPageSize, 0);
    page[0] = 0x10;  // revision
    std::size_t offset = 2;
    for (const auto& attribute : attributes) {
        std::copy(attribute.begin(), attribute.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += 12;
    }
    return page;
}

TEST(SmartData, AtaAttributes) {
    // id, flags (2), current, worst, raw (6 bytes, little-endian), reserved
    const Bytes data = AtaSmartPage({
        {0x05, 0x33, 0x00, 100, 100, 3, 0, 0, 0, 0, 0, 0},
        {0x09, 0x32, 0x00, 95, 95, 0x39, 0x30, 0x00, 0x00, 0x12, 0x00, 0},  // hours 12345, minutes above
        {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                            // an empty slot
        {0xC2, 0x22, 0x00, 64, 40, 36, 0, 18, 0, 45, 0, 0},
        {0xBE, 0x22, 0x00, 64, 40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0},
    });
    // The thresholds page lists them in another order here: found by id.
    const Bytes thresholds = AtaSmartPage({
        {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x05, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xBE, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    });
    const TSmartReply reply = DecodeAtaSmart(data, thresholds);
    ASSERT_EQ(reply.AttributeCount(), 4u);
    EXPECT_EQ(reply.attributeIds[0], 5u);
    EXPECT_EQ(reply.attributeNames[0].Text(), "重映射扇区计数");
    EXPECT_EQ(reply.current[0], 100);
    EXPECT_EQ(reply.threshold[0], 36);
    EXPECT_EQ(reply.raw[0], 3);
    EXPECT_EQ(reply.raw[1], 0x1200003039);
    EXPECT_EQ(PowerOnHours(reply), 12345);  // the low 32 bits
    EXPECT_EQ(reply.attributeIds[2], 0xC2u);
    EXPECT_EQ(reply.worst[2], 40);
    EXPECT_EQ(reply.attributeNames[3].Text(), "气流温度");
    EXPECT_EQ(reply.threshold[3], 45);
    EXPECT_EQ(reply.raw[3], 0x7FFFFFFFFFFF);

    // Without a thresholds page the thresholds are 0; without a whole data page there is nothing.
    EXPECT_EQ(DecodeAtaSmart(data, {}).threshold[0], 0);
    EXPECT_EQ(DecodeAtaSmart(Bytes(511, 0), thresholds).attributeCount, 0);
    EXPECT_EQ(SmartAttributeName(0x42), "厂商自定义属性");
}

TEST(SmartData, AtaIdentify) {
    Bytes page(kSmartPageSize, 0);
    constexpr std::size_t kRotation = 217 * std::size_t{2};  // the byte offset of word 217
    const auto put = [&page](std::size_t word, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) page[word * 2 + (i ^ 1)] = static_cast<std::uint8_t>(text[i]);
    };
    put(10, "  WD-WCC4E1234567   ");
    put(23, "82.00A82");
    put(27, "WDC WD20EZRX-00D8PB0                    ");
    page[kRotation] = 0x20;  // 7200 = 0x1C20
    page[kRotation + 1] = 0x1C;
    page[82 * std::size_t{2}] = 0x01;  // SMART supported
    const auto identity = DecodeAtaIdentify(page);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->model, "WDC WD20EZRX-00D8PB0");
    EXPECT_EQ(identity->serial, "WD-WCC4E1234567");
    EXPECT_EQ(identity->firmware, "82.00A82");
    EXPECT_EQ(identity->rotationRate, 7200);
    EXPECT_TRUE(identity->smartSupported);
    page[kRotation] = 0x01;  // a solid-state disk
    page[kRotation + 1] = 0x00;
    EXPECT_EQ(DecodeAtaIdentify(page)->rotationRate, 1);
    page[kRotation] = 0x00;  // 0x0100: reserved, no speed
    page[kRotation + 1] = 0x01;
    EXPECT_EQ(DecodeAtaIdentify(page)->rotationRate, 0);
    EXPECT_FALSE(DecodeAtaIdentify(Bytes(kSmartPageSize, 0)));  // no model
    EXPECT_FALSE(DecodeAtaIdentify(Bytes(100, 0x41)));
}

TEST(SmartData, NvmeHealthLog) {
    Bytes log(kSmartPageSize, 0);
    log[0] = 0;     // no critical warning
    log[1] = 0x3A;  // 314 K = 41 °C
    log[2] = 0x01;
    log[3] = 100;    // available spare
    log[4] = 10;     // its threshold
    log[5] = 3;      // percentage used
    log[32] = 0x40;  // data units read: 0x0F4240 = 1,000,000 (512 GB)
    log[33] = 0x42;
    log[34] = 0x0F;
    log[112] = 120;   // power cycles
    log[128] = 0x39;  // power-on hours 12345
    log[129] = 0x30;
    log[160] = 2;  // media errors
    const TSmartReply reply = DecodeNvmeHealth(log);
    ASSERT_EQ(reply.AttributeCount(), 14u);
    const auto find = [&reply](std::uint32_t id) -> std::size_t {
        for (std::size_t i = 0; i < reply.AttributeCount(); ++i) {
            if (reply.attributeIds[i] == id) return i;
        }
        ADD_FAILURE() << "no attribute " << id;
        return 0;
    };
    EXPECT_EQ(reply.raw[find(0xC2)], 41);
    EXPECT_EQ(reply.raw[find(0x09)], 12345);
    EXPECT_EQ(PowerOnHours(reply), 12345);
    EXPECT_EQ(reply.raw[find(0x0C)], 120);
    EXPECT_EQ(reply.raw[find(0xF2)], 512);
    // Media errors sit on an id the disk-health window watches, so any of them reads as a warning.
    EXPECT_EQ(reply.attributeIds[find(0x05)], 5u);
    EXPECT_EQ(reply.raw[find(0x05)], 2);
    const std::size_t spare = find(0x03);
    EXPECT_EQ(reply.worst[spare], 100);
    EXPECT_EQ(reply.threshold[spare], 10);
    EXPECT_EQ(reply.current[find(0x06)], 97);
    EXPECT_GE(reply.worst[find(0x01)], reply.threshold[find(0x01)]);  // no warning: not failing

    log[0] = 0x04;  // reliability degraded
    log[3] = 5;     // spare below its threshold
    const TSmartReply failing = DecodeNvmeHealth(log);
    EXPECT_LT(failing.worst[0], failing.threshold[0]);
    EXPECT_LT(failing.worst[1], failing.threshold[1]);
    // A 128-bit counter beyond 63 bits is held at the largest value.
    log[160 + 15] = 1;
    EXPECT_EQ(DecodeNvmeHealth(log).raw[2], INT64_MAX);
    EXPECT_EQ(DecodeNvmeHealth(Bytes(64, 0)).attributeCount, 0);
}

}  // namespace
}  // namespace tessel::probe
