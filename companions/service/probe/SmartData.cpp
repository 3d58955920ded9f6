/*
 * Turns raw disk pages (ATA IDENTIFY, ATA SMART data with its thresholds page, and the NVMe health
 * log) into an identity or a TSmartReply attribute list. Both SMART decoders append rows through
 * AddAttribute, which fills the reply's parallel arrays and its count. ATA rows take their names
 * from a table sorted by id. NVMe power-on time is also filed under id 9, so PowerOnHours works
 * for either kind of disk.
 */
#include "probe/SmartData.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

// Thirty slots of twelve bytes each, starting two bytes into the page.
constexpr std::size_t kAttributeEntries = 30;
constexpr std::size_t kEntrySize = 12;

struct AttributeName {
    std::uint8_t id;
    std::string_view name;
};

// The names of the ATA attributes the disk-health window knows, by id; looked up by binary search.
constexpr AttributeName kAttributeNames[] = {
    {0x01, "底层数据读取错误率"},
    {0x02, "读写通量性能"},
    {0x03, "主轴起旋时间"},
    {0x04, "启停计数"},
    {0x05, "重映射扇区计数"},
    {0x07, "寻道错误率"},
    {0x08, "寻道性能"},
    {0x09, "通电时间"},
    {0x0A, "主轴起旋重试次数"},
    {0x0B, "磁头校准重试计数"},
    {0x0C, "通电周期计数"},
    {0x0D, "软件读取错误率"},
    {0xAA, "可用预留空间"},
    {0xAB, "编程失败计数"},
    {0xAC, "擦除失败计数"},
    {0xAD, "平均擦写次数"},
    {0xAE, "意外断电计数"},
    {0xB1, "磨损平衡计数"},
    {0xB3, "已用预留块总数"},
    {0xB4, "未用预留块总数"},
    {0xB5, "编程失败总数"},
    {0xB6, "擦除失败总数"},
    {0xB7, "SATA降速次数"},
    {0xB8, "端到端错误"},
    {0xBB, "无法校正的错误"},
    {0xBC, "命令超时"},
    {0xBD, "高飞写入"},
    {0xBE, "气流温度"},
    {0xBF, "震动导致的错误率"},
    {0xC0, "断电磁头缩回计数"},
    {0xC1, "磁头加载/卸载计数"},
    {0xC2, "温度"},
    {0xC3, "硬件ECC恢复"},
    {0xC4, "重映射事件计数"},
    {0xC5, "当前待映射扇区计数"},
    {0xC6, "脱机无法校正的扇区计数"},
    {0xC7, "UltraDMA CRC错误计数"},
    {0xC8, "写入错误率"},
    {0xDC, "盘片偏移"},
    {0xDF, "加载/卸载重试计数"},
    {0xE1, "加载/卸载周期计数"},
    {0xE8, "可用预留空间"},
    {0xE9, "介质磨损指标"},
    {0xF0, "磁头飞行时间"},
    {0xF1, "总计写入"},
    {0xF2, "总计读取"},
    {0xFE, "自由坠落保护"},
};
// The lower_bound in SmartAttributeName needs strictly ascending ids; the build fails if an entry
// is out of order or repeated.
static_assert(std::ranges::adjacent_find(kAttributeNames, std::greater_equal<>{}, &AttributeName::id) ==
                  std::end(kAttributeNames),
              "ids ascend without repeats");

// Every other id is a maker's own attribute.
constexpr std::string_view kVendorAttributeName = "厂商自定义属性";

// ATA strings keep two characters per word with the bytes swapped.
std::string AtaString(std::span<const std::uint8_t> page, std::size_t firstWord, std::size_t words) {
    // Each word's second byte is taken before its first, so bytes 'B','A' come out as "AB". Bytes
    // outside printable ASCII are dropped, and runs of spaces are collapsed.
    std::string text;
    for (std::size_t word = firstWord; word < firstWord + words; ++word) {
        for (const std::size_t byte : {word * 2 + 1, word * 2}) {
            const std::uint8_t c = page[byte];
            if (c >= 0x20 && c < 0x7F) text.push_back(static_cast<char>(c));
        }
    }
    return CollapseSpaces(text);
}

std::int64_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    // The last byte is the most significant. Eight bytes with the top bit set come out negative,
    // which Counter128 undoes by casting back to unsigned.
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

// A 16-byte NVMe counter; a value beyond 63 bits (never met in practice) is held at the maximum.
std::int64_t Counter128(std::span<const std::uint8_t> log, std::size_t offset) {
    // A non-zero byte anywhere in the upper eight makes the result the maximum, and so does a
    // lower half above INT64_MAX.
    for (std::size_t i = offset + 8; i < offset + 16; ++i) {
        if (log[i] != 0) return std::numeric_limits<std::int64_t>::max();
    }
    const auto low = static_cast<std::uint64_t>(LittleEndian(log.subspan(offset, 8)));
    return low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(low);
}

void AddAttribute(TSmartReply& reply, std::uint8_t id, const std::string& name, std::int32_t current,
                  std::int32_t worst, std::int32_t threshold, std::int64_t raw) {
    const std::size_t index = reply.AttributeCount();
    // Rows beyond kSmartAttributeSlots are dropped without notice. The index comes from the
    // reply's own count, so rows keep the order in which they are added.
    if (index >= kSmartAttributeSlots) return;
    reply.attributeIds[index] = id;
    reply.attributeNames[index].Set(name);
    reply.current[index] = current;
    reply.worst[index] = worst;
    reply.threshold[index] = threshold;
    reply.raw[index] = raw;
    reply.attributeCount = static_cast<std::int32_t>(index + 1);
}

}  // namespace

std::optional<AtaIdentity> DecodeAtaIdentify(std::span<const std::uint8_t> page) {
    if (page.size() < kSmartPageSize) return std::nullopt;
    AtaIdentity identity;
    identity.model = AtaString(page, 27, 20);
    identity.serial = AtaString(page, 10, 10);
    identity.firmware = AtaString(page, 23, 4);
    // A page without a model string gives no identity at all.
    if (identity.model.empty()) return std::nullopt;
    const auto word = [&page](std::size_t index) {
        return static_cast<std::uint16_t>(page[index * 2] | (page[index * 2 + 1] << 8));
    };
    const std::uint16_t rotation = word(217);
    // Only rotation values 1 and 0x0401–0xFFFE are kept; any other value leaves rotationRate
    // unset. A command-set word of all ones counts as SMART not supported.
    if (rotation == 1 || (rotation >= 0x0401 && rotation <= 0xFFFE)) identity.rotationRate = rotation;
    const std::uint16_t commandSets = word(82);
    identity.smartSupported = commandSets != 0xFFFF && (commandSets & 1) != 0;
    return identity;
}

TSmartReply DecodeAtaSmart(std::span<const std::uint8_t> data, std::span<const std::uint8_t> thresholds) {
    TSmartReply reply{};
    if (data.size() < kSmartPageSize) return reply;
    const bool haveThresholds = thresholds.size() >= kSmartPageSize;
    for (std::size_t entry = 0; entry < kAttributeEntries; ++entry) {
        const auto attribute = data.subspan(2 + entry * kEntrySize, kEntrySize);
        const std::uint8_t id = attribute[0];
        // A zero id marks an empty slot.
        if (id == 0) continue;
        std::int32_t threshold = 0;
        if (haveThresholds) {
            // The thresholds page lists the same attributes, normally in the same slots.
            for (std::size_t slot = 0; slot < kAttributeEntries; ++slot) {
                // The search starts at the entry's own slot and wraps around: for entry 4, slot 27
                // looks at (4 + 27) % 30 = 1. Without a full thresholds page, or without a match,
                // the threshold stays 0.
                const std::size_t offset = 2 + ((entry + slot) % kAttributeEntries) * kEntrySize;
                if (thresholds[offset] == id) {
                    threshold = thresholds[offset + 1];
                    break;
                }
            }
        }
        // Byte 3 gives the current value, byte 4 the worst, and bytes 5 to 10 the six-byte raw
        // value.
        AddAttribute(reply, id, SmartAttributeName(id), attribute[3], attribute[4], threshold,
                     LittleEndian(attribute.subspan(5, 6)));
    }
    return reply;
}

TSmartReply DecodeNvmeHealth(std::span<const std::uint8_t> log) {
    TSmartReply reply{};
    if (log.size() < kSmartPageSize) return reply;
    const std::uint8_t criticalWarning = log[0];
    const std::int64_t kelvin = log[1] | (log[2] << 8);
    const std::uint8_t spare = log[3];
    const std::uint8_t spareThreshold = log[4];
    const std::uint8_t used = log[5];
    // Data units are thousands of 512-byte sectors: 512,000 bytes each.
    const auto gigabytes = [](std::int64_t units) {
        // One unit is 512,000 bytes, so 2,000,000 units give 2,000,000 × 512 ÷ 1,000,000 = 1,024
        // GB. When units × 512 would overflow, dividing by 1953 gives nearly the same figure.
        return units > std::numeric_limits<std::int64_t>::max() / 512 ? units / 1953 : units * 512 / 1000000;
    };
    // The used percentage can exceed 100; life is held at 0 or above.
    const std::int32_t life = 100 - static_cast<std::int32_t>(used > 100 ? 100 : used);

    // Any warning bit sets current and worst to 0, below the threshold of 10; with no bit set they
    // are 100. Temperature subtracts 273 from kelvin, and gives 0 when the log reports 0.
    AddAttribute(reply, 0x01, "严重警告", criticalWarning ? 0 : 100, criticalWarning ? 0 : 100, 10, criticalWarning);
    AddAttribute(reply, 0x03, "可用备用空间", spare, spare, spareThreshold, spare);
    AddAttribute(reply, 0x05, "介质与数据完整性错误", 100, 100, 0, Counter128(log, 160));
    AddAttribute(reply, 0x06, "已用寿命百分比", life, life, 0, used);
    AddAttribute(reply, 0x09, "通电时间", 100, 100, 0, Counter128(log, 128));
    AddAttribute(reply, 0x0C, "通电次数", 100, 100, 0, Counter128(log, 112));
    AddAttribute(reply, 0xAE, "不安全关机次数", 100, 100, 0, Counter128(log, 144));
    AddAttribute(reply, 0xC2, "温度", 100, 100, 0, kelvin > 0 ? kelvin - 273 : 0);
    AddAttribute(reply, 0xF1, "总计写入 (GB)", 100, 100, 0, gigabytes(Counter128(log, 48)));
    AddAttribute(reply, 0xF2, "总计读取 (GB)", 100, 100, 0, gigabytes(Counter128(log, 32)));
    AddAttribute(reply, 0x10, "主机读命令数", 100, 100, 0, Counter128(log, 64));
    AddAttribute(reply, 0x11, "主机写命令数", 100, 100, 0, Counter128(log, 80));
    AddAttribute(reply, 0x12, "控制器忙碌时间 (分钟)", 100, 100, 0, Counter128(log, 96));
    AddAttribute(reply, 0x13, "错误日志条目数", 100, 100, 0, Counter128(log, 176));
    return reply;
}

std::string SmartAttributeName(std::uint8_t id) {
    const AttributeName* const found = std::ranges::lower_bound(kAttributeNames, id, {}, &AttributeName::id);
    // Ids that are not in the table get the vendor-specific name.
    return std::string(found != std::end(kAttributeNames) && found->id == id ? found->name : kVendorAttributeName);
}

std::optional<std::int64_t> PowerOnHours(const TSmartReply& reply) {
    // The first row with id 9 wins; with no such row the result is nothing.
    for (std::size_t i = 0; i < reply.AttributeCount(); ++i) {
        // Some makers keep minutes in the upper bytes of the raw value: the hours are the low 32 bits.
        if (reply.attributeIds[i] == 9) return reply.raw[i].Get() & 0xFFFFFFFF;
    }
    return std::nullopt;
}

}  // namespace tessel::probe
