#pragma once
// Readers of the parts of an HTTP reply that come from the server: the status line, header lines,
// Content-Length and Content-Range. Each takes the bytes as they arrived and refuses anything
// malformed or out of range instead of guessing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct HttpHeaderField {
    std::string name;
    std::string value;

    bool operator==(const HttpHeaderField&) const = default;
};

/// The status code of a status line ("HTTP/1.1 206 Partial Content", "HTTP/2 200"): three digits
/// from 100 to 999 after an "HTTP/" version. Nothing for any other line.
std::optional<int> ParseStatusLine(std::string_view line);

/// One header line without its line end: name (a token) and the value with surrounding blanks
/// trimmed. Nothing when there is no ':' or the name is empty or holds blanks or controls.
std::optional<HttpHeaderField> ParseHeaderLine(std::string_view line);

/// A Content-Length value: decimal digits only (surrounding blanks allowed), at most 2^53.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

/// A byte range reply "bytes FIRST-LAST/TOTAL"; TOTAL may be "*" (unknown).
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;

    bool operator==(const ContentRange&) const = default;
};

/// Nothing unless the unit is "bytes", FIRST <= LAST and LAST < TOTAL when TOTAL is known.
std::optional<ContentRange> ParseContentRange(std::string_view value);

/// Case-insensitive comparison of ASCII header names.
bool HeaderNameEquals(std::string_view a, std::string_view b);

/// The value of the first field named `name`, compared case-insensitively.
std::optional<std::string> FindHeader(const std::vector<HttpHeaderField>& fields, std::string_view name);

/// Lower-case ASCII copy.
std::string AsciiLower(std::string_view text);

/// The text without leading and trailing blanks (space and tab).
std::string_view TrimBlanks(std::string_view text);

}  // namespace tessel
