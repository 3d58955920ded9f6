/*
 * Parses a settings file into an IniDocument, a vector of Line records that point into stored
 * text. It answers lookups by section and key name, compared without ASCII case, and edits by
 * replacing, inserting or erasing Line records. Untouched lines keep pointing into the parsed
 * text, while each new or rewritten line lives in its own stored string. Serialize can therefore
 * copy unchanged runs in one piece, so unedited parts come out byte for byte as read. A section
 * runs from its header line to the next header, and lines before the first header belong to no
 * section.
 */
#include "platform/IniFormat.h"

#include <cstdint>
#include <cstring>

namespace tessel::platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view SkipLeadingBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

bool EqualsAsciiNoCase(std::string_view left, std::string_view right) {
    // Equal lengths also guarantee that right[i + 1] exists whenever left[i + 1] does.
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto lead = static_cast<unsigned char>(left[i]);
        // Only left's byte decides the pairing, and a lead byte in the last position is folded
        // like any other byte.
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < left.size()) {
            // The second byte of a double-byte character may look like an ASCII letter; the
            // character is compared as it is.
            if (left[i] != right[i] || left[i + 1] != right[i + 1]) return false;
            ++i;
            continue;
        }
        if (FoldAscii(left[i]) != FoldAscii(right[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipLeadingBlanks(text);
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

int ParseProfileInt(std::string_view value) {
    // Leading blanks are skipped, one sign is taken, then digits up to the first non-digit: "
    // -12abc" gives -12 and "abc" gives 0.
    value = SkipLeadingBlanks(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // Unsigned arithmetic wraps like the system's conversion instead of overflowing.
    std::uint32_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        number = number * 10u + static_cast<std::uint32_t>(c - '0');
    }
    // "5000000000" wraps to 705032704. Negation is also done in unsigned arithmetic, so
    // "-2147483648" gives the smallest int without overflow.
    if (negative) number = 0u - number;
    return static_cast<int>(number);
}

// Parsing runs on every read and write of a settings file that may hold thousands of lines, so
// it walks plain pointers and fills the lines in place.
void IniDocument::ParseLineInto(Line& line, const char* data, std::size_t textLength, std::size_t endingLength,
                                bool first) {
    // Every field is reset so nothing from an earlier use of the slot lingers.
    line = Line{};
    line.data = data;
    line.textLength = static_cast<std::uint32_t>(textLength);
    // The ending is at most two bytes ("\r\n"), which fits the 8-bit field.
    line.endingLength = static_cast<std::uint8_t>(endingLength);
    const char* const end = data + textLength;
    const char* body = data;
    // Only the first line of a document may start with the byte-order mark. Offsets stay relative
    // to data, so the mark remains in the line's text on output.
    if (first && textLength >= kUtf8Bom.size() && std::memcmp(data, kUtf8Bom.data(), kUtf8Bom.size()) == 0) {
        body += kUtf8Bom.size();
    }
    while (body != end && (*body == ' ' || *body == '\t')) ++body;
    auto setName = [&](const char* from, const char* to) {
        while (from != to && (*from == ' ' || *from == '\t')) ++from;
        while (to != from && (*(to - 1) == ' ' || *(to - 1) == '\t')) --to;
        line.nameOffset = static_cast<std::uint32_t>(from - data);
        line.nameLength = static_cast<std::uint32_t>(to - from);
    };
    if (body == end) {
        line.kind = LineKind::Blank;
        return;
    }
    if (*body == ';') {
        line.kind = LineKind::Comment;
        return;
    }
    // "[ Main ] ; note" scans back to the last ']' and gives the name "Main" after trimming, and
    // the text after that ']' is ignored. A '[' without any ']' is no header and is parsed below
    // as a key or other line.
    if (*body == '[') {
        const char* close = end;
        while (close != body && *(close - 1) != ']') --close;
        if (close != body) {
            line.kind = LineKind::Section;
            setName(body + 1, close - 1);
            return;
        }
    }
    // The first '=' splits the line: "a=b=c" gives the name "a" and the value "b=c".
    const auto* equals = static_cast<const char*>(std::memchr(body, '=', static_cast<std::size_t>(end - body)));
    if (!equals) {
        line.kind = LineKind::Other;
        return;
    }
    line.kind = LineKind::Key;
    setName(body, equals);
    const char* valueStart = equals + 1;
    while (valueStart != end && (*valueStart == ' ' || *valueStart == '\t')) ++valueStart;
    const char* valueEnd = end;
    while (valueEnd != valueStart && (*(valueEnd - 1) == ' ' || *(valueEnd - 1) == '\t')) --valueEnd;
    line.valueOffset = static_cast<std::uint32_t>(valueStart - data);
    line.valueLength = static_cast<std::uint32_t>(valueEnd - valueStart);
    // A rewrite keeps "key = " as written; an empty value is replaced right after the '='.
    line.rewriteOffset = static_cast<std::uint32_t>((valueEnd == valueStart ? equals + 1 : valueStart) - data);
}

IniDocument IniDocument::Parse(std::string text) {
    IniDocument document;
    const std::string_view all = document.Store(std::move(text));
    const char* const data = all.data();
    const char* const end = data + all.size();
    // There is one line per '\n', plus one for trailing text without a newline: "a\nb" gives 2,
    // "a\n" gives 1 and empty text gives 0.
    std::size_t lineCount = (all.empty() || all.back() == '\n') ? 0 : 1;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));) {
        ++lineCount;
        ++p;
    }
    // Room for the lines an edit adds, so that adding a key does not move every line.
    document.m_lines.reserve(lineCount + 8);
    // The slots exist before the loop, and the loop fills exactly lineCount of them in place.
    document.m_lines.resize(lineCount);
    Line* line = document.m_lines.data();
    for (const char* start = data; start != end; ++line) {
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        const char* next = newline ? newline + 1 : end;
        const char* textEnd = newline ? newline : end;
        // Only a '\r' right before '\n' is part of the ending, so endingLength is 2 for "\r\n", 1
        // for "\n" and 0 for an unterminated last line. A lone '\r' stays in the text.
        if (newline && textEnd != start && *(textEnd - 1) == '\r') --textEnd;
        ParseLineInto(*line, start, static_cast<std::size_t>(textEnd - start), static_cast<std::size_t>(next - textEnd),
                      start == data);
        start = next;
    }
    return document;
}

std::string IniDocument::Serialize() const {
    std::string text;
    text.reserve(m_storage.empty() ? 0 : m_storage.front()->size() + 256);
    // Untouched neighbours lie side by side in the parsed text: they are copied in runs.
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    const Line* const last = m_lines.data() + m_lines.size();
    for (const Line* line = m_lines.data(); line != last; ++line) {
        const std::size_t length = std::size_t{line->textLength} + line->endingLength;
        // A line extends the run when it starts where the run ends. runEnd starts null, so the
        // first line opens a run. Three untouched lines after a rewritten one take two appends:
        // one for the rewritten line and one for the three.
        if (line->data == runEnd) {
            runEnd += length;
            continue;
        }
        if (runStart) text.append(runStart, static_cast<std::size_t>(runEnd - runStart));
        runStart = line->data;
        runEnd = runStart + length;
    }
    if (runStart) text.append(runStart, static_cast<std::size_t>(runEnd - runStart));
    return text;
}

// Each text sits in its own heap string behind a unique_ptr. Growing m_storage then moves only
// pointers, and the Line data pointers into earlier texts stay valid; moving a std::string itself
// may relocate short contents.
std::string_view IniDocument::Store(std::string text) {
    m_storage.push_back(std::make_unique<std::string>(std::move(text)));
    return *m_storage.back();
}

// Text and ending are stored together so the new line is one contiguous piece, as parsed lines
// are. `first` lets a rewritten first line still have its byte-order mark skipped.
IniDocument::Line IniDocument::StoreLine(std::string_view text, std::string_view ending, bool first) {
    std::string joined;
    joined.reserve(text.size() + ending.size());
    joined.append(text);
    joined.append(ending);
    const std::string_view stored = Store(std::move(joined));
    Line line;
    ParseLineInto(line, stored.data(), text.size(), ending.size(), first);
    return line;
}

std::string_view IniDocument::NewLineEnding() const {
    for (const auto& line : m_lines) {
        // The first line that has an ending sets the style. A document without any (empty, or one
        // unterminated line) gets "\r\n".
        if (line.endingLength != 0) return line.endingLength == 1 ? "\n" : "\r\n";
    }
    return "\r\n";
}

// The lookups walk plain pointers for the same reason as the parser.
std::optional<std::size_t> IniDocument::FindSection(std::string_view section) const {
    section = TrimBlanks(section);
    const Line* const first = m_lines.data();
    const Line* const last = first + m_lines.size();
    for (const Line* line = first; line != last; ++line) {
        if (line->kind == LineKind::Section && EqualsAsciiNoCase(line->Name(), section)) {
            return static_cast<std::size_t>(line - first);
        }
    }
    return std::nullopt;
}

// Gives the index of the header after `header`, or the line count when `header` starts the last
// section.
std::size_t IniDocument::SectionEnd(std::size_t header) const {
    const Line* const first = m_lines.data();
    const Line* const last = first + m_lines.size();
    const Line* line = first + header + 1;
    while (line < last && line->kind != LineKind::Section) ++line;
    return static_cast<std::size_t>(line - first);
}

std::optional<std::size_t> IniDocument::FindKey(std::size_t header, std::string_view key) const {
    key = TrimBlanks(key);
    const Line* const first = m_lines.data();
    const Line* const last = first + m_lines.size();
    for (const Line* line = first + header + 1; line < last && line->kind != LineKind::Section; ++line) {
        // The length test rejects most keys cheaply before the folded comparison.
        if (line->kind == LineKind::Key && line->nameLength == key.size() && EqualsAsciiNoCase(line->Name(), key)) {
            return static_cast<std::size_t>(line - first);
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::GetString(std::string_view section, std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    const auto index = FindKey(*header, key);
    if (!index) return std::nullopt;
    std::string_view value = m_lines[*index].Value();
    // One pair of matching quotes around the value is removed: 'a b' gives a b, while "a' is kept
    // as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : m_lines) {
        // Headers with an empty name, such as "[]", are left out of this list, though FindSection
        // can still match them.
        if (line.kind == LineKind::Section && line.nameLength != 0) names.emplace_back(line.Name());
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const auto header = FindSection(section);
    if (!header) return names;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key) names.emplace_back(m_lines[i].Name());
    }
    return names;
}

// A missing section gives nothing, and a present one without keys gives an empty list. Key lines
// are rebuilt as "name=value" without blanks around '=', other lines are trimmed, and blank and
// comment lines are dropped.
std::optional<std::vector<std::string>> IniDocument::SectionLines(std::string_view section) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    std::vector<std::string> lines;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == LineKind::Key) {
            lines.push_back(std::string(line.Name()) + "=" + std::string(line.Value()));
        } else if (line.kind == LineKind::Other) {
            lines.emplace_back(TrimBlanks(line.Text()));
        }
    }
    return lines;
}

void IniDocument::InsertLines(std::size_t index, const std::vector<std::string>& texts) {
    const std::string_view ending = NewLineEnding();
    // A last line without an ending gets one before anything follows it.
    if (index > 0 && m_lines[index - 1].endingLength == 0) {
        m_lines[index - 1] = StoreLine(m_lines[index - 1].Text(), ending, index - 1 == 0);
    }
    std::vector<Line> added;
    added.reserve(texts.size());
    for (const auto& text : texts) added.push_back(StoreLine(text, ending, false));
    // The new lines are inserted in one step, so the following lines shift only once.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), added.begin(), added.end());
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    // A line break in any part would split one setting into several lines.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    // A '=' would move the split point, and a leading ';' or '[' would parse back as a comment or
    // header, so such a key could not be found again.
    if (key.find('=') != std::string_view::npos) return false;
    if (!key.empty() && (key.front() == ';' || key.front() == '[')) return false;

    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size());
    keyLine.append(key).append("=").append(value);
    const auto header = FindSection(section);
    if (!header) {
        // For a missing section, a header and the key are appended at the end of the document.
        InsertLines(m_lines.size(), {"[" + std::string(section) + "]", keyLine});
        return true;
    }
    if (const auto index = FindKey(*header, key)) {
        Line& line = m_lines[*index];
        // Everything up to rewriteOffset is kept: "Name = old" set to "new" becomes "Name = new",
        // with the original ending.
        std::string text(line.Text().substr(0, line.rewriteOffset));
        text.append(value);
        line = StoreLine(text, line.Ending(), *index == 0);
        return true;
    }
    std::size_t insertAt = *header + 1;
    const std::size_t end = SectionEnd(*header);
    // The new key goes after the last key or other line, so blank lines and comments that close
    // the section stay below it. A section with neither gets the key right after its header.
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key || m_lines[i].kind == LineKind::Other) insertAt = i + 1;
    }
    InsertLines(insertAt, {keyLine});
    return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const auto header = FindSection(section);
    if (!header) return false;
    const auto index = FindKey(*header, key);
    if (!index) return false;
    // FindKey gives the first match, so only that key is removed and later duplicates stay. Its
    // text remains in storage but is no longer serialized.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
    const auto header = FindSection(section);
    if (!header) return false;
    const std::size_t end = SectionEnd(*header);
    // The header and everything up to the next header are removed, including trailing blanks and
    // comments.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    section = TrimBlanks(section);
    if (HasLineBreak(section)) return false;
    // Every line is checked before anything changes, so a refused call leaves the document as it
    // was. A line that parses as a header would cut the section short.
    for (const auto& text : lines) {
        if (HasLineBreak(text)) return false;
        Line line;
        ParseLineInto(line, text.data(), text.size(), 0, false);
        if (line.kind == LineKind::Section) return false;
    }
    const auto header = FindSection(section);
    if (!header) {
        std::vector<std::string> texts;
        texts.reserve(lines.size() + 1);
        texts.push_back("[" + std::string(section) + "]");
        texts.insert(texts.end(), lines.begin(), lines.end());
        InsertLines(m_lines.size(), texts);
        return true;
    }
    // Blank lines and comments just before the next header stay: they separate the sections.
    std::size_t end = SectionEnd(*header);
    // For a section holding a key, a blank line and a comment before the next header, only the key
    // line is erased. The new lines then go right after the header, ahead of the blank line and
    // the comment.
    while (end > *header + 1 &&
           (m_lines[end - 1].kind == LineKind::Blank || m_lines[end - 1].kind == LineKind::Comment)) {
        --end;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*header + 1),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(end));
    InsertLines(*header + 1, lines);
    return true;
}

}  // namespace tessel::platform
