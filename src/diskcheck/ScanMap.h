#pragma once
// The scan map: what one scan of a disk found, kept after the scan. It names the disk (model and
// serial) and the byte range, the date, and for every block its class and read time, so it can be
// exported (CSV here, a picture of the grid on the page) and a later scan of the same disk can
// show which blocks got slower since.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskcheck/DiskList.h"

namespace tessel {

struct ScanMap {
    std::string model;
    std::string serial;
    std::string device;  // "sda2", for the reader of an exported file
    std::string date;    // "yyyy-MM-dd HH:mm:ss"
    std::uint64_t startOffset = 0;
    std::uint64_t endOffset = 0;
    std::uint64_t blockSize = 0;
    std::vector<std::uint8_t> classes;     // 1 … 7 per block
    std::vector<std::uint32_t> latencies;  // microseconds per block
};

/// Whether two maps are scans of the same range of the same disk with the same block size.
bool SameScanRange(const ScanMap& a, const ScanMap& b);

/// The file bytes: "TSCANMAP", version 1, then little-endian fields (see ScanMap.cpp).
std::vector<std::uint8_t> EncodeScanMap(const ScanMap& map);
/// Reads a saved map; nothing for anything malformed (wrong magic or version, a length past the
/// end, a class outside 1 … 7, more blocks than the range holds, trailing bytes).
std::optional<ScanMap> DecodeScanMap(std::span<const std::uint8_t> bytes);

/// "block,offset,bytes,class,title,latency_ms" and one line per block (UTF-8, "\r\n").
std::string ScanMapCsv(const ScanMap& map);

/// A block that answers worse now than in an earlier scan.
struct SlowerBlock {
    std::uint64_t block = 0;
    std::uint8_t classBefore = 0;
    std::uint8_t classNow = 0;
    std::uint32_t latencyBefore = 0;  // microseconds
    std::uint32_t latencyNow = 0;
};
/// Blocks whose class is higher in `now` than in `before` (a failed read is the highest); empty
/// when the maps are not of the same range. Blocks only one of them read are left out.
std::vector<SlowerBlock> SlowerSince(const ScanMap& before, const ScanMap& now);

/// The file a disk's latest map of a range is kept in, inside the map folder: model, serial and
/// range, with every character that is not a letter, digit, '.', '-' or '_' replaced.
std::string ScanMapFileName(const ScanMap& map);

/// Keeps the latest map of each disk range in a folder (created when a map is saved).
class ScanMapStore {
public:
    explicit ScanMapStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    /// The map saved earlier for the same range of the same disk as `map`; nothing if none.
    std::optional<ScanMap> Previous(const ScanMap& map) const;
    /// Replaces the saved map of its range; false when it could not be written.
    bool Save(const ScanMap& map) const;

private:
    std::filesystem::path m_folder;
};

}  // namespace tessel
