#pragma once
// Finds which vendor a product or vendor text names, by the patterns of the vendor table.
#include <string_view>

#include "VendorTable.h"

namespace tessel::vendor {

/// The vendor named first in `text` ("WD_BLACK SN850X" → wd, "ASUS GeForce RTX 3060" → asus), or
/// nullptr when no pattern of the table matches. Where two patterns match at the same place, the
/// longer one wins.
const VendorEntry* RecogniseVendor(std::string_view text);

/// The entry whose key is `key`, ASCII letter case ignored, or nullptr.
const VendorEntry* FindVendorByKey(std::string_view key);

/// Whether one pattern word ('#' digit, '@' letter, '$' hexadecimal digit, trailing '*' any rest)
/// matches one lower-case word of a text.
bool PatternWordMatches(std::string_view patternWord, std::string_view word);

}  // namespace tessel::vendor
