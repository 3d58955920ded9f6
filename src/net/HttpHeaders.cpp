/*
 * Reads the server's side of an HTTP reply into plain values: status codes, name and value fields,
 * Content-Length and Content-Range. The parsers share blank trimming, ASCII case folding and a
 * token-character test, and the rest of the net code uses them too. ParseDecimal is the one number
 * reader behind both lengths and ranges, so both share its limits of 16 characters and 2^53. Every
 * parser answers nullopt rather than a partial result.
 */
#include "net/HttpHeaders.h"

#include <charconv>

namespace tessel {
namespace {

// Content lengths and positions beyond 2^53 bytes are no real file; refusing them keeps every
// later sum far from overflow.
constexpr std::uint64_t kLargestLength = std::uint64_t{1} << 53;

// Bytes up to space, DEL and everything from 0x80 fail on the unsigned range check. Of the
// printable rest, only the separators listed below fail: "Content-Length" passes, "Bad Name" fails
// at its space.
bool IsTokenCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '@':
        case ',':
        case ';':
        case ':':
        case '\\':
        case '"':
        case '/':
        case '[':
        case ']':
        case '?':
        case '=':
        case '{':
        case '}':
            return false;
        default:
            return true;
    }
}

// At most 16 characters keeps from_chars well inside uint64. from_chars takes no sign or blank,
// and the end check refuses trailing bytes, so "12a" gives nothing. 2^53 itself is accepted,
// 9007199254740993 is not.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > kLargestLength) return std::nullopt;
    return value;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool HeaderNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::string> FindHeader(const std::vector<HttpHeaderField>& fields, std::string_view name) {
    for (const auto& field : fields) {
        if (HeaderNameEquals(field.name, name)) return field.value;
    }
    return std::nullopt;
}

// The code is the three characters after the first space. For "HTTP/1.1 206 Partial Content" the
// space is at 8, the code is "206" and line[12] is a space, so the answer is 206. "HTTP/2 200"
// ends after the code and gives 200; "HTTP/1.1 2000" fails because line[12] is '0'.
std::optional<int> ParseStatusLine(std::string_view line) {
    constexpr std::string_view kPrefix = "HTTP/";
    if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto code = line.substr(space + 1, 3);
    if (code.size() != 3) return std::nullopt;
    int value = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 100) return std::nullopt;
    // The code ends the line or is followed by the reason phrase.
    if (line.size() > space + 4 && line[space + 4] != ' ') return std::nullopt;
    return value;
}

std::optional<HttpHeaderField> ParseHeaderLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto name = line.substr(0, colon);
    for (char c : name) {
        if (!IsTokenCharacter(c)) return std::nullopt;
    }
    return HttpHeaderField{std::string(name), std::string(TrimBlanks(line.substr(colon + 1)))};
}

std::optional<std::uint64_t> ParseContentLength(std::string_view value) {
    return ParseDecimal(TrimBlanks(value));
}

// Trace of "bytes 0-99/1000": the unit and its trailing space, compared case-insensitively, are
// removed. The dash is at 1 and the slash at 4, giving first 0, last 99 and total 1000.
// "0-1000/1000" fails on last >= total, and a total of "*" stays nullopt.
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = TrimBlanks(value);
    constexpr std::string_view kUnit = "bytes ";
    if (value.size() < kUnit.size() || !HeaderNameEquals(value.substr(0, kUnit.size()), kUnit)) return std::nullopt;
    value = TrimBlanks(value.substr(kUnit.size()));
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const auto first = ParseDecimal(value.substr(0, dash));
    const auto last = ParseDecimal(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const auto totalText = value.substr(slash + 1);
    if (totalText != "*") {
        range.total = ParseDecimal(totalText);
        if (!range.total || *last >= *range.total) return std::nullopt;
    }
    return range;
}

}  // namespace tessel
