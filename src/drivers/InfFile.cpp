/*
 * Parses INF-style text into named sections of key-and-field lines. Parse first decodes the bytes:
 * UTF-16LE with a byte-order mark, UTF-8 with a mark, otherwise code page 936. It removes
 * comments, joins continued physical lines, splits the text into sections at headers, and splits
 * each line at = and commas while handling quotes. It then gathers all Strings and Strings.*
 * sections into one table and replaces %name% tokens in every key and field. Section names and
 * string names compare with ASCII-only case folding. Sections with the same name are merged, in
 * the order each name first appears.
 */
#include "drivers/InfFile.h"

#include <map>

#include "base/TextCodec.h"

namespace tessel::drivers {
namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool IsBlank(char c) {
    // NUL counts as a blank, so NULs at the ends of a line or field are trimmed like spaces.
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The part of a physical line before its comment, without trailing blanks.
std::string_view WithoutComment(std::string_view line) {
    // Each quote flips the quoted state, so a ; inside quotes does not start a comment. A doubled
    // quote flips it twice and leaves the state unchanged.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) {
            line = line.substr(0, i);
            break;
        }
    }
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string pending;
    bool continuing = false;
    while (!text.empty()) {
        // A lone CR, a lone LF and CR LF each end a physical line. The look-ahead makes CR LF
        // count as one break rather than two, so it does not produce an extra empty line.
        const auto end = text.find_first_of("\r\n");
        std::string_view physical = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crLf ? 2 : 1));
        }
        std::string_view content = WithoutComment(physical);
        // A backslash that is the last character after comment removal joins the next physical
        // line. For example, "a = 1,\" followed by "  2" gives "a = 1,  2", and the blanks are
        // later skipped by SplitLine.
        const bool joins = !content.empty() && content.back() == '\\';
        if (joins) content.remove_suffix(1);
        if (continuing) {
            pending += content;
        } else {
            pending.assign(content);
        }
        continuing = joins;
        if (!joins) lines.push_back(std::move(pending)), pending.clear();
    }
    // If the text ends while a line is still continuing, the joined text so far is kept as a final
    // line rather than dropped.
    if (continuing) lines.push_back(std::move(pending));
    return lines;
}

// Splits one logical line into its key and fields.
InfLine SplitLine(std::string_view line) {
    InfLine result;
    std::string field;
    std::size_t keep = 0;  // characters of `field` that a quote protects from trimming
    bool quoted = false;
    bool started = false;
    // finish trims trailing blanks only beyond the last quoted character, then resets the
    // per-field state. Leading blanks never enter a field, because unquoted blanks are skipped
    // until a field starts.
    const auto finish = [&]() {
        std::size_t end = field.size();
        while (end > keep && IsBlank(field[end - 1])) --end;
        field.resize(end);
        std::string done = std::move(field);
        field.clear();
        keep = 0;
        started = false;
        return done;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes, a doubled quote stands for one quote character. For example,
                // "a""b" gives a"b.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
                keep = field.size();
            } else {
                field += c;
                keep = field.size();
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            started = true;
            keep = field.size();
        } else if (c == '=' && !result.key && result.fields.empty()) {
            result.key = finish();
        } else if (c == ',') {
            result.fields.push_back(finish());
        } else if (IsBlank(c) && !started) {
            // blanks before a field
        } else {
            started = true;
            field += c;
        }
    }
    // A line that ends after a comma has an empty last field; a bare key line has none.
    if (started || !field.empty() || !result.fields.empty() || !result.key) result.fields.push_back(finish());
    return result;
}

class StringTable {
public:
    // emplace keeps the first value stored for a name, so a later Strings or localised section
    // cannot replace an earlier entry with the same folded name.
    void Add(std::string_view name, std::string value) { m_values.emplace(Folded(name), std::move(value)); }

    std::string Substitute(std::string_view text) const {
        // Substitution is a single pass, so a value that itself contains %name% is not expanded
        // again. An unknown name keeps its percent signs, %% gives one %, and an unmatched % is
        // copied along with the rest of the text. For example, with Name = abc, "%Name% x" gives
        // "abc x".
        if (text.find('%') == std::string_view::npos) return std::string(text);
        std::string out;
        while (!text.empty()) {
            const auto open = text.find('%');
            out += text.substr(0, open);
            if (open == std::string_view::npos) break;
            const auto close = text.find('%', open + 1);
            if (close == std::string_view::npos) {
                out += text.substr(open);
                break;
            }
            const auto name = text.substr(open + 1, close - open - 1);
            if (name.empty()) {
                out += '%';
            } else if (const auto found = m_values.find(Folded(name)); found != m_values.end()) {
                out += found->second;
            } else {
                out += text.substr(open, close - open + 1);
            }
            text.remove_prefix(close + 1);
        }
        return out;
    }

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace

bool SameInfName(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (FoldAscii(left[i]) != FoldAscii(right[i])) return false;
    }
    return true;
}

std::string DecodeInfText(std::string_view bytes) {
    // UTF-16 is read as little-endian only after an FF FE mark, and an odd last byte is ignored. A
    // UTF-8 mark is simply stripped. Any other text is converted from code page 936.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve((bytes.size() - 2) / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return Utf16ToUtf8(units);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    return Cp936ToUtf8(bytes);
}

std::string InfLine::Field(std::size_t index) const {
    // Fields are numbered from 1. Index 0 or an index past the end gives an empty text, the same
    // as a field that is present but empty.
    if (index == 0 || index > fields.size()) return {};
    return fields[index - 1];
}

// Finds a section case-insensitively or appends a new one. This is how repeated headers in one
// file, and sections brought in by Append, are merged.
InfFile::NamedSection& InfFile::SectionFor(std::string_view name) {
    for (auto& section : m_sections) {
        if (SameInfName(section.name, name)) return section;
    }
    m_sections.push_back(NamedSection{std::string(name), {}});
    return m_sections.back();
}

InfFile InfFile::Parse(std::string_view bytes) {
    InfFile file;
    // Input larger than kMaxInfBytes gives a file with no sections, just as empty input does.
    if (bytes.size() > kMaxInfBytes) return file;
    NamedSection* current = nullptr;
    for (const auto& logical : LogicalLines(DecodeInfText(bytes))) {
        const std::string_view line = TrimBlanks(logical);
        if (line.empty()) continue;
        // A line that starts with [ but has no ] is not a header and stays a line of the current
        // section. Lines before the first header are dropped.
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos) {
                // The name between the brackets is trimmed, and any text after the ] is ignored.
                current = &file.SectionFor(TrimBlanks(line.substr(1, close - 1)));
                continue;
            }
        }
        if (current != nullptr) current->lines.push_back(SplitLine(line));
    }

    StringTable strings;
    for (const auto& section : file.m_sections) {
        const bool isStrings = SameInfName(section.name, "Strings");
        // A localised section needs at least one character after "Strings.", so a section named
        // just "Strings." is not read.
        const bool isLocalised = section.name.size() > 8 && SameInfName(section.name.substr(0, 8), "Strings.");
        if (!isStrings && !isLocalised) continue;
        for (const auto& line : section.lines) {
            // Only key lines with at least one field are read. A bare "name =" line has no fields,
            // so it is skipped.
            if (line.key && !line.fields.empty()) strings.Add(*line.key, line.fields.front());
        }
    }
    // Substitution runs only after every string has been collected, so a Strings section placed
    // after its uses still applies. The lines of the Strings sections are substituted too.
    for (auto& section : file.m_sections) {
        for (auto& line : section.lines) {
            if (line.key) line.key = strings.Substitute(*line.key);
            for (auto& field : line.fields) field = strings.Substitute(field);
        }
    }
    return file;
}

const std::vector<InfLine>* InfFile::Section(std::string_view name) const {
    for (const auto& section : m_sections) {
        if (SameInfName(section.name, name)) return &section.lines;
    }
    return nullptr;
}

std::vector<std::string> InfFile::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const auto& section : m_sections) names.push_back(section.name);
    return names;
}

std::optional<std::string> InfFile::Value(std::string_view section, std::string_view key) const {
    const auto* lines = Section(section);
    if (lines == nullptr) return std::nullopt;
    for (const auto& line : *lines) {
        // The first line whose key matches wins. Its first field is returned, or an empty text
        // when the line has no fields.
        if (line.key && SameInfName(*line.key, key)) return line.Field(1);
    }
    return std::nullopt;
}

// Lines from `other` are added after this file's lines in the matching section. They were already
// substituted when `other` was parsed, so this file's strings are not applied to them.
void InfFile::Append(const InfFile& other) {
    for (const auto& section : other.m_sections) {
        auto& mine = SectionFor(section.name);
        mine.lines.insert(mine.lines.end(), section.lines.begin(), section.lines.end());
    }
}

}  // namespace tessel::drivers
