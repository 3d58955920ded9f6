/*
 * Checks the SMART side of disk health. DecodeSmartReply and SmartAttributesOf read a fixed-size
 * reply record into attributes with code page 936 names, and SmartCellText and SmartCellColour
 * format the attribute grid. AssessDiskHealth grades a disk from its attributes and any
 * acknowledged counter values, which SmartAcknowledgements keeps per disk in a file. SmartDisksOf
 * pairs disk records with physical entries to list the disks that can be queried.
 */
#include "hardware/SmartHealth.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"
#include "hardware/SmartAcknowledgements.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// Builds an attribute with an empty name from id, current, worst, threshold and raw, in
// SmartAttribute's field order.
SmartAttribute Attribute(std::uint32_t id, std::int32_t current, std::int32_t worst, std::int32_t threshold,
                         std::int64_t raw) {
    return {id, "", current, worst, threshold, raw};
}

TEST(SmartReplyDecoding, LengthCountAndCodePage936Names) {
    TSmartReply reply{};
    reply.attributeCount = 2;
    reply.attributeIds[0] = 9;
    reply.attributeNames[0].Set("通电时间");
    reply.current[0] = 95;
    reply.worst[0] = 94;
    reply.threshold[0] = 0;
    reply.raw[0] = -7;
    reply.attributeIds[1] = 194;
    reply.attributeIds[2] = 5;  // beyond the count: not read
    std::vector<std::uint8_t> bytes = EncodeRecord(reply);
    // The name travels as GBK bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[144]), 8), Utf8ToCp936("通电时间"));

    const auto attributes = DecodeSmartReply(bytes);
    ASSERT_TRUE(attributes.has_value());
    ASSERT_EQ(attributes->size(), 2u);
    EXPECT_EQ((*attributes)[0].name, "通电时间");
    EXPECT_EQ((*attributes)[0].worst, 94);
    EXPECT_EQ((*attributes)[0].raw, -7);
    EXPECT_EQ((*attributes)[1].id, 194u);

    // A body one byte shorter than TSmartReply is rejected as a whole.
    EXPECT_FALSE(DecodeSmartReply(std::span(bytes).first(sizeof(TSmartReply) - 1)).has_value());
    bytes.push_back(0);  // a longer body is read as far as the reply goes
    EXPECT_EQ(DecodeSmartReply(bytes)->size(), 2u);

    struct Count {
        std::int32_t sent;
        std::size_t read;
    };
    // The sent count is clamped to 0..32: -1 reads none, while 33 and the int32 maximum read 32.
    for (const Count& c : {Count{-1, 0}, Count{0, 0}, Count{32, 32}, Count{33, 32}, Count{0x7FFFFFFF, 32}}) {
        reply.attributeCount = c.sent;
        EXPECT_EQ(DecodeSmartReply(EncodeRecord(reply))->size(), c.read) << c.sent;
    }
}

TEST(SmartReplyDecoding, InvalidCodePage936NameIsReplacedNotFatal) {
    TSmartReply reply{};
    reply.attributeCount = 1;
    // These bytes are not valid code page 936 text; decoding still gives one attribute and keeps
    // the A after them.
    reply.attributeNames[0].bytes = {0x81, 0x20, 0xFF, 'A', 0};
    const auto attributes = SmartAttributesOf(reply);
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_NE(attributes[0].name.find('A'), std::string::npos);
}

TEST(SmartGrid, VerdictsAndColours) {
    struct Case {
        SmartAttribute attribute;
        const char* verdict;
        std::uint32_t nameColour;
        std::uint32_t verdictColour;
    };
    // Verdict rules traced: id 190 is never judged. A worst value below the threshold is an error,
    // but one at the threshold is not. A watched counter id (5, 199) with raw above 0 warns and
    // has its name coloured, while the raw of 194 is not watched. A worst of -5 against a
    // threshold of 0 is below in a signed comparison.
    const Case cases[] = {
        {Attribute(190, 60, 30, 45, 30), "正常", 0, 0},              // airflow temperature never errs
        {Attribute(5, 100, 100, 10, 3), "警告", 12548875, 3654911},  // reallocated sectors counted
        {Attribute(5, 100, 100, 10, 0), "正常", 12548875, 0},
        {Attribute(5, 100, 5, 10, 0), "错误", 12548875, 13369344},  // worst below threshold
        {Attribute(5, 100, 5, 10, 3), "错误", 12548875, 13369344},
        {Attribute(5, 100, 10, 10, 0), "正常", 12548875, 0},  // at the threshold is not below
        {Attribute(199, 200, 200, 0, 12), "警告", 12548875, 3654911},
        {Attribute(194, 36, 50, 0, 36), "正常", 0, 0},      // raw of an unwatched id
        {Attribute(3, 90, -5, 0, 0), "错误", 0, 13369344},  // a signed comparison
    };
    for (const Case& c : cases) {
        const auto& a = c.attribute;
        EXPECT_EQ(SmartCellText(a, kSmartColumnVerdict), c.verdict) << a.id << " worst " << a.worst << " raw " << a.raw;
        EXPECT_EQ(SmartCellColour(a, kSmartColumnName), c.nameColour) << a.id;
        EXPECT_EQ(SmartCellColour(a, kSmartColumnVerdict), c.verdictColour) << a.id;
        // Columns 1 to 4 share one colour whatever the verdict.
        for (int column = 1; column <= 4; ++column) EXPECT_EQ(SmartCellColour(a, column), 6710886u);
    }
}

TEST(SmartGrid, CellTexts) {
    SmartAttribute hours{9, "通电时间", 95, 94, 0, 5210};
    SmartAttribute temperature{194, "温度", 36, 50, 0, -1};
    // The name column prefixes the id as two lowercase hex digits in brackets: 9 → (09), 194 →
    // (c2).
    EXPECT_EQ(SmartCellText(hours, 0), "(09)通电时间");
    EXPECT_EQ(SmartCellText(temperature, 0), "(c2)温度");
    EXPECT_EQ(SmartCellText(hours, 1), "95");
    EXPECT_EQ(SmartCellText(hours, 2), "94");
    EXPECT_EQ(SmartCellText(hours, 3), "0");
    EXPECT_EQ(SmartCellText(temperature, 4), "-1");
    // Raw is an int64 and is printed in full, up to its maximum.
    SmartAttribute huge{241, "", 0, 0, 0, 0x7FFFFFFFFFFFFFFF};
    EXPECT_EQ(SmartCellText(huge, 4), "9223372036854775807");
}

// One row of the verdict table; acknowledgeable lists the ids whose raw counters could be
// acknowledged.
struct HealthCase {
    const char* what;
    DiskKind kind;
    std::vector<SmartAttribute> attributes;
    DiskHealthLevel level;
    std::size_t reasons;
    std::vector<std::uint32_t> acknowledgeable;
};

TEST(DiskHealthVerdict, Table) {
    const auto ata = DiskKind::Ata;
    const auto nvme = DiskKind::Nvme;
    // ATA: counters 5, 197, 198, 187 and 196 with raw above 0 warn and are acknowledgeable; a
    // negative raw counts nothing. Current at or below a nonzero threshold is Bad. Worst below it
    // while current stays above is a past failure and only a Warning. A threshold of 0 never
    // fails, and id 190 is left out. A Bad attribute that is also a counter gives two reasons.
    const HealthCase cases[] = {
        {"healthy ATA disk",
         ata,
         {Attribute(5, 100, 100, 10, 0), Attribute(9, 95, 95, 0, 5210)},
         DiskHealthLevel::Good,
         0,
         {}},
        {"reallocated sectors", ata, {Attribute(5, 100, 100, 10, 3)}, DiskHealthLevel::Warning, 1, {5}},
        {"pending sectors", ata, {Attribute(197, 100, 100, 0, 8)}, DiskHealthLevel::Warning, 1, {197}},
        {"uncorrectable sectors", ata, {Attribute(198, 100, 100, 0, 1)}, DiskHealthLevel::Warning, 1, {198}},
        {"reported uncorrectable", ata, {Attribute(187, 99, 99, 0, 2)}, DiskHealthLevel::Warning, 1, {187}},
        {"reallocation events", ata, {Attribute(196, 100, 100, 0, 4)}, DiskHealthLevel::Warning, 1, {196}},
        {"several counters",
         ata,
         {Attribute(5, 100, 100, 10, 3), Attribute(197, 100, 100, 0, 8)},
         DiskHealthLevel::Warning,
         2,
         {5, 197}},
        {"negative raw counts nothing", ata, {Attribute(5, 100, 100, 10, -1)}, DiskHealthLevel::Good, 0, {}},
        {"failing now", ata, {Attribute(5, 9, 9, 10, 0)}, DiskHealthLevel::Bad, 1, {}},
        {"failing now at the threshold", ata, {Attribute(1, 6, 6, 6, 0)}, DiskHealthLevel::Bad, 1, {}},
        {"failed in the past", ata, {Attribute(3, 90, 20, 21, 0)}, DiskHealthLevel::Warning, 1, {}},
        {"threshold 0 never fails", ata, {Attribute(9, 0, 0, 0, 1)}, DiskHealthLevel::Good, 0, {}},
        {"airflow temperature is left out", ata, {Attribute(190, 40, 30, 45, 30)}, DiskHealthLevel::Good, 0, {}},
        {"bad and a counter", ata, {Attribute(5, 5, 5, 10, 900)}, DiskHealthLevel::Bad, 2, {5}},
        // NVMe rows as the service maps the health log.
        {"healthy NVMe disk",
         nvme,
         {Attribute(1, 100, 100, 10, 0), Attribute(3, 100, 100, 10, 100), Attribute(5, 100, 100, 0, 0),
          Attribute(6, 97, 97, 0, 3)},
         DiskHealthLevel::Good,
         0,
         {}},
        {"NVMe ids are not ATA ids",
         nvme,
         {Attribute(1, 100, 100, 10, 0), Attribute(6, 97, 97, 0, 3)},
         DiskHealthLevel::Good,
         0,
         {}},
        {"NVMe spare below threshold flag", nvme, {Attribute(1, 0, 0, 10, 0x01)}, DiskHealthLevel::Bad, 1, {}},
        {"NVMe reliability degraded", nvme, {Attribute(1, 0, 0, 10, 0x04)}, DiskHealthLevel::Bad, 1, {}},
        {"NVMe read-only", nvme, {Attribute(1, 0, 0, 10, 0x08)}, DiskHealthLevel::Bad, 1, {}},
        {"NVMe temperature warning", nvme, {Attribute(1, 0, 0, 10, 0x02)}, DiskHealthLevel::Warning, 1, {}},
        {"NVMe backup failed", nvme, {Attribute(1, 0, 0, 10, 0x10)}, DiskHealthLevel::Warning, 1, {}},
        {"NVMe spare below threshold without the flag",
         nvme,
         {Attribute(1, 100, 100, 10, 0), Attribute(3, 5, 5, 10, 5)},
         DiskHealthLevel::Bad,
         1,
         {}},
        {"NVMe spare flag and value say it once",
         nvme,
         {Attribute(1, 0, 0, 10, 0x01), Attribute(3, 5, 5, 10, 5)},
         DiskHealthLevel::Bad,
         1,
         {}},
        {"NVMe endurance used up", nvme, {Attribute(6, 0, 0, 0, 100)}, DiskHealthLevel::Warning, 1, {}},
        {"NVMe endurance nearly used", nvme, {Attribute(6, 1, 1, 0, 99)}, DiskHealthLevel::Good, 0, {}},
        {"NVMe media errors", nvme, {Attribute(5, 100, 100, 0, 2)}, DiskHealthLevel::Warning, 1, {5}},
    };
    // For NVMe, id 1's raw holds flags: 0x01, 0x04 and 0x08 are Bad, 0x02 and 0x10 are Warning,
    // and its current of 0 under a threshold of 10 is not graded as ATA would grade it. Id 3 below
    // its threshold is Bad, and it is said once together with the 0x01 flag. Id 6 with raw 100
    // warns and 99 does not. Id 5 with raw above 0 warns and is acknowledgeable.
    for (const HealthCase& c : cases) {
        const DiskHealth health = AssessDiskHealth(c.attributes, c.kind);
        EXPECT_EQ(health.level, c.level) << c.what << ": " << health.ReasonText();
        EXPECT_EQ(health.reasons.size(), c.reasons) << c.what << ": " << health.ReasonText();
        std::vector<std::uint32_t> ids;
        // acknowledgeable holds id and raw pairs; only the ids are compared.
        for (const auto& [id, raw] : health.acknowledgeable) ids.push_back(id);
        EXPECT_EQ(ids, c.acknowledgeable) << c.what;
    }
}

TEST(DiskHealthVerdict, ReasonsSayWhatIsWrongWorstFirst) {
    // A Bad attribute plus a counter: the failing attribute's reason, named with its bracketed hex
    // id, comes first, and the counter's reason carries its raw of 8.
    const DiskHealth health = AssessDiskHealth({SmartAttribute{197, "当前待映射扇区计数", 100, 100, 0, 8},
                                                SmartAttribute{1, "底层数据读取错误率", 5, 5, 6, 0}},
                                               DiskKind::Ata);
    EXPECT_EQ(DiskHealthText(health.level), std::string("损坏"));
    ASSERT_EQ(health.reasons.size(), 2u);
    EXPECT_NE(health.reasons[0].find("(01)底层数据读取错误率"), std::string::npos) << health.reasons[0];
    EXPECT_NE(health.reasons[1].find("8"), std::string::npos) << health.reasons[1];
    EXPECT_EQ(DiskHealthText(DiskHealthLevel::Good), std::string("良好"));
    EXPECT_EQ(DiskHealthText(DiskHealthLevel::Warning), std::string("警告"));
}

TEST(DiskHealthVerdict, AcknowledgedCountersWarnAgainOnlyWhenTheyGrow) {
    const std::vector<SmartAttribute> table = {Attribute(5, 100, 100, 10, 3), Attribute(197, 100, 100, 0, 8)};
    struct Case {
        AcknowledgedValues acknowledged;
        DiskHealthLevel level;
        std::vector<std::uint32_t> warning;
    };
    // A counter warns again only when its raw exceeds the acknowledged value. 3 over 2 warns, an
    // equal or higher acknowledgement stays quiet, and an id without an acknowledgement warns.
    const Case cases[] = {
        {{}, DiskHealthLevel::Warning, {5, 197}},
        {{{5, 3}, {197, 8}}, DiskHealthLevel::Good, {}},
        {{{5, 3}}, DiskHealthLevel::Warning, {197}},
        {{{5, 2}, {197, 8}}, DiskHealthLevel::Warning, {5}},  // grew from 2 to 3
        {{{5, 10}, {197, 10}}, DiskHealthLevel::Good, {}},    // fell below what was seen
    };
    for (const Case& c : cases) {
        const DiskHealth health = AssessDiskHealth(table, DiskKind::Ata, c.acknowledged);
        EXPECT_EQ(health.level, c.level) << health.ReasonText();
        std::vector<std::uint32_t> ids;
        for (const auto& [id, raw] : health.acknowledgeable) ids.push_back(id);
        EXPECT_EQ(ids, c.warning);
    }
    // A bad verdict is not acknowledged away.
    EXPECT_EQ(AssessDiskHealth({Attribute(5, 5, 5, 10, 3)}, DiskKind::Ata, {{5, 3}}).level, DiskHealthLevel::Bad);
}

TEST(SmartAcknowledgementsFile, RemembersTheLargestValuesPerDiskAcrossRuns) {
    test::TempDir dir;
    // The file goes in a data subdirectory of a fresh temporary directory.
    const auto file = dir / "data" / SmartAcknowledgements::kFileName;
    {
        // This instance ends with the block; the values below are read back by a new instance from
        // the same file.
        SmartAcknowledgements store(file);
        EXPECT_TRUE(store.For("ST2000DM008  (2 TB)").empty());
        EXPECT_TRUE(store.Acknowledge("ST2000DM008  (2 TB)", {{5, 3}, {197, 8}}));
        EXPECT_TRUE(store.Acknowledge("ST2000DM008  (2 TB)", {{5, 2}}));  // never lowers
        EXPECT_TRUE(store.Acknowledge("Other\tdisk", {{198, 1}}));
    }
    SmartAcknowledgements again(file);
    EXPECT_EQ(again.For("ST2000DM008  (2 TB)"), (AcknowledgedValues{{5, 3}, {197, 8}}));
    // The tab in the second disk's name is found again under a space.
    EXPECT_EQ(again.For("Other disk"), (AcknowledgedValues{{198, 1}}));
    EXPECT_TRUE(again.For("WD_BLACK  (1 TB)").empty());

    // Damaged lines are skipped, the good ones kept.
    const auto parsed = SmartAcknowledgements::Parse("a\t5=1,x=2,197=\nno tab\n\t5=1\nb\t198=-4\n");
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.at("a"), (AcknowledgedValues{{5, 1}}));
    EXPECT_EQ(parsed.at("b"), (AcknowledgedValues{{198, -4}}));
    // Format and Parse round-trip the parsed map.
    EXPECT_EQ(SmartAcknowledgements::Parse(SmartAcknowledgements::Format(parsed)), parsed);
}

TEST(SmartDiskList, DisksWithAModelAndAPhysicalEntryInOrder) {
    THarddiskTable disks{};
    PhysicalDiskTable physical{};
    disks[0].productName.Set("WD_BLACK SN850X 1000GB");
    disks[0].capacity.Set("1 TB");
    disks[0].interfaceType.Set("NVMe");
    physical[0] = {};
    physical[0].nType = kPhysicalDiskEntryType;
    physical[0].driveNumber = 3;
    disks[1].productName.Set("no physical entry");
    disks[2].productName.Set("ST2000DM008-2FR102");
    disks[2].capacity.Set("2 TB");
    disks[2].interfaceType.Set("SATA");
    physical[2].nType = kPhysicalDiskEntryType;
    physical[2].driveNumber = 0;
    physical[3].nType = kPhysicalDiskEntryType;  // no model

    // Only disks with both a model and a physical entry of kPhysicalDiskEntryType are listed, in
    // disk order: the second disk has no entry and the fourth entry has no model. The NVMe
    // interface text gives DiskKind::Nvme and SATA gives Ata.
    const auto fromRecords = SmartDisksOf(disks, physical);
    ASSERT_EQ(fromRecords.size(), 2u);
    // Selector line: the model, two spaces, then the capacity in brackets.
    EXPECT_EQ(fromRecords[0].SelectorLine(), "WD_BLACK SN850X 1000GB  (1 TB)");
    EXPECT_EQ(fromRecords[0].driveNumber, 3);
    EXPECT_EQ(fromRecords[0].kind, DiskKind::Nvme);
    EXPECT_EQ(fromRecords[1].driveNumber, 0);
    EXPECT_EQ(fromRecords[1].kind, DiskKind::Ata);

    // With a size function, a measured byte count replaces the record's capacity:
    // 1,500,301,910,016 bytes / 10^12 ≈ 1.5 TB.
    const auto measured = SmartDisksOf(
        disks, physical, [](std::int32_t drive) -> std::uint64_t { return drive == 0 ? 1'500'301'910'016 : 0; });
    EXPECT_EQ(measured[1].SelectorLine(), "ST2000DM008-2FR102  (1.5 TB)");
    EXPECT_EQ(measured[0].capacityText, "1 TB");  // unknown size: the record's text
}

}  // namespace
}  // namespace tessel
