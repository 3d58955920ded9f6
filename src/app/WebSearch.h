#pragma once
// Web searches for hardware names: the address of the search for a text.
#include <string>
#include <string_view>

namespace tessel {

/// The search address: the Chinese search engine with the Chinese UI, else Google. An empty text
/// or the search box's placeholder searches for "Tessel".
std::string WebSearchUrl(std::string_view text, bool chineseUi);

}  // namespace tessel
