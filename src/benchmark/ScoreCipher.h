#pragma once
// The cipher of the score exchanges: the report body, the machine id and the score in the rank
// queries, and the rank data the service answers with. Blowfish-CBC over the zero-padded text
// (base/ReportCipher.h) with the report key, written as standard Base64 with "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

/// The Base64 of the enciphered `plain`; nothing when the cipher is unavailable.
std::optional<std::string> EncipherScoreText(std::string_view plain, std::string_view key);

/// The plain text of a Base64 cipher text: decoded (characters outside the alphabet skipped),
/// padded with zero bytes to whole blocks, deciphered, cut at the first zero byte. Nothing when the
/// text does not decode or the cipher is unavailable.
std::optional<std::string> DecipherScoreText(std::string_view base64, std::string_view key);

/// Every byte that is not an ASCII letter or digit becomes "%" and two upper-case hexadecimal
/// digits: a Base64 value's "+", "/" and "=" survive a query string.
std::string PercentEncode(std::string_view text);

}  // namespace tessel
