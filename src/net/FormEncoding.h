#pragma once
// The form encoding of query values and form bodies: what the program sends (UrlEncode) and what
// the web-service stand-in reads back.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel {

/// ASCII letters and digits stay as they are, a space becomes "+", every other byte becomes "%"
/// and two upper-case hexadecimal digits, so a multi-byte character is encoded byte by byte.
std::string UrlEncode(std::string_view text);

/// As UrlEncode, but the unreserved marks "-", ".", "_" and "~" stay as they are: a query value
/// that reads as it was meant in logs ("p_run", "1.0.2").
std::string QueryValueEncode(std::string_view text);

/// The reverse for form data: "+" becomes a space and "%XY" the byte XY. A "%" not followed by two
/// hexadecimal digits stays as it is.
std::string UrlDecode(std::string_view text);

/// The name and value pairs of a query or form body ("a=1&b=x+y"), decoded, in their order. A
/// pair without "=" has an empty value; empty pairs are skipped.
std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query);

}  // namespace tessel
