/*
 * Keeps, per optimiser item id, a list of entries (kind, place, name and optional data) and stores
 * them as a line-based text file: a fixed header line, then an "item" line per id followed by its
 * tab-separated "value" lines. Every field passes through Escape on the way out and Unescape on
 * the way in, which keeps tabs, newlines and '%' out of raw fields so SplitTabs can cut lines.
 * Parse is lenient: a wrong header yields an empty journal and malformed lines are skipped.
 * EncodeOptiValue and DecodeOptiValue turn a registry value into prefixed text for an entry's
 * data, and OptiJournalFile loads and replaces the whole file.
 */
#include "optimizer/OptiJournal.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/AtomicFile.h"

namespace tessel {
namespace {

// Parse compares the first line to this exactly; a file with any other first line reads as an
// empty journal.
constexpr std::string_view kHeader = "TesselOptimizerJournal 1";
constexpr char kHex[] = "0123456789ABCDEF";

// Control bytes, DEL and '%' become %XX in uppercase hex, e.g. "a\tb" gives "a%09b" and "%" gives
// "%25"; bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Rejects an escape cut short: for "%4" the check sees i + 2 equal to the size and fails, while
// "%41" passes; lowercase hex digits are also accepted.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Always returns at least one field, so an empty line gives one empty field and callers can read
// fields[0]; "a\t" gives "a" and "".
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Rejects empty text, trailing characters and numbers that overflow 32 bits.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

}  // namespace

OptiJournal OptiJournal::Parse(std::string_view text) {
    OptiJournal journal;
    std::size_t start = 0;
    bool first = true;
    // Points at the last item emplaced; it is reassigned right after each emplace_back, so growth
    // of m_items never leaves it stale. Null means value lines are skipped.
    std::pair<std::string, std::vector<OptiJournalEntry>>* current = nullptr;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Tolerates CRLF line endings.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            first = false;
            if (line != kHeader) return {};  // not a journal we know: nothing in it is trusted
            continue;
        }
        const std::vector<std::string_view> fields = SplitTabs(line);
        // An id that fails to unescape or is empty clears current, so its value lines are dropped
        // until the next valid item line.
        if (fields[0] == "item" && fields.size() == 2) {
            std::optional<std::string> id = Unescape(fields[1]);
            if (!id || id->empty()) {
                current = nullptr;
                continue;
            }
            auto found = std::ranges::find_if(journal.m_items, [&](const auto& item) { return item.first == *id; });
            if (found != journal.m_items.end()) {
                current = nullptr;  // a repeated item keeps its first, original record
                continue;
            }
            current = &journal.m_items.emplace_back(std::move(*id), std::vector<OptiJournalEntry>{});
        } else if (fields[0] == "value" && fields.size() == 6 && current != nullptr) {
            std::optional<std::string> kind = Unescape(fields[1]);
            std::optional<std::string> place = Unescape(fields[2]);
            std::optional<std::string> name = Unescape(fields[3]);
            std::optional<std::string> data = Unescape(fields[5]);
            if (!kind || kind->empty() || !place || !name || !data || (fields[4] != "+" && fields[4] != "-")) continue;
            OptiJournalEntry entry{std::move(*kind), std::move(*place), std::move(*name), std::nullopt};
            // "-" records no data; the data field must still unescape but is discarded.
            if (fields[4] == "+") entry.data = std::move(*data);
            current->second.push_back(std::move(entry));
        }
    }
    return journal;
}

// Writes the same layout Parse reads; an entry without data writes "-" and an empty last field,
// keeping six fields.
std::string OptiJournal::Serialize() const {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [id, entries] : m_items) {
        text += "item\t" + Escape(id) + '\n';
        for (const OptiJournalEntry& entry : entries) {
            text += "value\t" + Escape(entry.kind) + '\t' + Escape(entry.place) + '\t' + Escape(entry.name) + '\t' +
                    (entry.data ? "+\t" + Escape(*entry.data) : std::string("-\t")) + '\n';
        }
    }
    return text;
}

const std::vector<OptiJournalEntry>* OptiJournal::Find(std::string_view itemId) const {
    auto found = std::ranges::find_if(m_items, [&](const auto& item) { return item.first == itemId; });
    return found == m_items.end() ? nullptr : &found->second;
}

// Refuses an id already present, so the first record made for an item is the one kept.
bool OptiJournal::Record(std::string_view itemId, std::vector<OptiJournalEntry> entries) {
    if (Find(itemId) != nullptr) return false;
    m_items.emplace_back(std::string(itemId), std::move(entries));
    return true;
}

// Removes every entry with this id.
void OptiJournal::Forget(std::string_view itemId) {
    std::erase_if(m_items, [&](const auto& item) { return item.first == itemId; });
}

// Produces kind-prefixed text, e.g. a DWORD of 10 becomes "dw:10"; the text is escaped later by
// Serialize, so NUL separators in "multi:" survive.
std::string EncodeOptiValue(const OptiValue& value) {
    using platform::RegType;
    switch (value.type) {
        case RegType::String:
            return "sz:" + value.text;
        case RegType::ExpandString:
            return "expand:" + value.text;
        case RegType::Dword:
            return "dw:" + std::to_string(value.number);
        case RegType::Binary: {
            std::string text = "bin:";
            for (std::uint8_t byte : value.bytes) {
                text += kHex[byte >> 4];
                text += kHex[byte & 0xF];
            }
            return text;
        }
        case RegType::MultiString: {
            std::string text = "multi:";
            for (std::size_t i = 0; i < value.strings.size(); ++i) {
                if (i > 0) text += '\0';
                text += value.strings[i];
            }
            return text;
        }
        // Other types encode as empty text, which DecodeOptiValue rejects for lacking a colon.
        default:
            return {};
    }
}

std::optional<OptiValue> DecodeOptiValue(std::string_view text) {
    using platform::RegType;
    // Splits at the first colon only, so string data containing colons survives.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = text.substr(0, colon);
    const std::string_view data = text.substr(colon + 1);
    OptiValue value;
    if (kind == "sz" || kind == "expand") {
        value.type = kind == "sz" ? RegType::String : RegType::ExpandString;
        value.text = std::string(data);
    } else if (kind == "dw") {
        const std::optional<std::uint32_t> number = ParseNumber(data);
        if (!number) return std::nullopt;
        value = OptiValue::Dword(*number);
    } else if (kind == "bin") {
        if (data.size() % 2 != 0) return std::nullopt;
        value.type = RegType::Binary;
        for (std::size_t i = 0; i < data.size(); i += 2) {
            const int high = HexDigit(data[i]);
            const int low = HexDigit(data[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            value.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    } else if (kind == "multi") {
        value.type = RegType::MultiString;
        std::size_t start = 0;
        // Empty data yields a multi-string with no strings, matching what encoding an empty list
        // produces.
        while (start <= data.size() && !data.empty()) {
            const std::size_t end = data.find('\0', start);
            const std::string_view part =
                data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (part.empty()) return std::nullopt;  // REG_MULTI_SZ cannot carry an empty string
            value.strings.emplace_back(part);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    } else {
        return std::nullopt;
    }
    return value;
}

// A missing file is an empty journal; an error while checking existence, or a failed read, gives
// nullopt so the caller can tell failure from emptiness.
std::optional<OptiJournal> OptiJournalFile::Load() const {
    std::error_code error;
    if (!std::filesystem::exists(m_path, error)) {
        if (error) return std::nullopt;
        return OptiJournal{};
    }
    std::optional<std::string> text = platform::ReadWholeFile(m_path);
    if (!text) return std::nullopt;
    return OptiJournal::Parse(*text);
}

bool OptiJournalFile::Save(const OptiJournal& journal) const {
    std::error_code error;
    std::filesystem::create_directories(m_path.parent_path(), error);
    if (error) return false;
    std::string text = journal.Serialize();
    // The callback ignores the file's current contents and returns the new text, so the whole
    // journal is replaced.
    return platform::UpdateFileLocked(m_path, [&](const std::optional<std::string>&) { return text; });
}

}  // namespace tessel
