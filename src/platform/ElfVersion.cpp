/*
 * Finds a named section in an ELF image that is reached only through a read-at callback, and
 * returns the section's text up to its first zero byte. The identity bytes choose a Layout and a
 * byte order. A Fields reader pulls header and section-header values out of buffers already in
 * memory. ReadBlock fetches the section table, the name table and finally the section content,
 * each after bounds and size checks. Any read or check that fails gives an empty string, and the
 * span overload supplies a callback over an in-memory image.
 */
#include "platform/ElfVersion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace tessel::platform {
namespace {

constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLittle = 1;
constexpr std::uint8_t kDataBig = 2;
constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX: the real index is in section 0
constexpr std::uint16_t kLoReserve = 0xFF00;      // SHN_LORESERVE
// The section header table and the name table are read whole; real files keep them far smaller.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{16} * 1024 * 1024;

// Field reader for one byte order over a header read into memory.
class Fields {
public:
    Fields(std::span<const std::uint8_t> bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    // A field that does not fit the buffer gives nothing, and the subtraction order avoids
    // overflowing offset + size. Bytes are shifted in from the most significant end: little-endian
    // bytes 34 12 with size 2 are taken at index 1, then 0, giving 0x1234.
    std::optional<std::uint64_t> Read(std::size_t offset, std::size_t size) const {
        if (offset > m_bytes.size() || m_bytes.size() - offset < size) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t index = m_bigEndian ? i : size - 1 - i;
            value = (value << 8) | m_bytes[offset + index];
        }
        return value;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bigEndian;
};

// Offsets of the fields that are used, for one ELF class.
struct Layout {
    std::size_t headerSize;
    std::size_t addressSize;
    std::size_t sectionHeaderOffset;  // e_shoff
    std::size_t sectionEntrySize;     // e_shentsize
    std::size_t sectionCount;         // e_shnum
    std::size_t nameTableIndex;       // e_shstrndx
    std::size_t entrySize;            // sizeof(Elf_Shdr)
    std::size_t nameField, typeField, linkField, offsetField, sizeField;
};

// Header and section-header offsets of the ELF specification for the 64-bit and 32-bit classes, in
// the order of Layout's fields.
constexpr Layout kLayout64{64, 8, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x00, 0x04, 0x28, 0x18, 0x20};
constexpr Layout kLayout32{52, 4, 0x20, 0x2E, 0x30, 0x32, 40, 0x00, 0x04, 0x18, 0x10, 0x14};

struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint32_t link = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads a block that must lie inside the file; checked before anything is allocated for it.
std::optional<std::vector<std::uint8_t>> ReadBlock(const ElfReadAt& readAt, std::uint64_t fileSize,
                                                   std::uint64_t offset, std::uint64_t size) {
    // The size is capped first so that a huge size taken from the file cannot cause a huge
    // allocation, and fileSize - offset < size avoids overflowing offset + size.
    if (size > kMaxTableBytes || offset > fileSize || fileSize - offset < size) return std::nullopt;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (!readAt(offset, block)) return std::nullopt;
    return block;
}

}  // namespace

std::string ReadElfSectionText(const ElfReadAt& readAt, std::uint64_t fileSize, std::string_view sectionName) {
    std::array<std::uint8_t, 64> identity{};
    const std::span<std::uint8_t> headerBytes(identity);
    // Only the 16 identity bytes are read first, because the header's size depends on the class
    // they give.
    if (!readAt(0, headerBytes.first(16))) return {};
    if (identity[0] != 0x7F || identity[1] != 'E' || identity[2] != 'L' || identity[3] != 'F') return {};
    const std::uint8_t elfClass = identity[4];
    const std::uint8_t data = identity[5];
    if ((elfClass != kClass32 && elfClass != kClass64) || (data != kDataLittle && data != kDataBig)) return {};
    const Layout& layout = elfClass == kClass64 ? kLayout64 : kLayout32;
    // headerBytes still views identity, so this read fills the whole header into the same 64-byte
    // array, which fits the larger class.
    if (!readAt(0, headerBytes.first(layout.headerSize))) return {};
    const Fields header(headerBytes.first(layout.headerSize), data == kDataBig);

    const auto tableOffset = header.Read(layout.sectionHeaderOffset, layout.addressSize);
    const auto entrySize = header.Read(layout.sectionEntrySize, 2);
    auto count = header.Read(layout.sectionCount, 2);
    auto nameIndex = header.Read(layout.nameTableIndex, 2);
    if (!tableOffset || !entrySize || !count || !nameIndex) return {};
    // A zero table offset means there is no section table. Entries smaller than Elf_Shdr could not
    // hold the fields read. Larger entries are stepped over by entrySize, and only their first
    // layout.entrySize bytes are parsed.
    if (*tableOffset == 0 || *entrySize < layout.entrySize) return {};

    auto readSection = [&](std::span<const std::uint8_t> table, std::uint64_t index) -> std::optional<Section> {
        // An index past the table read gives nothing, so a bad count or name table index cannot
        // reach outside the buffer.
        if (index >= table.size() / *entrySize) return std::nullopt;
        const Fields fields(table.subspan(static_cast<std::size_t>(index * *entrySize), layout.entrySize),
                            data == kDataBig);
        const auto name = fields.Read(layout.nameField, 4);
        const auto type = fields.Read(layout.typeField, 4);
        const auto link = fields.Read(layout.linkField, 4);
        const auto offset = fields.Read(layout.offsetField, layout.addressSize);
        const auto size = fields.Read(layout.sizeField, layout.addressSize);
        if (!name || !type || !link || !offset || !size) return std::nullopt;
        return Section{static_cast<std::uint32_t>(*name), static_cast<std::uint32_t>(*type),
                       static_cast<std::uint32_t>(*link), *offset, *size};
    };

    // Files with 0xFF00 sections or more keep the count and the name table index in section 0.
    if (*count == 0 || *nameIndex == kExtendedIndex) {
        // Only section 0 is needed here, so a single entry is read before the real count is known.
        const auto first = ReadBlock(readAt, fileSize, *tableOffset, *entrySize);
        if (!first) return {};
        const auto zero = readSection(*first, 0);
        if (!zero) return {};
        if (*count == 0) count = zero->size;
        if (*nameIndex == kExtendedIndex) nameIndex = zero->link;
    } else if (*nameIndex >= kLoReserve) {
        return {};
    }
    // The cap keeps count * entrySize within kMaxTableBytes, so the multiplication below cannot
    // overflow. A count that is still zero after section 0 means an empty table.
    if (*count == 0 || *count > kMaxTableBytes / *entrySize) return {};
    const auto table = ReadBlock(readAt, fileSize, *tableOffset, *count * *entrySize);
    if (!table) return {};

    const auto names = readSection(*table, *nameIndex);
    // A NOBITS name table has no bytes in the file.
    if (!names || names->type == kSectionNoBits) return {};
    const auto nameTable = ReadBlock(readAt, fileSize, names->offset, names->size);
    if (!nameTable) return {};

    // Section 0 is the null section and is skipped.
    for (std::uint64_t index = 1; index < *count; ++index) {
        const auto section = readSection(*table, index);
        if (!section) return {};
        // The name must be there whole, with its terminating zero inside the table.
        if (section->name >= nameTable->size() || nameTable->size() - section->name <= sectionName.size()) continue;
        const auto* name = nameTable->data() + section->name;
        if (std::memcmp(name, sectionName.data(), sectionName.size()) != 0 || name[sectionName.size()] != 0) continue;
        // The first section with the name decides. If it has no file bytes or exceeds
        // kMaxSectionText, the result is empty rather than a search for another.
        if (section->type == kSectionNoBits || section->size > kMaxSectionText) return {};
        const auto content = ReadBlock(readAt, fileSize, section->offset, section->size);
        if (!content) return {};
        // A section without a zero byte is returned whole.
        const auto end = std::find(content->begin(), content->end(), std::uint8_t{0});
        return std::string(content->begin(), end);
    }
    return {};
}

std::string ReadElfSectionText(std::span<const std::uint8_t> image, std::string_view sectionName) {
    return ReadElfSectionText(
        [image](std::uint64_t offset, std::span<std::uint8_t> out) {
            if (offset > image.size() || image.size() - offset < out.size()) return false;
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
        },
        image.size(), sectionName);
}

}  // namespace tessel::platform
