#pragma once
/// Base64 with the standard alphabet and "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

std::string Base64Encode(std::string_view bytes);

/// Decodes leniently as the driver service's replies need: characters outside the alphabet (line
/// breaks, blanks) are skipped, decoding stops at the first "=", and a trailing group of fewer than
/// two characters is dropped. Never fails.
std::string Base64DecodeLenient(std::string_view text);

/// Decodes strictly, as received reports need: blanks and line breaks are skipped, any other
/// character outside the alphabet, a wrong length or misplaced "=" refuses the text.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tessel
