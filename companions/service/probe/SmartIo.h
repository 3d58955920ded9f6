#pragma once
// The probe's only operating-system calls: the disk commands that need root (or CAP_SYS_RAWIO /
// CAP_SYS_ADMIN) and the birth time of a file. Each returns the raw bytes for the decoders of
// SmartData.h, or nothing when the device cannot be opened or the command fails; nothing here
// ever reports an error any other way.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel::probe {

/// ATA IDENTIFY DEVICE through SG_IO (ATA PASS-THROUGH 16): one 512-byte page.
std::optional<std::vector<std::uint8_t>> ReadAtaIdentify(const std::string& devicePath);

/// ATA SMART READ DATA and READ THRESHOLDS through SG_IO: the data page and the thresholds page
/// (the latter empty when only it failed).
std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> ReadAtaSmartPages(
    const std::string& devicePath);

/// The NVMe SMART / health information log (log page 2) through an admin command.
std::optional<std::vector<std::uint8_t>> ReadNvmeHealthLog(const std::string& devicePath);

/// A file's birth time in seconds since 1970 (statx); nothing when the file system keeps none (or
/// keeps a zero one).
std::optional<std::int64_t> ReadBirthTime(const std::string& path);

}  // namespace tessel::probe
