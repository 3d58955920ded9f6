/*
 * Looks up names in pci.ids- and usb.ids-style text and in pnp.ids, and shortens vendor and device
 * names for display. NameTable keeps the whole file text. On construction it indexes only the
 * top-level vendor and class lines, by id with byte offsets. Device, subsystem and subclass names
 * are found on demand by scanning the tab-indented lines after an entry. Lookups return nothing
 * rather than an empty name. ShortVendorName, MarketingName and DeviceTitle work on the names
 * those lookups give.
 */
#include "probe/NameTable.h"

#include <algorithm>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsHexRun(std::string_view text, std::size_t count) {
    if (text.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsHexDigit(text[i])) return false;
    }
    return true;
}

std::uint32_t HexValue(std::string_view digits) {
    std::uint32_t value = 0;
    for (const char c : digits) {
        const std::uint32_t digit =
            c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        value = value * 16 + digit;
    }
    return value;
}

std::string LowerHex(std::uint32_t value, int digits) {
    return ToLower(HexText(value, digits));
}

// The line starting at `offset` and the offset of the next one.
std::pair<std::string_view, std::size_t> LineAt(std::string_view text, std::size_t offset) {
    const auto end = text.find('\n', offset);
    // A last line without a newline returns text.size() as the next offset, which ends the
    // scanning loops.
    if (end == std::string_view::npos) return {text.substr(offset), text.size()};
    std::string_view line = text.substr(offset, end - offset);
    // Strips the carriage return of files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return {line, end + 1};
}

// The name after an id and its separating blanks ("8086  Intel Corporation").
std::string NameAfter(std::string_view line, std::size_t idLength) {
    // A line with nothing after the id gives an empty name, which the callers turn into nothing.
    if (line.size() <= idLength) return {};
    return Trim(line.substr(idLength));
}

}  // namespace

NameTable::NameTable(std::string text) : m_text(std::move(text)) {
    const std::string_view view = m_text;
    std::size_t offset = 0;
    while (offset < view.size()) {
        const auto [line, next] = LineAt(view, offset);
        // Vendor lines are four hexadecimal digits and a blank at the start of the line; the other
        // top-level sections of usb.ids ("AT", "HID", "L", ...) never match that.
        if (IsHexRun(line, 4) && line.size() > 4 && (line[4] == ' ' || line[4] == '\t')) {
            // Stores the vendor id, the offset of the vendor line, and the offset of the following
            // line, where the vendor's devices begin.
            m_vendors.push_back({static_cast<std::uint16_t>(HexValue(line.substr(0, 4))), offset, next});
        } else if (line.size() > 4 && line[0] == 'C' && line[1] == ' ' && IsHexRun(line.substr(2), 2) &&
                   (line[4] == ' ' || line[4] == '\t')) {
            // Class lines read "C 02  Network controller": two hex digits sit at positions 2–3,
            // and position 4 must be a blank.
            m_classes.push_back({static_cast<std::uint16_t>(HexValue(line.substr(2, 2))), offset, next});
        }
        offset = next;
    }
    // Keep the first entry of an id that appears twice.
    const auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
    // A stable sort keeps file order among equal ids, so lower_bound in Find lands on the first
    // occurrence.
    std::stable_sort(m_vendors.begin(), m_vendors.end(), byId);
    std::stable_sort(m_classes.begin(), m_classes.end(), byId);
}

NameTable NameTable::Load(const SysRoot& root, std::string_view fileName) {
    std::vector<std::string> candidates = {JoinPath("/usr/share/hwdata", fileName),
                                           JoinPath("/usr/share/misc", fileName)};
    // For usb.ids only, a third place is tried last.
    if (fileName == "usb.ids") candidates.emplace_back("/var/lib/usbutils/usb.ids");
    for (const auto& path : candidates) {
        // The first candidate that reads non-empty wins. When all of them fail, the table is empty
        // and every lookup returns nothing.
        auto text = ReadFile(root, path, kNameFileReadLimit);
        if (text && !text->empty()) return NameTable(std::move(*text));
    }
    return {};
}

const NameTable::Entry* NameTable::Find(const std::vector<Entry>& entries, std::uint16_t id) {
    // The binary search relies on the sort done in the constructor.
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                     [](const Entry& entry, std::uint16_t wanted) { return entry.id < wanted; });
    if (it == entries.end() || it->id != id) return nullptr;
    return &*it;
}

std::optional<std::string> NameTable::EntryName(const Entry& entry) const {
    const auto [line, next] = LineAt(m_text, entry.line);
    // "8086  Intel Corporation" and "C 02  Network controller" both have four characters of id.
    std::string name = NameAfter(line, 4);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::size_t> NameTable::ChildOffset(std::size_t start, int depth, std::string_view id) const {
    const std::string_view view = m_text;
    std::size_t offset = start;
    while (offset < view.size()) {
        const auto [line, next] = LineAt(view, offset);
        // Blank lines and '#' lines are stepped over. Any other line without a leading tab starts
        // the next top-level entry and ends the search.
        if (!line.empty() && line[0] != '\t' && line[0] != '#') break;  // the next top-level entry
        std::size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t') ++tabs;
        // A match needs the exact tab depth, the id in any case, and a blank after it. At depth 1,
        // looking for "1539", the line "\t1539  Name" matches, while "\t\t1539 0000  Name" does
        // not, because it has two tabs.
        if (static_cast<int>(tabs) == depth && line.size() > tabs + id.size() &&
            EqualsNoCase(line.substr(tabs, id.size()), id) &&
            (line[tabs + id.size()] == ' ' || line[tabs + id.size()] == '\t')) {
            return offset;
        }
        // Lines below a deeper entry belong to it; a shallower line ends the search.
        if (!line.empty() && line[0] == '\t' && static_cast<int>(tabs) < depth) break;
        offset = next;
    }
    return std::nullopt;
}

std::optional<std::string> NameTable::FindChild(std::size_t start, int depth, std::string_view id) const {
    const auto offset = ChildOffset(start, depth, id);
    if (!offset) return std::nullopt;
    const auto [line, next] = LineAt(m_text, *offset);
    // The name starts after the depth's tabs and the id. A subsystem id such as "1028 0001" is
    // nine characters long.
    std::string name = NameAfter(line, static_cast<std::size_t>(depth) + id.size());
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> NameTable::Vendor(std::uint16_t vendor) const {
    const Entry* entry = Find(m_vendors, vendor);
    return entry ? EntryName(*entry) : std::nullopt;
}

std::optional<std::string> NameTable::Device(std::uint16_t vendor, std::uint16_t device) const {
    const Entry* entry = Find(m_vendors, vendor);
    if (!entry) return std::nullopt;
    return FindChild(entry->children, 1, LowerHex(device, 4));
}

std::optional<std::string> NameTable::Subsystem(std::uint16_t vendor, std::uint16_t device,
                                                std::uint16_t subsystemVendor, std::uint16_t subsystemDevice) const {
    const Entry* entry = Find(m_vendors, vendor);
    if (!entry) return std::nullopt;
    // The subsystem search starts on the line after the device, at depth 2, so it stops at the
    // next device line.
    const auto deviceLine = ChildOffset(entry->children, 1, LowerHex(device, 4));
    if (!deviceLine) return std::nullopt;
    const auto [line, next] = LineAt(m_text, *deviceLine);
    return FindChild(next, 2, LowerHex(subsystemVendor, 4) + " " + LowerHex(subsystemDevice, 4));
}

std::optional<std::string> NameTable::ClassName(std::uint8_t classCode) const {
    // The 8-bit class code widens to the 16-bit id that Find compares.
    const Entry* entry = Find(m_classes, classCode);
    return entry ? EntryName(*entry) : std::nullopt;
}

std::optional<std::string> NameTable::SubclassName(std::uint8_t classCode, std::uint8_t subclass) const {
    const Entry* entry = Find(m_classes, classCode);
    if (!entry) return std::nullopt;
    return FindChild(entry->children, 1, LowerHex(subclass, 2));
}

std::optional<std::string> PnpVendorName(std::string_view pnpIdsText, std::string_view code) {
    // pnp.ids is scanned line by line on every call, not indexed, and the code is compared
    // case-sensitively.
    if (code.size() != 3) return std::nullopt;
    std::size_t offset = 0;
    while (offset < pnpIdsText.size()) {
        const auto [line, next] = LineAt(pnpIdsText, offset);
        // The first matching line with a non-empty name wins; a matching line with an empty name
        // keeps the scan going.
        if (line.size() > 4 && line.substr(0, 3) == code && (line[3] == '\t' || line[3] == ' ')) {
            std::string name = Trim(line.substr(4));
            if (!name.empty()) return name;
        }
        offset = next;
    }
    return std::nullopt;
}

std::string LoadPnpIds(const SysRoot& root) {
    for (const char* path : {"/usr/share/hwdata/pnp.ids", "/usr/share/misc/pnp.ids"}) {
        auto text = ReadFile(root, path, kNameFileReadLimit);
        // When neither file is readable, the empty string that comes back makes every later
        // PnpVendorName call find nothing.
        if (text && !text->empty()) return std::move(*text);
    }
    return {};
}

std::string ShortVendorName(std::string_view vendor) {
    std::string name = CollapseSpaces(vendor);
    // "Advanced Micro Devices, Inc. [AMD/ATI]": the bracket holds the name people use.
    const auto open = name.rfind('[');
    const auto close = name.rfind(']');
    // At least one character must sit between the brackets. Otherwise the name falls through to
    // suffix stripping.
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        std::string inside = name.substr(open + 1, close - open - 1);
        const auto slash = inside.find('/');
        if (slash != std::string::npos && slash > 0) inside.resize(slash);
        return Trim(inside);
    }
    static constexpr std::string_view kSuffixes[] = {
        ",",
        " Inc.",
        " Inc",
        " Corporation",
        " Corp.",
        " Corp",
        " Co., Ltd.",
        " Co., Ltd",
        " Co.,Ltd.",
        " Co. Ltd.",
        " Co Ltd",
        " Co.",
        " Ltd.",
        " Ltd",
        " Limited",
        " GmbH",
        " AG",
        " S.A.",
        " B.V.",
        " LLC",
        " Semiconductor",
        " Electronics",
        " Technology",
        " Technologies",
        " International",
        " Industries",
        " Computer",
        " Systems",
    };
    // Repeats until no suffix matches. "Foo Technology Co., Ltd." loses " Co., Ltd." and then "
    // Technology", ending as "Foo". The size test keeps at least two characters before any suffix.
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto suffix : kSuffixes) {
            if (name.size() > suffix.size() + 1 && EndsWith(name, suffix)) {
                name.resize(name.size() - suffix.size());
                name = Trim(name);
                changed = true;
            }
        }
    }
    return name;
}

std::string MarketingName(std::string_view device) {
    std::string name = CollapseSpaces(device);
    const auto close = name.rfind(']');
    // Searches for '[' only before the last ']': "Foo [Bar 100]" gives "Bar 100". Without such a
    // pair, the whole collapsed name comes back.
    const auto open = close == std::string::npos ? std::string::npos : name.rfind('[', close);
    if (open != std::string::npos && close > open + 1) return Trim(name.substr(open + 1, close - open - 1));
    return name;
}

std::string DeviceTitle(std::string_view vendor, std::string_view device) {
    std::string shortVendor = ShortVendorName(vendor);
    std::string name = CollapseSpaces(device);
    if (shortVendor.empty()) return name;
    if (name.empty()) return shortVendor;
    // A case-insensitive prefix test avoids doubling the vendor: with vendor "Foo Inc.", "FOO
    // Widget" stays as it is, while "Widget" becomes "Foo Widget".
    if (StartsWith(ToLower(name), ToLower(shortVendor))) return name;
    return shortVendor + " " + name;
}

}  // namespace tessel::probe
