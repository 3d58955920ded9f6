#pragma once
// Decoding what a disk answers to the root-only health commands: ATA IDENTIFY DEVICE, the ATA
// SMART data and thresholds pages, and the NVMe SMART / health log. Pure functions from bytes, so
// the disk-health reply is tested without a disk.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "service/HardwareRecords.h"

namespace tessel::probe {

/// Every page here is one 512-byte sector.
inline constexpr std::size_t kSmartPageSize = 512;

struct AtaIdentity {
    std::string model;              // words 27–46
    std::string serial;             // words 10–19
    std::string firmware;           // words 23–26
    std::int32_t rotationRate = 0;  // word 217: 1 = solid state, else RPM; 0 unknown
    bool smartSupported = false;    // word 82 bit 0
};

/// Nothing when the page is short or names no model.
std::optional<AtaIdentity> DecodeAtaIdentify(std::span<const std::uint8_t> page);

/// The disk-health reply from the SMART data page and the thresholds page: up to 30 attributes
/// with their names, current, worst, threshold and raw values. An empty reply (count 0) when the
/// data page is short.
TSmartReply DecodeAtaSmart(std::span<const std::uint8_t> data, std::span<const std::uint8_t> thresholds);

/// The NVMe health log as attributes: numbers where an ATA attribute means the same ("(09) 通电时间",
/// "(C2) 温度", "(05)" media errors so that any such error reads as a warning), the remaining
/// counters after them. Values without a normalised form read current 100, worst 100, threshold
/// 0; available spare and critical warnings carry real thresholds so that a failing drive reads
/// as an error.
TSmartReply DecodeNvmeHealth(std::span<const std::uint8_t> log);

/// The name the disk-health window shows for an ATA attribute; "厂商自定义属性" for unknown ids.
std::string SmartAttributeName(std::uint8_t id);

/// Attribute 9 (power-on hours) of a reply; nothing when it has none.
std::optional<std::int64_t> PowerOnHours(const TSmartReply& reply);

}  // namespace tessel::probe
