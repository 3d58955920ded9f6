/*
 * Reads the firmware's identity from two sources and turns both into the maker, model, board,
 * firmware and memory texts the pages show. The text attributes of the dmi id folder fill
 * DmiFacts, and the raw SMBIOS table fills SmbiosFacts. WalkStructures cuts the table into
 * structures whose spans and strings point into the table's bytes, so the table must outlive them;
 * DecodeSmbios uses them only within one call. Every text from either source passes through
 * CleanDmiText, so placeholder values come out empty and the formatting functions treat them as
 * missing.
 */
#include "probe/Dmi.h"

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kDmiFolder = "/sys/class/dmi/id";

std::string DmiAttribute(const SysRoot& root, std::string_view name) {
    return CleanDmiText(ReadAttribute(root, JoinPath(kDmiFolder, name)));
}

// One SMBIOS structure: its formatted bytes and its strings.
struct Structure {
    std::uint8_t type = 0;
    std::span<const std::uint8_t> formatted;
    std::vector<std::string_view> strings;

    // Reads at an offset into the formatted bytes, little-endian. A field lying past the
    // structure's length reads as 0, so shorter structures give unknown values instead of reading
    // beyond their bytes; bytes 0x34 0x12 give the word 0x1234.
    std::uint8_t Byte(std::size_t offset) const { return offset < formatted.size() ? formatted[offset] : 0; }
    std::uint16_t Word(std::size_t offset) const {
        return offset + 1 < formatted.size()
                   ? static_cast<std::uint16_t>(formatted[offset] | (formatted[offset + 1] << 8))
                   : 0;
    }
    std::uint32_t Dword(std::size_t offset) const {
        return offset + 3 < formatted.size()
                   ? static_cast<std::uint32_t>(Word(offset)) | (static_cast<std::uint32_t>(Word(offset + 2)) << 16)
                   : 0;
    }
    // Whether a field of this width fits inside the formatted bytes. A width of 0 is true for any
    // offset up to the length.
    bool Has(std::size_t offset, std::size_t width) const { return offset + width <= formatted.size(); }
    // A string field: the string its index names, cleaned; "" for index 0 or a bad index.
    std::string String(std::size_t offset) const {
        const std::uint8_t index = Byte(offset);
        if (index == 0 || index > strings.size() || !Has(offset, 1)) return {};
        // String indices are 1-based, so index 1 names strings[0].
        return CleanDmiText(strings[index - 1]);
    }
};

// Each structure starts with a type byte and a length byte covering its formatted part; that
// length must be at least 4 and must fit in the table. Walking stops, keeping what was found so
// far, at a bad length, at a string set not ended before the table's end, or after type 127.
std::vector<Structure> WalkStructures(std::span<const std::uint8_t> table) {
    std::vector<Structure> structures;
    std::size_t offset = 0;
    while (offset + 4 <= table.size()) {
        const std::uint8_t type = table[offset];
        const std::uint8_t length = table[offset + 1];
        if (length < 4 || offset + length > table.size()) break;
        Structure structure;
        structure.type = type;
        structure.formatted = table.subspan(offset, length);
        // The string set follows, each string ended by a zero byte, the set by a second one.
        std::size_t cursor = offset + length;
        bool ended = false;
        // Two zero bytes right after the formatted part mean a structure without strings.
        if (cursor + 1 < table.size() && table[cursor] == 0 && table[cursor + 1] == 0) {
            cursor += 2;
            ended = true;
        } else {
            while (cursor < table.size()) {
                const std::size_t start = cursor;
                while (cursor < table.size() && table[cursor] != 0) ++cursor;
                // A string running into the table's end leaves ended false, so this structure is
                // dropped.
                if (cursor >= table.size()) break;
                structure.strings.emplace_back(reinterpret_cast<const char*>(table.data() + start), cursor - start);
                ++cursor;
                // A zero right after a string's terminator ends the set.
                if (cursor < table.size() && table[cursor] == 0) {
                    ++cursor;
                    ended = true;
                    break;
                }
            }
        }
        if (!ended) break;
        structures.push_back(std::move(structure));
        if (type == 127) break;  // end of table
        // The next structure starts right after the set's closing zero.
        offset = cursor;
    }
    return structures;
}

// Any code outside this switch gives "", and MemoryModuleText then leaves the type out.
std::string MemoryTypeName(std::uint8_t code) {
    switch (code) {
        case 0x0F:
            return "SDRAM";
        case 0x12:
            return "DDR";
        case 0x13:
        case 0x14:
            return "DDR2";
        case 0x18:
            return "DDR3";
        case 0x1A:
            return "DDR4";
        case 0x1B:
            return "LPDDR";
        case 0x1C:
            return "LPDDR2";
        case 0x1D:
            return "LPDDR3";
        case 0x1E:
            return "LPDDR4";
        case 0x22:
            return "DDR5";
        case 0x23:
            return "LPDDR5";
        default:
            return {};
    }
}

// Fields past the structure's length keep their defaults, through the Has checks and the readers
// that return 0.
MemoryDevice DecodeMemoryDevice(const Structure& s) {
    MemoryDevice module;
    const std::uint16_t size = s.Word(0x0C);
    // 0x7FFF defers to a wider size in megabytes, with its top bit masked off. Bit 15 set means
    // kilobytes, divided by 1024 with truncation, so 0x8200 (512 KB) gives 0, which DecodeSmbios
    // drops. 0xFFFF leaves the size at its default. Anything else is megabytes: 0x4000 gives
    // 16384.
    if (size == 0x7FFF && s.Has(0x1C, 4)) {
        module.sizeMegabytes = s.Dword(0x1C) & 0x7FFFFFFF;
    } else if (size != 0xFFFF && (size & 0x8000) != 0) {
        module.sizeMegabytes = (size & 0x7FFF) / 1024;  // given in KB
    } else if (size != 0xFFFF) {
        module.sizeMegabytes = size;
    }
    module.locator = s.String(0x10);
    // An empty first locator falls back to the second string.
    if (module.locator.empty()) module.locator = s.String(0x11);
    module.type = MemoryTypeName(s.Byte(0x12));
    const std::uint16_t dataWidth = s.Word(0x0A);
    if (dataWidth != 0xFFFF) module.dataWidth = dataWidth;
    if (s.Has(0x15, 2)) {
        // 0xFFFF defers to a wider value and 0 to another word. A result still equal to 0xFFFF is
        // not stored, and bit 31 is masked off before storing.
        std::uint32_t speed = s.Word(0x15);
        if (speed == 0xFFFF && s.Has(0x54, 4)) speed = s.Dword(0x54);
        if (speed == 0 && s.Has(0x20, 2)) speed = s.Word(0x20);
        if (speed != 0xFFFF) module.speed = static_cast<std::int32_t>(speed & 0x7FFFFFFF);
    }
    if (s.Has(0x17, 1)) module.manufacturer = MemoryManufacturer(s.String(0x17));
    if (s.Has(0x18, 1)) module.serialNumber = s.String(0x18);
    // Modules without a serial number give zeros (or all bits set).
    if (module.serialNumber.find_first_not_of("0Ff") == std::string::npos) module.serialNumber.clear();
    if (s.Has(0x1A, 1)) module.partNumber = s.String(0x1A);
    // The word at 0x26 wins when it is present and nonzero. Otherwise the word at 0x22 is taken
    // even when it is zero, and MemoryRecord then leaves the voltage out.
    if (s.Has(0x26, 2) && s.Word(0x26) != 0) {
        module.millivolts = s.Word(0x26);
    } else if (s.Has(0x22, 2)) {
        module.millivolts = s.Word(0x22);
    }
    return module;
}

}  // namespace

// Collapses blanks, then empties the text when it equals one of these placeholders exactly,
// ignoring case. A placeholder inside a longer text, such as "Default string 2", is kept.
std::string CleanDmiText(std::string_view text) {
    std::string clean = CollapseSpaces(text);
    static constexpr std::string_view kPlaceholders[] = {
        "to be filled by o.e.m.",
        "to be filled by o.e.m",
        "to be filled by oem",
        "default string",
        "defaultstring",
        "$(default_string)",
        "none provided",
        "not applicable",
        "not specified",
        "not available",
        "none",
        "o.e.m.",
        "oem",
        "system manufacturer",
        "system product name",
        "system name",
        "system version",
        "all series",
        "system serial number",
        "base board serial number",
        "type2 - board serial number",
        "x.x",
        "0123456789",
        "123456789",
        "0",
        "n/a",
        "unknown",
        "invalid",
        "empty",
        "chassis manufacturer",
        "no asset tag",
    };
    const std::string lower = ToLower(clean);
    for (const auto placeholder : kPlaceholders) {
        if (lower == placeholder) return {};
    }
    return clean;
}

// A missing file and a placeholder both give "" through CleanDmiText. An unreadable chassis type
// gives 0.
DmiFacts ReadDmi(const SysRoot& root) {
    DmiFacts dmi;
    dmi.systemVendor = DmiAttribute(root, "sys_vendor");
    dmi.productName = DmiAttribute(root, "product_name");
    dmi.productVersion = DmiAttribute(root, "product_version");
    dmi.boardVendor = DmiAttribute(root, "board_vendor");
    dmi.boardName = DmiAttribute(root, "board_name");
    dmi.boardSerial = DmiAttribute(root, "board_serial");
    dmi.biosVendor = DmiAttribute(root, "bios_vendor");
    dmi.biosVersion = DmiAttribute(root, "bios_version");
    dmi.biosDate = DmiAttribute(root, "bios_date");
    dmi.chassisType = static_cast<int>(ReadNumber(root, JoinPath(kDmiFolder, "chassis_type")).value_or(0));
    return dmi;
}

// True only for these six codes, so 0, which ReadDmi gives for an unreadable type, counts as not
// portable.
bool IsPortableChassis(int chassisType) {
    switch (chassisType) {
        case 8:
        case 9:
        case 10:
        case 14:
        case 31:
        case 32:
            return true;
        default:
            return false;
    }
}

// The system vendor, else the board vendor; "" when both are empty after cleaning.
std::string ComputerMaker(const DmiFacts& dmi) {
    return dmi.systemVendor.empty() ? dmi.boardVendor : dmi.systemVendor;
}

// For example, maker "Acme" and product "X5" give "Acme X5". A product "ACME X5" already starts
// with the maker, ignoring case, and stays as it is. The portable suffix always comes last.
std::string ComputerModel(const DmiFacts& dmi, bool portable) {
    std::string product = dmi.productName;
    // Lenovo puts a type code ("20HRCTO1WW") in the product name and the model people know in
    // the version.
    if (EqualsNoCase(dmi.systemVendor, "LENOVO") && !dmi.productVersion.empty()) product = dmi.productVersion;
    // A machine built from parts names no product of its own (its firmware keeps the board
    // maker's placeholders): the board stands for it, and a placeholder never stands as the model.
    if (product.empty()) product = dmi.boardName;
    // Without a product and a board name the result is "", even for a portable machine.
    if (product.empty()) return {};
    std::string model = product;
    const std::string maker = ComputerMaker(dmi);
    if (!maker.empty() && !StartsWith(ToLower(product), ToLower(maker))) model = maker + " " + product;
    if (portable) model += " 笔记本电脑";
    return model;
}

// Puts the board vendor in front unless the name already starts with it, ignoring case. Without a
// board name the result is "".
std::string BoardText(const DmiFacts& dmi) {
    if (dmi.boardName.empty()) return {};
    if (dmi.boardVendor.empty() || StartsWith(ToLower(dmi.boardName), ToLower(dmi.boardVendor))) return dmi.boardName;
    return dmi.boardVendor + " " + dmi.boardName;
}

// Expects month/day/year. Any other shape, a month outside 1 to 12, a day outside 1 to 31 or a
// year outside 1980 to 2200 gives "". A two-digit year below 70 gains 2000 and any other gains
// 1900, so 69 becomes 2069 and 70 becomes 1970.
std::string BiosDateText(std::string_view firmwareDate) {
    const auto parts = Split(TrimView(firmwareDate), '/');
    if (parts.size() != 3) return {};
    const auto month = ParseInteger(parts[0]);
    const auto day = ParseInteger(parts[1]);
    auto year = ParseInteger(parts[2]);
    if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return {};
    if (parts[2].size() == 2) *year += *year < 70 ? 2000 : 1900;
    if (*year < 1980 || *year > 2200) return {};
    return DateText(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
}

// Vendor and version are joined by one blank, and either stands alone when the other is empty. The
// date is added only when BiosDateText accepts it.
std::string BiosText(const DmiFacts& dmi) {
    std::string text = dmi.biosVendor;
    if (!dmi.biosVersion.empty()) text += text.empty() ? dmi.biosVersion : " " + dmi.biosVersion;
    const std::string date = BiosDateText(dmi.biosDate);
    if (!date.empty()) text += "  /  制造日期: " + date;
    return text;
}

// Visits structures in table order and keeps, for each type, what the pages need. Names from type
// 10 are collected aside.
SmbiosFacts DecodeSmbios(std::span<const std::uint8_t> table) {
    SmbiosFacts facts;
    std::vector<std::string> type10Names;
    for (const auto& s : WalkStructures(table)) {
        switch (s.type) {
            case 0: {
                const std::uint8_t romSize = s.Byte(0x09);
                // When the size byte is 0xFF, the word at 0x18 decides: its low 14 bits are the
                // amount, and a top-two-bit value of 1 multiplies the amount by 1024 × 1024, any
                // other value by 1024. Otherwise the byte gives (byte + 1) × 64, so 0x0F gives
                // 1024.
                if (romSize == 0xFF && s.Has(0x18, 2)) {
                    const std::uint16_t extended = s.Word(0x18);
                    const std::uint32_t amount = extended & 0x3FFF;
                    facts.biosRomKilobytes = (extended >> 14) == 1 ? amount * 1024 * 1024 : amount * 1024;
                } else if (s.Has(0x09, 1)) {
                    facts.biosRomKilobytes = (romSize + 1u) * 64;
                }
                break;
            }
            // A structure too short for the status byte counts as populated. A populated socket
            // whose name is empty after cleaning leaves the search open for the next socket.
            case 4: {
                // The first populated socket (status bit 6).
                if (!facts.socket.empty() || (s.Has(0x18, 1) && (s.Byte(0x18) & 0x40) == 0)) break;
                facts.socket = s.String(0x04);
                if (s.Has(0x12, 2)) facts.externalClock = s.Word(0x12);
                break;
            }
            case 17: {
                if (!s.Has(0x15, 0)) break;
                MemoryDevice module = DecodeMemoryDevice(s);
                // Empty slots decode to size 0 and are left out, as are modules under 1 MB.
                if (module.sizeMegabytes > 0) facts.memoryDevices.push_back(std::move(module));
                break;
            }
            case 41: {
                std::string name = s.String(0x04);
                if (!name.empty()) facts.onboardDevices.push_back(std::move(name));
                break;
            }
            case 10: {
                // The entries come in byte pairs from offset 4, and the second byte of each pair
                // is a string index.
                for (std::size_t offset = 4; offset + 2 <= s.formatted.size(); offset += 2) {
                    std::string name = s.String(offset + 1);
                    if (!name.empty()) type10Names.push_back(std::move(name));
                }
                break;
            }
            default:
                break;
        }
    }
    // Type 10 names are used only when no type 41 structure named a device.
    if (facts.onboardDevices.empty()) facts.onboardDevices = std::move(type10Names);
    return facts;
}

// Reads at most 1 MiB of the raw table. An empty read yields no structures and so default facts.
SmbiosFacts ReadSmbios(const SysRoot& root) {
    const auto table = ReadBytes(root, "/sys/firmware/dmi/tables/DMI", std::size_t{1024} * 1024);
    return DecodeSmbios(table);
}

// Cleans the text, then looks for a four-hex-digit code at its start, in either byte order, but
// only when the whole text is hexadecimal. A text such as "802C0000" therefore maps to that code's
// table name, while a plain name passes through cleaned.
std::string MemoryManufacturer(std::string_view text) {
    std::string clean = CleanDmiText(text);
    struct Code {
        const char* code;
        const char* name;
    };
    // JEDEC manufacturer codes (bank continuation byte and id, in either order).
    static constexpr Code kCodes[] = {
        {"80CE", "Samsung"}, {"CE00", "Samsung"}, {"80AD", "SK Hynix"}, {"AD00", "SK Hynix"},
        {"802C", "Micron"},  {"2C00", "Micron"},  {"0198", "Kingston"}, {"9801", "Kingston"},
        {"859B", "Crucial"}, {"9B85", "Crucial"}, {"04CB", "ADATA"},    {"CB04", "ADATA"},
        {"04CD", "G.Skill"}, {"CD04", "G.Skill"}, {"029E", "Corsair"},  {"9E02", "Corsair"},
    };
    // Only ASCII letters are upper-cased, which is all the comparison with the uppercase codes
    // needs.
    const std::string upper = [&clean] {
        std::string result = clean;
        for (char& c : result) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return result;
    }();
    for (const auto& code : kCodes) {
        if (StartsWith(upper, code.code) && upper.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
            return code.name;
        }
    }
    // An all-zero or all-F code is no maker.
    if (!upper.empty() && upper.find_first_not_of("0F") == std::string::npos) return {};
    return clean;
}

// Whole gigabytes print as GB and other sizes as MB: 16384 with type DDR4 and speed 3200 gives "16
// GB DDR4 3200MHz", and 1536 gives "1536 MB". An empty type or a zero speed is left out.
std::string MemoryModuleText(const MemoryDevice& module) {
    std::string text = module.sizeMegabytes >= 1024 && module.sizeMegabytes % 1024 == 0
                           ? std::to_string(module.sizeMegabytes / 1024) + " GB"
                           : std::to_string(module.sizeMegabytes) + " MB";
    if (!module.type.empty()) text += " " + module.type;
    if (module.speed > 0) text += " " + std::to_string(module.speed) + "MHz";
    return text;
}

// An empty locator is shown as "内存". Width and voltage appear only when positive, and the voltage
// is shown in volts with two decimals, so 1200 mV gives "1.20 V".
TMemoryParams MemoryRecord(const MemoryDevice& module) {
    TMemoryParams record{};
    record.slotName.Set(module.locator.empty() ? "内存" : module.locator);
    record.brand.Set(module.manufacturer);
    record.description.Set(MemoryModuleText(module));
    record.partNumber.Set(module.partNumber);
    record.serialNumber.Set(module.serialNumber);
    if (module.dataWidth > 0) record.width.Set(std::to_string(module.dataWidth) + " bits");
    if (module.millivolts > 0) record.voltage.Set(FixedPoint(module.millivolts / 1000.0, 2) + " V");
    return record;
}

}  // namespace tessel::probe
