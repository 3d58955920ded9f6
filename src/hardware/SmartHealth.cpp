/*
 * Turns the service's SMART reply into attribute rows and judges them in two ways: a grid verdict
 * per row with its text and colours, and one overall verdict per disk. SmartDisksOf sets each
 * disk's kind from its interface text, and AssessDiskHealth uses that kind to pick the ATA or NVMe
 * rules. Both rule sets gather findings in a Findings object, which raises the level and puts bad
 * reasons ahead of warnings. Counter rules consult the acknowledged values and return the raw
 * values that warn now, for SmartAcknowledgements to store.
 */
#include "hardware/SmartHealth.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/TextHelpers.h"

namespace tessel {

namespace {

// The attributes whose raw value, when not 0, makes the grid warn; their names are coloured too.
constexpr std::array<std::uint32_t, 6> kWatchedIds = {5, 10, 11, 196, 197, 199};
// 190 is the airflow temperature: its "threshold" is often a temperature limit, not a health one.
constexpr std::uint32_t kAirflowTemperature = 190;

constexpr std::uint32_t kColourWatchedName = 12548875;
constexpr std::uint32_t kColourValue = 6710886;
constexpr std::uint32_t kColourError = 13369344;
constexpr std::uint32_t kColourWarning = 3654911;
constexpr std::uint32_t kColourPlain = 0;

// Used only by the grid's row verdict and name colour, never by the overall verdict.
bool Watched(std::uint32_t id) {
    return std::find(kWatchedIds.begin(), kWatchedIds.end(), id) != kWatchedIds.end();
}

struct CounterRule {
    std::uint32_t id;
    const char* what;  // "N <what>"
};

// The ATA counters whose growth means the surface is failing, in the order they are reported.
constexpr std::array<CounterRule, 5> kAtaCounters = {{
    {5, "个扇区已被重映射"},
    {197, "个扇区等待重映射"},
    {198, "个扇区无法校正"},
    {187, "次无法校正的错误已报告"},
    {196, "次重映射事件"},
}};

// The service's rows of the NVMe health log.
constexpr std::uint32_t kNvmeCriticalWarning = 1;
constexpr std::uint32_t kNvmeAvailableSpare = 3;
constexpr std::uint32_t kNvmeMediaErrors = 5;
constexpr std::uint32_t kNvmePercentageUsed = 6;

// Returns the first row with the id, or null. With duplicate ids, only the first is ever judged.
const SmartAttribute* Find(const std::vector<SmartAttribute>& attributes, std::uint32_t id) {
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [id](const SmartAttribute& attribute) { return attribute.id == id; });
    return found == attributes.end() ? nullptr : &*found;
}

// At least two lowercase hex digits: id 5 gives "(05)" and id 197 gives "(c5)". The 16 bytes hold
// any 32-bit id.
std::string IdText(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "(%.2x)", static_cast<unsigned>(id));
    return text;
}

// Collects one assessment's findings. Add keeps the maximum level in the enum's order Good <
// Warning < Bad, so the level only rises.
class Findings {
public:
    void Add(DiskHealthLevel level, std::string reason) {
        m_level = std::max(m_level, level);
        (level == DiskHealthLevel::Bad ? m_bad : m_warnings).push_back(std::move(reason));
    }
    // A counter above 0 warns unless the user has seen it at this value or higher already.
    void Counter(const SmartAttribute& attribute, const std::string& reason, const AcknowledgedValues& acknowledged,
                 AcknowledgedValues& acknowledgeable) {
        // Zero or negative raw values never warn.
        if (attribute.raw <= 0) return;
        const auto seen = acknowledged.find(attribute.id);
        // A raw value equal to the acknowledged one stays silent. Acknowledged 8 with raw 8 gives
        // nothing; raw 9 warns and names the acknowledged 8.
        if (seen != acknowledged.end() && attribute.raw <= seen->second) return;
        std::string text = reason;
        if (seen != acknowledged.end()) text += "（确认时为 " + std::to_string(seen->second) + "，仍在增加）";
        Add(DiskHealthLevel::Warning, std::move(text));
        // Only counters that warned are offered for acknowledgement, at their current raw value.
        acknowledgeable[attribute.id] = attribute.raw;
    }
    // It moves the bad reasons out, so it is callable only on an rvalue. Bad reasons come first,
    // then warnings, each in the order added.
    DiskHealth Result(AcknowledgedValues acknowledgeable) && {
        DiskHealth health;
        health.level = m_level;
        health.reasons = std::move(m_bad);
        health.reasons.insert(health.reasons.end(), m_warnings.begin(), m_warnings.end());
        health.acknowledgeable = std::move(acknowledgeable);
        return health;
    }

private:
    DiskHealthLevel m_level = DiskHealthLevel::Good;
    std::vector<std::string> m_bad;
    std::vector<std::string> m_warnings;
};

// Threshold rules run over every row with a positive threshold except 190. The counter rules then
// look up their ids in kAtaCounters order, whatever the rows' thresholds.
DiskHealth AssessAta(const std::vector<SmartAttribute>& attributes, const AcknowledgedValues& acknowledged) {
    Findings findings;
    AcknowledgedValues acknowledgeable;
    for (const SmartAttribute& attribute : attributes) {
        if (attribute.threshold <= 0 || attribute.id == kAirflowTemperature) continue;
        const std::string name = IdText(attribute.id) + attribute.name;
        // Only when the current value is above the threshold is the worst value checked, so one
        // row yields at most one threshold finding. Current 100, worst 36, threshold 36 gives a
        // warning.
        if (attribute.current <= attribute.threshold) {
            findings.Add(DiskHealthLevel::Bad, name + " 的当前值 " + std::to_string(attribute.current) +
                                                   " 已降到门限值 " + std::to_string(attribute.threshold));
        } else if (attribute.worst <= attribute.threshold) {
            findings.Add(DiskHealthLevel::Warning, name + " 的最差值 " + std::to_string(attribute.worst) +
                                                       " 曾降到门限值 " + std::to_string(attribute.threshold));
        }
    }
    for (const CounterRule& rule : kAtaCounters) {
        if (const SmartAttribute* attribute = Find(attributes, rule.id)) {
            findings.Counter(*attribute, "有 " + std::to_string(attribute->raw) + " " + rule.what, acknowledged,
                             acknowledgeable);
        }
    }
    return std::move(findings).Result(std::move(acknowledgeable));
}

DiskHealth AssessNvme(const std::vector<SmartAttribute>& attributes, const AcknowledgedValues& acknowledged) {
    Findings findings;
    AcknowledgedValues acknowledgeable;
    const SmartAttribute* warning = Find(attributes, kNvmeCriticalWarning);
    // A missing critical-warning row counts as no bits set. The raw value is reinterpreted as
    // unsigned before the bit tests.
    const std::uint64_t bits = warning ? static_cast<std::uint64_t>(warning->raw) : 0;
    if (bits & 0x01) findings.Add(DiskHealthLevel::Bad, "严重警告：可用备用空间低于门限");
    if (bits & 0x04) findings.Add(DiskHealthLevel::Bad, "严重警告：介质错误过多，可靠性已下降");
    if (bits & 0x08) findings.Add(DiskHealthLevel::Bad, "严重警告：硬盘已进入只读状态");
    if (bits & 0x02) findings.Add(DiskHealthLevel::Warning, "严重警告：温度超出允许范围");
    if (bits & 0x10) findings.Add(DiskHealthLevel::Warning, "严重警告：掉电保护电路失效");
    // The disk sets bit 0 itself when its spare runs low; the values say it when a disk does not.
    const SmartAttribute* spare = Find(attributes, kNvmeAvailableSpare);
    // Strictly below, and skipped when bit 0 already reported it, so the condition is not said
    // twice. Current 5 with threshold 10 and bit 0 clear gives 损坏.
    if (spare && spare->current < spare->threshold && !(bits & 0x01)) {
        findings.Add(DiskHealthLevel::Bad, "可用备用空间 " + std::to_string(spare->current) + "% 低于门限 " +
                                               std::to_string(spare->threshold) + "%");
    }
    if (const SmartAttribute* used = Find(attributes, kNvmePercentageUsed); used && used->raw >= 100) {
        findings.Add(DiskHealthLevel::Warning, "已用寿命 " + std::to_string(used->raw) + "%，已达到厂商标称的写入寿命");
    }
    if (const SmartAttribute* errors = Find(attributes, kNvmeMediaErrors)) {
        findings.Counter(*errors, "有 " + std::to_string(errors->raw) + " 次介质与数据完整性错误", acknowledged,
                         acknowledgeable);
    }
    return std::move(findings).Result(std::move(acknowledgeable));
}

}  // namespace

// Entry i is read from each of the reply's parallel arrays at the same index, for as many entries
// as AttributeCount returns.
std::vector<SmartAttribute> SmartAttributesOf(const TSmartReply& reply) {
    std::vector<SmartAttribute> attributes;
    const std::size_t count = reply.AttributeCount();
    attributes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        SmartAttribute attribute;
        attribute.id = reply.attributeIds[i];
        attribute.name = reply.attributeNames[i].Text();
        attribute.current = reply.current[i];
        attribute.worst = reply.worst[i];
        attribute.threshold = reply.threshold[i];
        attribute.raw = reply.raw[i];
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// When DecodeRecord yields nothing, no attributes are returned at all, not an empty list.
std::optional<std::vector<SmartAttribute>> DecodeSmartReply(std::span<const std::uint8_t> bytes) {
    const auto reply = DecodeRecord<TSmartReply>(bytes);
    if (!reply) return std::nullopt;
    return SmartAttributesOf(*reply);
}

// The error test comes first, so a watched row that also fell below its threshold shows 错误. It
// uses strictly below, so a worst value equal to the threshold stays Normal here. Id 5 with raw 2
// and worst above threshold gives Warning.
SmartVerdict AttributeVerdict(const SmartAttribute& attribute) {
    if (attribute.worst < attribute.threshold && attribute.id != kAirflowTemperature) return SmartVerdict::Error;
    if (Watched(attribute.id) && attribute.raw != 0) return SmartVerdict::Warning;
    return SmartVerdict::Normal;
}

const char* SmartVerdictText(SmartVerdict verdict) {
    switch (verdict) {
        case SmartVerdict::Error:
            return "错误";
        case SmartVerdict::Warning:
            return "警告";
        case SmartVerdict::Normal:
            break;
    }
    return "正常";
}

// Any column outside 0–5 gives empty text.
std::string SmartCellText(const SmartAttribute& attribute, int column) {
    switch (column) {
        case 0:
            return IdText(attribute.id) + attribute.name;
        case 1:
            return std::to_string(attribute.current);
        case 2:
            return std::to_string(attribute.worst);
        case 3:
            return std::to_string(attribute.threshold);
        case 4:
            return std::to_string(attribute.raw);
        case kSmartColumnVerdict:
            return SmartVerdictText(AttributeVerdict(attribute));
        default:
            return {};
    }
}

// Only the name and verdict columns vary. Every other column, out-of-range ones included, gets the
// value colour.
std::uint32_t SmartCellColour(const SmartAttribute& attribute, int column) {
    if (column == kSmartColumnName) return Watched(attribute.id) ? kColourWatchedName : kColourPlain;
    if (column == kSmartColumnVerdict) {
        switch (AttributeVerdict(attribute)) {
            case SmartVerdict::Error:
                return kColourError;
            case SmartVerdict::Warning:
                return kColourWarning;
            case SmartVerdict::Normal:
                break;
        }
        return kColourPlain;
    }
    return kColourValue;
}

// A case-sensitive search for "NVMe" anywhere in the text. Anything else, empty text included, is
// read as ATA.
DiskKind DiskKindOf(std::string_view interfaceText) {
    return interfaceText.find("NVMe") != std::string_view::npos ? DiskKind::Nvme : DiskKind::Ata;
}

const char* DiskHealthText(DiskHealthLevel level) {
    switch (level) {
        case DiskHealthLevel::Bad:
            return "损坏";
        case DiskHealthLevel::Warning:
            return "警告";
        case DiskHealthLevel::Good:
            break;
    }
    return "良好";
}

std::string DiskHealth::ReasonText() const {
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : "；") + reason;
    return text;
}

// Both tables are walked by the same index, up to the shorter one's size, so disk entry i is
// paired with physical entry i.
std::vector<SmartDisk> SmartDisksOf(const THarddiskTable& disks, const PhysicalDiskTable& physical,
                                    const std::function<std::uint64_t(std::int32_t driveNumber)>& capacityOf) {
    std::vector<SmartDisk> list;
    for (std::size_t i = 0; i < disks.size() && i < physical.size(); ++i) {
        if (!disks[i].productName.Present() || physical[i].nType != kPhysicalDiskEntryType) continue;
        SmartDisk disk;
        disk.model = disks[i].productName.Text();
        disk.driveNumber = physical[i].driveNumber;
        // A non-zero size from capacityOf is preferred. Zero, or no callback, falls back to the
        // record's own capacity text.
        const std::uint64_t bytes = capacityOf ? capacityOf(disk.driveNumber) : 0;
        disk.capacityText = bytes != 0 ? DiskSizeText(bytes) : disks[i].capacity.Text();
        disk.kind = DiskKindOf(disks[i].interfaceType.Text());
        list.push_back(std::move(disk));
    }
    return list;
}

DiskHealth AssessDiskHealth(const std::vector<SmartAttribute>& attributes, DiskKind kind,
                            const AcknowledgedValues& acknowledged) {
    return kind == DiskKind::Nvme ? AssessNvme(attributes, acknowledged) : AssessAta(attributes, acknowledged);
}

}  // namespace tessel
