#include "probe/SmartData.h"

#include <limits>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::size_t kAttributeEntries = 30;
constexpr std::size_t kEntrySize = 12;

// ATA strings keep two characters per word with the bytes swapped.
std::string AtaString(std::span<const std::uint8_t> page, std::size_t firstWord, std::size_t words) {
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
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

// A 16-byte NVMe counter; a value beyond 63 bits (never met in practice) is held at the maximum.
std::int64_t Counter128(std::span<const std::uint8_t> log, std::size_t offset) {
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
    if (identity.model.empty()) return std::nullopt;
    const auto word = [&page](std::size_t index) {
        return static_cast<std::uint16_t>(page[index * 2] | (page[index * 2 + 1] << 8));
    };
    const std::uint16_t rotation = word(217);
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
        if (id == 0) continue;
        std::int32_t threshold = 0;
        if (haveThresholds) {
            // The thresholds page lists the same attributes, normally in the same slots.
            for (std::size_t slot = 0; slot < kAttributeEntries; ++slot) {
                const std::size_t offset = 2 + ((entry + slot) % kAttributeEntries) * kEntrySize;
                if (thresholds[offset] == id) {
                    threshold = thresholds[offset + 1];
                    break;
                }
            }
        }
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
        return units > std::numeric_limits<std::int64_t>::max() / 512 ? units / 1953 : units * 512 / 1000000;
    };
    const std::int32_t life = 100 - static_cast<std::int32_t>(used > 100 ? 100 : used);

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
    switch (id) {
        case 0x01:
            return "底层数据读取错误率";
        case 0x02:
            return "读写通量性能";
        case 0x03:
            return "主轴起旋时间";
        case 0x04:
            return "启停计数";
        case 0x05:
            return "重映射扇区计数";
        case 0x07:
            return "寻道错误率";
        case 0x08:
            return "寻道性能";
        case 0x09:
            return "通电时间";
        case 0x0A:
            return "主轴起旋重试次数";
        case 0x0B:
            return "磁头校准重试计数";
        case 0x0C:
            return "通电周期计数";
        case 0x0D:
            return "软件读取错误率";
        case 0xAA:
            return "可用预留空间";
        case 0xAB:
            return "编程失败计数";
        case 0xAC:
            return "擦除失败计数";
        case 0xAD:
            return "平均擦写次数";
        case 0xAE:
            return "意外断电计数";
        case 0xB1:
            return "磨损平衡计数";
        case 0xB3:
            return "已用预留块总数";
        case 0xB4:
            return "未用预留块总数";
        case 0xB5:
            return "编程失败总数";
        case 0xB6:
            return "擦除失败总数";
        case 0xB7:
            return "SATA降速次数";
        case 0xB8:
            return "端到端错误";
        case 0xBB:
            return "无法校正的错误";
        case 0xBC:
            return "命令超时";
        case 0xBD:
            return "高飞写入";
        case 0xBE:
            return "气流温度";
        case 0xBF:
            return "震动导致的错误率";
        case 0xC0:
            return "断电磁头缩回计数";
        case 0xC1:
            return "磁头加载/卸载计数";
        case 0xC2:
            return "温度";
        case 0xC3:
            return "硬件ECC恢复";
        case 0xC4:
            return "重映射事件计数";
        case 0xC5:
            return "当前待映射扇区计数";
        case 0xC6:
            return "脱机无法校正的扇区计数";
        case 0xC7:
            return "UltraDMA CRC错误计数";
        case 0xC8:
            return "写入错误率";
        case 0xDC:
            return "盘片偏移";
        case 0xDF:
            return "加载/卸载重试计数";
        case 0xE1:
            return "加载/卸载周期计数";
        case 0xE8:
            return "可用预留空间";
        case 0xE9:
            return "介质磨损指标";
        case 0xF0:
            return "磁头飞行时间";
        case 0xF1:
            return "总计写入";
        case 0xF2:
            return "总计读取";
        case 0xFE:
            return "自由坠落保护";
        default:
            return "厂商自定义属性";
    }
}

std::optional<std::int64_t> PowerOnHours(const TSmartReply& reply) {
    for (std::size_t i = 0; i < reply.AttributeCount(); ++i) {
        // Some makers keep minutes in the upper bytes of the raw value: the hours are the low 32 bits.
        if (reply.attributeIds[i] == 9) return reply.raw[i].Get() & 0xFFFFFFFF;
    }
    return std::nullopt;
}

}  // namespace tessel::probe
