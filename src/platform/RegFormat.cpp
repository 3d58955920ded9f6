/*
 * Reads and writes the text format of registry exports, holding keys and their values in a
 * RegDocument. Each key is filed in m_keys under a sort key, its path components ASCII-folded and
 * joined by kSortSeparator, so lookups ignore case and in-order walks visit a parent right before
 * its whole subtree. Parse builds the document line by line and silently skips lines that do not
 * fit. Serialize walks the keys in that order. m_pathBytes sums the stored full paths and is kept
 * in step by CreateKeyInternal and DeleteKey.
 */
#include "platform/RegFormat.h"

#include <unordered_map>

#include "base/ByteOrder.h"
#include "base/TextCodec.h"

namespace tessel::platform {
namespace {

// Serialize writes this header and Parse skips it on any line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Only skipped when parsing; Serialize never writes it.
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// These three limits are checked by SplitRegKeyPath: one component, the number of components, and
// the joined path with one separator between components.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxKeyPathLength = 2048;
// Every key stores its full path, so a deep path costs its length once per ancestor; this budget
// bounds what a hostile file can make a parse allocate.
constexpr std::size_t kMaxDocumentPathBytes = std::size_t{32} * 1024 * 1024;
// Checked by IsValidValueName for both parsed names and names given to SetValue.
constexpr std::size_t kMaxValueNameLength = 16383;
// Hex data lines are wrapped like the system's export does, near 80 columns.
constexpr std::size_t kHexLineWidth = 76;
// Components reject bytes below 0x20, and std::string compares bytes as unsigned, so this sorts
// before anything a component can hold: "a" < "a\x01b" < "a b". This keeps a key's descendants
// right after it.
constexpr char kSortSeparator = '\x01';

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only ASCII letters fold; UTF-8 bytes compare exactly, so "Ä" and "ä" stay different keys.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool EqualsNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (FoldAscii(left[i]) != FoldAscii(right[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsValidValueName(std::string_view name) {
    return name.size() <= kMaxValueNameLength &&
           name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Uses only the first count components.
std::string SortKey(const std::vector<std::string_view>& components, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) key.push_back(kSortSeparator);
        key += Fold(components[i]);
    }
    return key;
}

// An empty path, or one of only backslashes, gives an empty sort key rather than nothing; callers
// read that as the root.
std::optional<std::string> SortKeyOf(std::string_view path) {
    const auto components = SplitRegKeyPath(path);
    if (!components) return std::nullopt;
    return SortKey(*components, components->size());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits.
std::optional<std::uint32_t> ParseHex32(std::string_view text) {
    // At most eight digits, so the shifts never overflow: "ffffffff" gives 0xFFFFFFFF. Blanks
    // inside are rejected.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// "01,02,ff" (blanks allowed around bytes, a trailing comma allowed) to bytes.
std::optional<std::string> ParseHexBytes(std::string_view text) {
    std::string bytes;
    text = Trim(text);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view token = Trim(text.substr(0, comma));
        // At most two digits, so the value fits the char cast whole.
        if (token.empty() || token.size() > 2) return std::nullopt;
        const auto value = ParseHex32(token);
        if (!value) return std::nullopt;
        bytes.push_back(static_cast<char>(*value));
        if (comma == std::string_view::npos) break;
        text = Trim(text.substr(comma + 1));
    }
    return bytes;
}

// A quoted string at the start of `text`; `text` is left after the closing quote.
std::optional<std::string> ParseQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == '"') {
                out.push_back(next);
                ++i;
                continue;
            }
            if (next == 'n') {
                out.push_back('\n');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return std::nullopt;
}

// Newlines are not escaped; AppendValue only quotes text that QuotableText found free of line
// breaks, and value names exclude CR and LF.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Pairs of bytes are read low byte first; an odd last byte is dropped.
std::u16string Utf16Units(std::string_view data) {
    std::u16string units;
    units.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                              (static_cast<unsigned char>(data[i + 1]) << 8)));
    }
    return units;
}

void AppendUnits(std::string& data, std::u16string_view units) {
    for (char16_t unit : units) {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
}

// The text of REG_SZ data when the quoted form carries it exactly: one zero unit at the end and
// nowhere else, whole surrogate pairs, and no line break.
std::optional<std::string> QuotableText(std::string_view data) {
    // Example: 68 00 69 00 00 00 gives "hi", while 68 00 with no zero unit is written as hex
    // instead. The UTF-8 round-trip comparison rejects units that do not come back unchanged.
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    const std::u16string units = Utf16Units(data);
    if (units.back() != 0) return std::nullopt;
    const std::u16string_view text(units.data(), units.size() - 1);
    if (text.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::string utf8 = Utf16ToUtf8(text);
    if (utf8.find_first_of("\r\n") != std::string::npos || Utf8ToUtf16(utf8) != text) return std::nullopt;
    return utf8;
}

void AppendHexData(std::string& out, std::string_view data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The column counts what already follows the last newline in out, so the first line includes
    // the "name=hex:" prefix.
    const std::size_t lineStart = out.rfind('\n');
    std::size_t column = lineStart == std::string::npos ? out.size() : out.size() - lineStart - 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
        column += 2;
        // No comma follows the last byte, so a wrap never leaves an empty continuation line. Empty
        // data writes nothing.
        if (i + 1 == data.size()) break;
        out.push_back(',');
        ++column;
        if (column >= kHexLineWidth) {
            // Continuation lines are indented by two spaces, hence column 2.
            out += "\\\n  ";
            column = 2;
        }
    }
}

// Picks the narrowest form that carries the data exactly: quoted text, dword, then hex. A dword
// whose data is not four bytes falls through to hex(4).
void AppendValue(std::string& out, const RegValue& value) {
    out += value.name.empty() ? std::string("@") : Quote(value.name);
    out.push_back('=');
    if (value.type == RegType::String) {
        if (const auto text = QuotableText(value.data)) {
            out += Quote(*text);
            out.push_back('\n');
            return;
        }
    }
    if (value.type == RegType::Dword && value.data.size() == 4) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The size check above guarantees four bytes to read. Eight digits are always written:
        // 0x1A becomes dword:0000001a.
        const std::uint32_t number = *ReadLe32(AsBytes(value.data), 0);
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(number >> shift) & 0xF]);
        out.push_back('\n');
        return;
    }
    if (value.type == RegType::Binary) {
        out += "hex:";
    } else {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string type;
        auto number = static_cast<std::uint32_t>(value.type);
        // Lowercase hex without leading zeros, e.g. type 7 gives "hex(7):". The do-while still
        // writes "0" for type 0.
        do {
            type.insert(type.begin(), kDigits[number & 0xF]);
            number >>= 4;
        } while (number != 0);
        out += "hex(" + type + "):";
    }
    AppendHexData(out, value.data);
    out.push_back('\n');
}

// Splits text into lines without their ends (LF or CR LF).
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

struct ParsedValue {
    std::string name;
    RegType type = RegType::None;
    std::string data;
};

// The data part of a value line: what follows the name and the '='.
std::optional<std::string_view> ValueData(std::string_view line) {
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (!ParseQuoted(line)) {
        return std::nullopt;
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    return Trim(line.substr(1));
}

// One value line (continuation lines joined already). Nothing when it does not fit the syntax.
std::optional<ParsedValue> ParseValueLine(std::string_view line) {
    ParsedValue value;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto name = ParseQuoted(line);
        if (!name || !IsValidValueName(*name)) return std::nullopt;
        value.name = std::move(*name);
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = Trim(line.substr(1));
    if (!line.empty() && line.front() == '"') {
        auto text = ParseQuoted(line);
        if (!text || !Trim(line).empty()) return std::nullopt;
        value.type = RegType::String;
        value.data = EncodeRegString(*text);
        return value;
    }
    // The "dword:" and "hex" prefixes are matched case-sensitively.
    if (line.substr(0, 6) == "dword:") {
        const auto number = ParseHex32(Trim(line.substr(6)));
        if (!number) return std::nullopt;
        value.type = RegType::Dword;
        value.data = EncodeRegDword(*number);
        return value;
    }
    if (line.substr(0, 4) == "hex:") {
        value.type = RegType::Binary;
        line.remove_prefix(4);
    } else if (line.substr(0, 4) == "hex(") {
        // The first "):" closes the type, which takes one to eight hex digits and is cast to
        // RegType unchecked.
        const std::size_t close = line.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto type = ParseHex32(line.substr(4, close - 4));
        if (!type) return std::nullopt;
        value.type = static_cast<RegType>(*type);
        line.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(line);
    if (!bytes) return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

}  // namespace

// Empty components are dropped, so "A\\\\B\\" splits like "A\\B". The views point into path, which
// must outlive them. The length counts one separator per later component: "ab\\c" is 4.
std::optional<std::vector<std::string_view>> SplitRegKeyPath(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t length = 0;
    while (!path.empty()) {
        const std::size_t separator = path.find('\\');
        const std::string_view component = path.substr(0, separator);
        if (!component.empty()) {
            if (component.size() > kMaxKeyNameLength || components.size() == kMaxKeyDepth) return std::nullopt;
            length += (components.empty() ? 0 : 1) + component.size();
            if (length > kMaxKeyPathLength) return std::nullopt;
            for (char c : component) {
                // Control bytes are rejected, which also keeps kSortSeparator and NUL out of sort
                // keys.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
            }
            components.push_back(component);
        }
        if (separator == std::string_view::npos) break;
        path.remove_prefix(separator + 1);
    }
    // "[-Key]" is a deletion in the export syntax, so a key cannot be written that way.
    if (!components.empty() && components.front().front() == '-') return std::nullopt;
    return components;
}

std::string EncodeRegString(std::string_view utf8) {
    std::string data;
    AppendUnits(data, Utf8ToUtf16(utf8));
    // The zero unit that ends the string.
    data.append(2, '\0');
    return data;
}

std::string DecodeRegString(std::string_view data) {
    std::u16string units = Utf16Units(data);
    // Stops at the first zero unit; data without one decodes whole.
    const std::size_t zero = units.find(u'\0');
    if (zero != std::u16string::npos) units.resize(zero);
    return Utf16ToUtf8(units);
}

// Each string ends in a zero unit and the list in one more; an empty list is two zero bytes.
std::string EncodeRegMultiString(const std::vector<std::string>& strings) {
    std::string data;
    for (const auto& text : strings) {
        AppendUnits(data, Utf8ToUtf16(text));
        data.append(2, '\0');
    }
    data.append(2, '\0');
    return data;
}

// Example: units a,0,b,0,0 give {"a", "b"}. Two zero units in a row end the list. A last string
// without a zero is taken to the end.
std::vector<std::string> DecodeRegMultiString(std::string_view data) {
    std::vector<std::string> strings;
    const std::u16string units = Utf16Units(data);
    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t zero = units.find(u'\0', start);
        if (zero == std::u16string::npos) zero = units.size();
        if (zero == start) break;
        strings.push_back(Utf16ToUtf8(std::u16string_view(units).substr(start, zero - start)));
        start = zero + 1;
    }
    return strings;
}

std::string EncodeRegDword(std::uint32_t value) {
    std::string data(4, '\0');
    // Little-endian, like ReadLe32 in AppendValue.
    for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return data;
}

// Walks the components, extending the sort key one component at a time and creating each missing
// ancestor. Existing keys keep their stored case: after "hkcu", "HKCU\\Foo" is stored as
// "hkcu\\Foo". Returns null for an invalid or empty path, or when the budget runs out; ancestors
// added before that stay.
RegKey* RegDocument::CreateKeyInternal(std::string_view path) {
    const auto components = SplitRegKeyPath(path);
    if (!components || components->empty()) return nullptr;
    RegKey* key = nullptr;
    std::string sortKey;
    for (const std::string_view component : *components) {
        if (key) sortKey.push_back(kSortSeparator);
        sortKey += Fold(component);
        auto it = m_keys.find(sortKey);
        if (it == m_keys.end()) {
            // A new key takes the case of its ancestors as they were created.
            std::string fullPath = key ? key->path + "\\" + std::string(component) : std::string(component);
            if (m_pathBytes + fullPath.size() > kMaxDocumentPathBytes) return nullptr;
            m_pathBytes += fullPath.size();
            it = m_keys.emplace(sortKey, RegKey{std::move(fullPath), {}}).first;
        }
        key = &it->second;
    }
    return key;
}

// Never fails as a whole: malformed lines, and values under a bad or missing header, are dropped.
// The header lines are skipped wherever they appear.
RegDocument RegDocument::Parse(std::string_view text) {
    RegDocument document;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    const std::vector<std::string_view> lines = SplitLines(text);
    // Where each value of the document sits, so that a key with many values parses in linear time.
    std::unordered_map<std::string, std::size_t> valueIndex;
    RegKey* key = nullptr;
    std::string keySortKey;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line == kHeader || line == kOldHeader || line.front() == ';') continue;
        if (line.front() == '[') {
            // The last ']' ends the path, so key names may contain ']'.
            const std::size_t close = line.rfind(']');
            // Reset first, so values under a malformed or rejected header, such as a "[-Key]"
            // deletion, never reach the previous key.
            key = nullptr;
            if (close == std::string_view::npos) continue;
            const std::string_view path = line.substr(1, close - 1);
            if (auto sortKey = SortKeyOf(path); sortKey && !sortKey->empty()) {
                key = document.CreateKeyInternal(path);
                keySortKey = std::move(*sortKey);
            }
            continue;
        }
        if (line.front() != '"' && line.front() != '@') continue;
        std::string joined;
        std::string_view valueLine = line;
        const auto data = ValueData(line);
        // Continuations are joined even when the current key is null, so those lines are consumed
        // rather than read as new lines; that is why the key check comes after.
        if (data && data->substr(0, 3) == "hex" && valueLine.back() == '\\') {
            // A hex list goes on over the lines that follow a trailing backslash.
            joined = std::string(valueLine.substr(0, valueLine.size() - 1));
            // Ends at the first line without a trailing backslash, which is appended (even if
            // blank), or at the end of input. Each piece is trimmed, dropping the indentation.
            while (i + 1 < lines.size()) {
                const std::string_view next = Trim(lines[++i]);
                if (!next.empty() && next.back() == '\\') {
                    joined += next.substr(0, next.size() - 1);
                } else {
                    joined += next;
                    break;
                }
            }
            valueLine = joined;
        }
        if (!key) continue;
        auto value = ParseValueLine(valueLine);
        if (!value) continue;
        // A repeated name in one key replaces type and data but keeps the first spelling and
        // position.
        const std::string where = keySortKey + '\0' + Fold(value->name);
        if (const auto found = valueIndex.find(where); found != valueIndex.end()) {
            RegValue& existing = key->values[found->second];
            existing.type = value->type;
            existing.data = std::move(value->data);
        } else {
            valueIndex.emplace(where, key->values.size());
            key->values.push_back({std::move(value->name), value->type, std::move(value->data)});
        }
    }
    return document;
}

// Keys come out in sort-key order, parents before children, each block ending in a blank line;
// keys without values are written too.
std::string RegDocument::Serialize() const {
    std::string out(kHeader);
    out += "\n\n";
    for (const auto& [sortKey, key] : m_keys) {
        out += "[" + key.path + "]\n";
        for (const auto& value : key.values) AppendValue(out, value);
        out.push_back('\n');
    }
    return out;
}

// Case and extra backslashes are ignored. An empty path gives null, as CreateKeyInternal never
// stores the root.
const RegKey* RegDocument::FindKey(std::string_view path) const {
    const auto sortKey = SortKeyOf(path);
    if (!sortKey) return nullptr;
    const auto it = m_keys.find(*sortKey);
    return it == m_keys.end() ? nullptr : &it->second;
}

// Linear, case-insensitive scan; the name "" is the default value, written as "@".
const RegValue* RegDocument::FindValue(std::string_view path, std::string_view name) const {
    const RegKey* key = FindKey(path);
    if (!key) return nullptr;
    for (const auto& value : key->values) {
        if (EqualsNoCase(value.name, name)) return &value;
    }
    return nullptr;
}

// Also creates missing ancestors. True when the key already exists.
bool RegDocument::CreateKey(std::string_view path) {
    return CreateKeyInternal(path) != nullptr;
}

// The name is checked before any key is created, so a bad name leaves the document unchanged. A
// case-insensitive match keeps its stored name and position. The type is not checked against the
// data.
bool RegDocument::SetValue(std::string_view path, std::string_view name, RegType type, std::string data) {
    if (!IsValidValueName(name)) return false;
    RegKey* key = CreateKeyInternal(path);
    if (!key) return false;
    for (auto& value : key->values) {
        if (EqualsNoCase(value.name, name)) {
            value.type = type;
            value.data = std::move(data);
            return true;
        }
    }
    key->values.push_back({std::string(name), type, std::move(data)});
    return true;
}

// Removes only the first match; the key stays even when left empty.
bool RegDocument::DeleteValue(std::string_view path, std::string_view name) {
    const auto sortKey = SortKeyOf(path);
    if (!sortKey) return false;
    const auto it = m_keys.find(*sortKey);
    if (it == m_keys.end()) return false;
    auto& values = it->second.values;
    for (auto value = values.begin(); value != values.end(); ++value) {
        if (EqualsNoCase(value->name, name)) {
            values.erase(value);
            return true;
        }
    }
    return false;
}

// The root cannot be deleted. The key and its subtree form one contiguous run in sort order, and
// their path bytes are returned to the budget.
bool RegDocument::DeleteKey(std::string_view path) {
    const auto sortKey = SortKeyOf(path);
    if (!sortKey || sortKey->empty()) return false;
    const auto first = m_keys.find(*sortKey);
    if (first == m_keys.end()) return false;
    // The subtree follows the key: every sort key that starts with "<key>\x01".
    const std::string prefix = *sortKey + kSortSeparator;
    auto last = std::next(first);
    while (last != m_keys.end() && last->first.compare(0, prefix.size(), prefix) == 0) ++last;
    for (auto it = first; it != last; ++it) m_pathBytes -= it->second.path.size();
    m_keys.erase(first, last);
    return true;
}

// An empty path lists top-level keys, and an unknown path gives nothing. Only direct children
// count: a further separator after the prefix means a deeper key. Names come in stored case and
// sort order.
std::vector<std::string> RegDocument::SubKeyNames(std::string_view path) const {
    std::vector<std::string> names;
    const auto sortKey = SortKeyOf(path);
    if (!sortKey) return names;
    const std::string prefix = sortKey->empty() ? std::string() : *sortKey + kSortSeparator;
    if (!sortKey->empty() && m_keys.find(*sortKey) == m_keys.end()) return names;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->first.find(kSortSeparator, prefix.size()) != std::string::npos) continue;
        const std::string& fullPath = it->second.path;
        const std::size_t separator = fullPath.rfind('\\');
        names.push_back(separator == std::string::npos ? fullPath : fullPath.substr(separator + 1));
    }
    return names;
}

// Pointers into the document, in sort-key order.
std::vector<const RegKey*> RegDocument::Keys() const {
    std::vector<const RegKey*> keys;
    keys.reserve(m_keys.size());
    for (const auto& [sortKey, key] : m_keys) keys.push_back(&key);
    return keys;
}

}  // namespace tessel::platform
