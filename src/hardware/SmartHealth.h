#pragma once
// What the disk health window shows of a disk's SMART table: the attributes decoded from the
// service's reply, the verdict and colours of each grid row, the capacity text of the disk
// selector, and one overall verdict per disk ("良好", "警告", "损坏") with its reasons in words.
//
// The overall verdict follows the rules below. Each counter rule can be acknowledged: the raw
// values the user has seen are remembered (SmartAcknowledgements) and the rule warns again only
// when a value grows past them.
//
// ATA disks (the service sends the disk's own attribute table):
// - A current value at or below a non-zero threshold (not id 190) → 损坏. An attribute whose
//   normalised value has reached its threshold fails now (smartctl prints FAILING_NOW); 190 is
//   left out as in the grid, its threshold is often a temperature limit.
// - A worst value at or below a non-zero threshold (not 190) → 警告: it failed at some time and
//   recovered (smartctl's "In_the_past").
// - 05 reallocated sectors, raw > 0 → 警告: CrystalDiskInfo's "Caution" rule; Backblaze's drive
//   statistics name 5 among the attributes whose non-zero raw value goes with failing drives.
// - C5 (197) current pending sectors and C6 (198) offline uncorrectable sectors, raw > 0 → 警告:
//   CrystalDiskInfo's "Caution"; Backblaze's list.
// - BB (187) reported uncorrectable errors, raw > 0 → 警告: Backblaze's list.
// - C4 (196) reallocation events, raw > 0 → 警告: the event count behind 05; smartmontools' drive
//   database marks it as a reallocation indicator.
// - Any counter above that grew since it was acknowledged → 警告 (our own rule).
//
// NVMe disks. The service maps the NVMe SMART / health log page (02h) onto attribute rows with ids
// of its own: 01 critical warning (raw = the warning byte), 03 available spare (current = spare %,
// threshold = the disk's spare threshold), 05 media and data integrity errors (raw), 06 percentage
// used (raw). Those ids mean other things on ATA disks, so the disk's interface from the disk
// record decides how a table is read. The rules follow the NVMe standard's health log:
// - Critical warning bit 0 (spare below threshold), bit 2 (reliability degraded) or bit 3
//   (read-only) → 损坏 (byte 0 of the log).
// - Critical warning bit 1 (temperature) or bit 4 (volatile backup failed) → 警告: the same byte;
//   these do not say the media is failing.
// - Available spare below its threshold → 损坏 (bytes 3 and 4; this also sets bit 0).
// - Percentage used at 100 or more → 警告 (byte 5): the maker's rated endurance is used up, which
//   by itself does not mean the disk fails.
// - Media and data integrity errors, raw > 0 → 警告, acknowledgeable (bytes 160–175; smartctl
//   shows them as the disk's error count).
//
// A disk with no table at all (the service could not read it, or it did not answer) has no
// verdict: the window says so rather than calling it good.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "service/HardwareRecords.h"

namespace tessel {

struct SmartAttribute {
    std::uint32_t id = 0;
    std::string name;  // UTF-8
    std::int32_t current = 0;
    std::int32_t worst = 0;
    std::int32_t threshold = 0;
    std::int64_t raw = 0;
};

/// The attributes of a reply, as many as its count says, within 0-32.
std::vector<SmartAttribute> SmartAttributesOf(const TSmartReply& reply);
/// The attributes of a reply's bytes; nothing when the bytes are shorter than the reply.
std::optional<std::vector<SmartAttribute>> DecodeSmartReply(std::span<const std::uint8_t> bytes);

enum class SmartVerdict { Normal, Warning, Error };

/// The grid's verdict of one attribute.
SmartVerdict AttributeVerdict(const SmartAttribute& attribute);
/// "正常", "警告", "错误".
const char* SmartVerdictText(SmartVerdict verdict);

/// The grid's columns.
inline constexpr int kSmartColumnName = 0;
inline constexpr int kSmartColumnVerdict = 5;
inline constexpr int kSmartColumnCount = 6;

/// The text of a grid cell: "(%.2x)%s", then current, worst, threshold, raw and the verdict.
std::string SmartCellText(const SmartAttribute& attribute, int column);
/// The cell's text colour as a Windows colour (0x00BBGGRR).
std::uint32_t SmartCellColour(const SmartAttribute& attribute, int column);

enum class DiskKind { Ata, Nvme };
/// NVMe when the disk record's interface text says so.
DiskKind DiskKindOf(std::string_view interfaceText);

enum class DiskHealthLevel { Good, Warning, Bad };
/// "良好", "警告", "损坏".
const char* DiskHealthText(DiskHealthLevel level);

/// Raw values of the counter attributes, by id, as the user last acknowledged them.
using AcknowledgedValues = std::map<std::uint32_t, std::int64_t>;

struct DiskHealth {
    DiskHealthLevel level = DiskHealthLevel::Good;
    /// One sentence per finding, the worst first; empty when the disk is good.
    std::vector<std::string> reasons;
    /// The raw values of the counters that warn now: acknowledging stores them.
    AcknowledgedValues acknowledgeable;

    /// The reasons joined with "；".
    std::string ReasonText() const;
};

/// A disk the window can show: one line of the disk selector.
struct SmartDisk {
    std::string model;
    std::int32_t driveNumber = 0;
    std::string capacityText;
    DiskKind kind = DiskKind::Ata;

    /// "%s  (%s)": the model, two blanks, the capacity in brackets. Acknowledgements are kept
    /// under it too.
    std::string SelectorLine() const { return model + "  (" + capacityText + ")"; }
};

/// The disks of entry i = 0-7 whose disk record has a model and whose physical table entry is
/// filled (type 24), in that order. `capacityOf` gives a drive's size in bytes (0: unknown); when
/// it is empty or knows nothing, the disk record's own capacity text stands.
std::vector<SmartDisk> SmartDisksOf(const THarddiskTable& disks, const PhysicalDiskTable& physical,
                                    const std::function<std::uint64_t(std::int32_t driveNumber)>& capacityOf = {});

/// The overall verdict of a disk's table by the rules above; counters at or below their
/// acknowledged value do not warn.
DiskHealth AssessDiskHealth(const std::vector<SmartAttribute>& attributes, DiskKind kind,
                            const AcknowledgedValues& acknowledged = {});

}  // namespace tessel
