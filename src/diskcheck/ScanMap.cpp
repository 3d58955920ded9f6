/*
 * Turns a scan's results into a versioned binary file and back, writes them as CSV, finds blocks
 * whose class rose between two scans of the same range, and keeps one file per disk range in a
 * folder. EncodeScanMap and DecodeScanMap are inverses when a map's class and latency vectors have
 * the same length. DecodeScanMap refuses any file whose counts do not fit its stated range.
 * ScanMapStore names each file from model, serial and range. Previous reads an earlier map and
 * also checks SameScanRange; Save replaces the stored map.
 */
#include "diskcheck/ScanMap.h"

#include <cstdio>
#include <system_error>

#include "base/ByteOrder.h"
#include "diskcheck/DiskCheckRules.h"
#include "platform/AtomicFile.h"

namespace tessel {
namespace {

// Layout, all little-endian:
//   "TSCANMAP" | u32 version (1) | 4 × (u32 length, bytes): model, serial, device, date |
//   u64 start | u64 end | u64 block size | u64 blocks | blocks × u8 class | blocks × u32 latency
constexpr std::string_view kMagic = "TSCANMAP";
constexpr std::uint32_t kVersion = 1;
// Longest text field kept. WriteText cuts longer text to this many bytes, and ReadText rejects
// only lengths above it, so every written text reads back.
constexpr std::uint32_t kLongestText = 1024;
// 16 TiB in 256 KiB blocks; a larger count is a damaged file, not a disk.
constexpr std::uint64_t kMostBlocks = std::uint64_t{64} * 1024 * 1024;
// Size limit passed to the platform file reads in Previous and Save. It is built from the largest
// block count at 5 bytes a block (one class byte and one u32 latency) plus room for the header.
constexpr std::size_t kLargestFile = 5 * kMostBlocks + 4096 + 8 + 4 + 32;

// The cut counts bytes, not characters.
void WriteText(ByteWriter& out, std::string_view text) {
    text = text.substr(0, kLongestText);
    out.U32(static_cast<std::uint32_t>(text.size()));
    out.Text(text);
}

// Reads a u32 length and then that many bytes. A short input or a length over kLongestText gives
// nothing, and DecodeScanMap then rejects the whole file.
std::optional<std::string> ReadText(ByteReader& in) {
    const std::uint32_t length = in.U32();
    if (!in.Ok() || length > kLongestText) return std::nullopt;
    const auto bytes = in.Bytes(length);
    if (!in.Ok()) return std::nullopt;
    return std::string(AsText(bytes));
}

// Ceiling division, so a short last block counts as one. For example, 0 … 600 KiB at 256 KiB gives
// (614400 + 262143) / 262144 = 3.
std::uint64_t BlocksInRange(std::uint64_t start, std::uint64_t end, std::uint64_t blockSize) {
    return (end - start + blockSize - 1) / blockSize;
}

}  // namespace

// Block size is part of the test because the same byte range at another block size numbers its
// blocks differently.
bool SameScanRange(const ScanMap& a, const ScanMap& b) {
    return a.model == b.model && a.serial == b.serial && a.startOffset == b.startOffset && a.endOffset == b.endOffset &&
           a.blockSize == b.blockSize;
}

std::vector<std::uint8_t> EncodeScanMap(const ScanMap& map) {
    ByteWriter out;
    out.Text(kMagic);
    out.U32(kVersion);
    for (const std::string* text : {&map.model, &map.serial, &map.device, &map.date}) WriteText(out, *text);
    out.U64(map.startOffset);
    out.U64(map.endOffset);
    out.U64(map.blockSize);
    // Writes only as many blocks as both vectors hold, so class bytes and latency words always
    // pair up; the extra tail of the longer vector is dropped.
    const std::size_t blocks = std::min(map.classes.size(), map.latencies.size());
    out.U64(blocks);
    out.Bytes(std::span(map.classes.data(), blocks));
    for (std::size_t i = 0; i < blocks; ++i) out.U32(map.latencies[i]);
    return out.Take();
}

std::optional<ScanMap> DecodeScanMap(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    // The in.Ok() test catches input too short for the magic or the version.
    if (AsText(in.Bytes(kMagic.size())) != kMagic || in.U32() != kVersion || !in.Ok()) return std::nullopt;
    ScanMap map;
    for (std::string* text : {&map.model, &map.serial, &map.device, &map.date}) {
        auto value = ReadText(in);
        if (!value) return std::nullopt;
        *text = std::move(*value);
    }
    map.startOffset = in.U64();
    map.endOffset = in.U64();
    map.blockSize = in.U64();
    const std::uint64_t blocks = in.U64();
    // The zero block size is tested before BlocksInRange, which divides by it, and
    // short-circuiting keeps that order. The range 0 … 600 KiB at 256 KiB allows at most 3 blocks.
    if (!in.Ok() || map.blockSize == 0 || map.endOffset < map.startOffset || blocks > kMostBlocks ||
        blocks > BlocksInRange(map.startOffset, map.endOffset, map.blockSize)) {
        return std::nullopt;
    }
    // Checked before reading: 5 bytes a block must remain, exactly.
    if (in.Remaining() != blocks * 5) return std::nullopt;
    // blocks is at most kMostBlocks here, so blocks × 5 cannot overflow. With exactly that many
    // bytes left, the class and latency reads cannot run short.
    const auto classes = in.Bytes(static_cast<std::size_t>(blocks));
    map.classes.assign(classes.begin(), classes.end());
    for (const std::uint8_t value : map.classes) {
        // A single class outside 1 … kResponseClasses rejects the whole file.
        if (value < 1 || value > kResponseClasses) return std::nullopt;
    }
    map.latencies.reserve(static_cast<std::size_t>(blocks));
    for (std::uint64_t i = 0; i < blocks; ++i) map.latencies.push_back(in.U32());
    if (!in.Ok()) return std::nullopt;
    return map;
}

// Example: block 2 of 0 … 600 KiB at 256 KiB has offset 524288 and bytes 90112. A latency of 12345
// µs is written as "12.345" milliseconds.
std::string ScanMapCsv(const ScanMap& map) {
    std::string csv = "block,offset,bytes,class,title,latency_ms\r\n";
    const std::size_t blocks = std::min(map.classes.size(), map.latencies.size());
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::uint64_t offset = map.startOffset + i * map.blockSize;
        // When the offset is at or past the end, bytes is 0 instead of an unsigned wrap.
        const std::uint64_t bytes = std::min(map.blockSize, map.endOffset > offset ? map.endOffset - offset : 0);
        char latency[32];
        (void)std::snprintf(latency, sizeof latency, "%u.%03u", map.latencies[i] / 1000, map.latencies[i] % 1000);
        csv += std::to_string(i) + "," + std::to_string(offset) + "," + std::to_string(bytes) + "," +
               std::to_string(map.classes[i]) + "," + ResponseClass(map.classes[i]).title + "," + latency + "\r\n";
    }
    return csv;
}

// Only classes are compared, so a block that got slower within its class is not listed. Latencies
// are carried along for display.
std::vector<SlowerBlock> SlowerSince(const ScanMap& before, const ScanMap& now) {
    std::vector<SlowerBlock> slower;
    if (!SameScanRange(before, now)) return slower;
    const std::size_t blocks =
        std::min({before.classes.size(), before.latencies.size(), now.classes.size(), now.latencies.size()});
    for (std::size_t i = 0; i < blocks; ++i) {
        if (now.classes[i] > before.classes[i]) {
            slower.push_back({i, before.classes[i], now.classes[i], before.latencies[i], now.latencies[i]});
        }
    }
    return slower;
}

// Example: model "WD Blue/1TB", serial "X1" and range 0 … 1000 give
// "WD_Blue_1TB_X1_0-1000.scanmap". Device, date and block size are not in the name, so each save
// of a range replaces the last one.
std::string ScanMapFileName(const ScanMap& map) {
    std::string name =
        map.model + "_" + map.serial + "_" + std::to_string(map.startOffset) + "-" + std::to_string(map.endOffset);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    // A model of dots only must not name the folder itself or its parent.
    if (!name.empty() && name.front() == '.') name.front() = '_';
    return name + ".scanmap";
}

// Different models or serials can map to the same name once characters are replaced ("a b" and
// "a/b"), and the block size is not in the name. So a decoded file is accepted only if
// SameScanRange holds as well.
std::optional<ScanMap> ScanMapStore::Previous(const ScanMap& map) const {
    const auto bytes = platform::ReadWholeFile(m_folder / ScanMapFileName(map), kLargestFile);
    if (!bytes) return std::nullopt;
    auto previous = DecodeScanMap(AsBytes(*bytes));
    if (!previous || !SameScanRange(*previous, map)) return std::nullopt;
    return previous;
}

// A failure to create the folder is not reported here; the result comes from the write alone. The
// update callback ignores the old content and always returns the new bytes.
bool ScanMapStore::Save(const ScanMap& map) const {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    const auto bytes = EncodeScanMap(map);
    const std::string content(AsText(bytes));
    return platform::UpdateFileLocked(
        m_folder / ScanMapFileName(map),
        [&content](const std::optional<std::string>&) { return std::optional<std::string>(content); }, kLargestFile);
}

}  // namespace tessel
