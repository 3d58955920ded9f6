/*
 * Reads and writes the flat JSON records exchanged with the phone, plus a version answer and a
 * screen size text. JsonReader walks one object left to right with a single forward position,
 * keeping string and integer members in a map. It drops fractional numbers and true, false and
 * null. Anything nested or malformed, or followed by more than blanks, refuses the whole record.
 * ParsePhoneInformation and ParsePhoneScores build on ParseFlatJsonObject, and
 * FormatPhoneInformation and FormatPhoneScores write the same keys back, with JsonString doing the
 * escaping.
 */
#include "phone/PhoneProtocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace tessel {
namespace {

// Each reader is used once: m_position only moves forward, and Object expects to start at the
// beginning of the text.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // Returns the members only when the text is exactly one object; every failure returns at once
    // without partial results.
    std::optional<std::map<std::string, JsonValue>> Object() {
        std::map<std::string, JsonValue> members;
        SkipBlanks();
        if (!Take('{')) return std::nullopt;
        SkipBlanks();
        // "{}" with only blanks around it gives an empty map.
        if (Take('}')) return Finish(std::move(members));
        for (;;) {
            SkipBlanks();
            auto key = String();
            if (!key) return std::nullopt;
            SkipBlanks();
            if (!Take(':')) return std::nullopt;
            SkipBlanks();
            // The first character picks the kind of value: a quote, a digit or '-', or else one of
            // the three words.
            if (Peek() == '"') {
                auto value = String();
                if (!value) return std::nullopt;
                // A repeated key keeps its last string or integer value, since operator[]
                // overwrites.
                members[*key] = std::move(*value);
            } else if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
                bool whole = false;
                auto value = Number(whole);
                if (!value) return std::nullopt;
                // A fraction or exponent is parsed but not stored, so that key reads as absent;
                // with a repeated key, an earlier integer survives.
                if (whole) members[*key] = *value;
            } else if (!Word("true") && !Word("false") && !Word("null")) {
                return std::nullopt;  // nested objects and arrays are not part of any record
            }
            SkipBlanks();
            if (Take('}')) return Finish(std::move(members));
            if (!Take(',')) return std::nullopt;
        }
    }

private:
    std::optional<std::map<std::string, JsonValue>> Finish(std::map<std::string, JsonValue> members) {
        SkipBlanks();
        // Only blanks may follow the closing brace; "{}x" or two objects in one record give
        // nothing.
        if (m_position != m_text.size()) return std::nullopt;
        return members;
    }
    char Peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }
    bool Take(char c) {
        // The position check stops a match against the '\0' that Peek returns at the end of the
        // text.
        if (Peek() != c || m_position >= m_text.size()) return false;
        ++m_position;
        return true;
    }
    bool Word(std::string_view word) {
        if (m_text.substr(m_position, word.size()) != word) return false;
        m_position += word.size();
        return true;
    }
    // Only the four JSON blanks are skipped; a vertical tab or form feed between tokens refuses
    // the record.
    void SkipBlanks() {
        while (m_position < m_text.size() && (m_text[m_position] == ' ' || m_text[m_position] == '\t' ||
                                              m_text[m_position] == '\r' || m_text[m_position] == '\n'))
            ++m_position;
    }
    // Reads exactly four hexadecimal digits in either case: "00e9" gives 0xE9, while "00g9" or
    // fewer than four characters left give nothing.
    std::optional<unsigned> Hex4() {
        if (m_text.size() - m_position < 4) return std::nullopt;
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(m_text.data() + m_position, m_text.data() + m_position + 4, value, 16);
        if (error != std::errc() || end != m_text.data() + m_position + 4) return std::nullopt;
        m_position += 4;
        return value;
    }
    static void AppendUtf8(std::string& out, unsigned code) {
        // Encodes one code point in one to four UTF-8 bytes: U+00E9 becomes C3 A9 and U+4E2D
        // becomes E4 B8 AD.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Decodes one quoted string at the current position into UTF-8 bytes and leaves the position
    // after the closing quote.
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        // Running out of text before the closing quote leaves the loop and refuses the string.
        while (m_position < m_text.size()) {
            const char c = m_text[m_position++];
            if (c == '"') return out;
            // Raw control characters, a literal newline included, must be escaped in JSON, so they
            // refuse the string.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_position >= m_text.size()) return std::nullopt;
            const char escaped = m_text[m_position++];
            switch (escaped) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto code = Hex4();
                    if (!code) return std::nullopt;
                    if (*code >= 0xD800 && *code < 0xDC00) {
                        // A surrogate pair; a lone half becomes the replacement character.
                        if (Word("\\u")) {
                            auto low = Hex4();
                            if (!low) return std::nullopt;
                            if (*low >= 0xDC00 && *low < 0xE000) {
                                AppendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
                                break;
                            }
                        }
                        AppendUtf8(out, 0xFFFD);
                    } else if (*code >= 0xDC00 && *code < 0xE000) {
                        AppendUtf8(out, 0xFFFD);
                    } else {
                        AppendUtf8(out, *code);
                    }
                    break;
                }
                // Any other escape letter, such as \x, refuses the string.
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // A JSON number; `whole` tells whether it is an integer (then its value is returned).
    std::optional<std::int64_t> Number(bool& whole) {
        const std::size_t start = m_position;
        // A leading '-' is optional; "-" alone or "-.5" has no digit after it and fails.
        Take('-');
        if (!(Peek() >= '0' && Peek() <= '9')) return std::nullopt;
        while (Peek() >= '0' && Peek() <= '9') ++m_position;
        whole = true;
        if (Take('.')) {
            whole = false;
            if (!(Peek() >= '0' && Peek() <= '9')) return std::nullopt;
            while (Peek() >= '0' && Peek() <= '9') ++m_position;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            whole = false;
            ++m_position;
            if (Peek() == '+' || Peek() == '-') ++m_position;
            if (!(Peek() >= '0' && Peek() <= '9')) return std::nullopt;
            while (Peek() >= '0' && Peek() <= '9') ++m_position;
        }
        // Fractional and exponent forms return 0 only so the caller can drop them; that value is
        // never stored.
        if (!whole) return std::int64_t{0};
        std::int64_t value = 0;
        // The range from start still includes the '-', so "-42" gives -42.
        const auto [end, error] = std::from_chars(m_text.data() + start, m_text.data() + m_position, value);
        if (error != std::errc() || end != m_text.data() + m_position) return std::nullopt;  // beyond 64 bits
        return value;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

// A missing key gives an empty string, and an integer member gives its decimal text, so "mem":
// 4096 reads as "4096".
std::string StringMember(const std::map<std::string, JsonValue>& members, const char* key) {
    const auto found = members.find(key);
    if (found == members.end()) return {};
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::to_string(std::get<std::int64_t>(found->second));
}

}  // namespace

std::optional<std::map<std::string, JsonValue>> ParseFlatJsonObject(std::string_view text) {
    return JsonReader(text).Object();
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::optional<PhoneInformation> ParsePhoneInformation(std::string_view record) {
    const auto members = ParseFlatJsonObject(record);
    // A record that is not one flat object gives nothing; missing members stay empty strings.
    if (!members) return std::nullopt;
    PhoneInformation information;
    information.model = StringMember(*members, "model");
    information.cpu = StringMember(*members, "cpu");
    information.mem = StringMember(*members, "mem");
    information.screen = StringMember(*members, "screen");
    information.battery = StringMember(*members, "battery");
    information.os = StringMember(*members, "os");
    return information;
}

std::string FormatPhoneInformation(const PhoneInformation& information) {
    // Writes the six keys in a fixed order; ParsePhoneInformation reads the result back to equal
    // members, since String undoes every escape JsonString makes.
    return "{\"model\":" + JsonString(information.model) + ",\"cpu\":" + JsonString(information.cpu) +
           ",\"mem\":" + JsonString(information.mem) + ",\"screen\":" + JsonString(information.screen) +
           ",\"battery\":" + JsonString(information.battery) + ",\"os\":" + JsonString(information.os) + "}";
}

std::int64_t PhoneScores::Value(std::string_view key) const {
    // An unknown key gives 0 rather than failing.
    const auto* const found = std::find(kPhoneItemKeys.begin(), kPhoneItemKeys.end(), key);
    return found == kPhoneItemKeys.end() ? 0 : values[static_cast<std::size_t>(found - kPhoneItemKeys.begin())];
}

std::optional<PhoneScores> ParsePhoneScores(std::string_view record) {
    const auto members = ParseFlatJsonObject(record);
    if (!members) return std::nullopt;
    PhoneScores scores;
    for (std::size_t i = 0; i < kPhoneItemKeys.size(); ++i) {
        const auto found = members->find(std::string(kPhoneItemKeys[i]));
        if (found == members->end()) continue;
        const auto* value = std::get_if<std::int64_t>(&found->second);
        // A score given as text refuses the whole record, while a fractional score was never
        // stored and so counts as missing.
        if (value == nullptr) return std::nullopt;
        // A score of -5 becomes 0, and anything above kMaxPhoneItemScore becomes that maximum.
        scores.values[i] = std::clamp<std::int64_t>(*value, 0, kMaxPhoneItemScore);
    }
    const auto id = members->find("id");
    if (id != members->end()) {
        const auto* value = std::get_if<std::int64_t>(&id->second);
        if (value == nullptr) return std::nullopt;
        // An id that is negative, or not below the number of keys, is ignored and the id
        // PhoneScores starts with is kept; an id given as text still refuses the record.
        if (*value >= 0 && *value < static_cast<std::int64_t>(kPhoneItemKeys.size()))
            scores.id = static_cast<int>(*value);
    }
    return scores;
}

std::string FormatPhoneScores(const PhoneScores& scores) {
    std::string out = "{";
    for (std::size_t i = 0; i < kPhoneItemKeys.size(); ++i) {
        // Every key is written in kPhoneItemKeys order, each followed by a comma.
        out += "\"" + std::string(kPhoneItemKeys[i]) + "\":" + std::to_string(scores.values[i]) + ",";
    }
    // Once nothing runs the record names no test.
    if (scores.id < 0) {
        // The last comma becomes the closing brace, so no "id" member is written.
        out.back() = '}';
        return out;
    }
    return out + "\"id\":" + std::to_string(scores.id) + "}";
}

std::string_view TrimAnswerLine(std::string_view answer) {
    // Removes at most one line end: "12\r\n" gives "12", but "12\n\n" keeps "12\n" and so fails as
    // a version.
    if (answer.ends_with("\r\n")) {
        answer.remove_suffix(2);
    } else if (answer.ends_with('\r') || answer.ends_with('\n')) {
        answer.remove_suffix(1);
    }
    return answer;
}

std::optional<std::int64_t> ParsePhoneVersion(std::string_view answer) {
    answer = TrimAnswerLine(answer);
    std::int64_t value = 0;
    // from_chars skips no blanks, so " 3" fails; "0" and "-1" fail the positive check.
    const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
    if (answer.empty() || error != std::errc() || end != answer.data() + answer.size() || value <= 0)
        return std::nullopt;
    return value;
}

std::int64_t PhoneProcessorScore(const PhoneScores& scores) {
    // Adds the values under "int" and "float" through Value, so a key missing from kPhoneItemKeys
    // counts as 0.
    return scores.Value("int") + scores.Value("float");
}

std::optional<std::pair<int, int>> PhoneScreenSize(const PhoneInformation& information) {
    const std::string& text = information.screen;
    // Tries each 'x' in turn until one has digits on both sides: "max 1080x2340" passes over the
    // 'x' of "max" and gives (1080, 2340).
    for (std::size_t x = text.find('x'); x != std::string::npos; x = text.find('x', x + 1)) {
        std::size_t start = x;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
        std::size_t end = x + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (start == x || end == x + 1) continue;
        int width = 0;
        int height = 0;
        const auto first = std::from_chars(text.data() + start, text.data() + x, width);
        const auto second = std::from_chars(text.data() + x + 1, text.data() + end, height);
        // A side too long for int is passed over; a side of 0 is accepted here and left to the
        // caller.
        if (first.ec != std::errc() || second.ec != std::errc()) continue;
        return std::pair{width, height};
    }
    return std::nullopt;
}

}  // namespace tessel
