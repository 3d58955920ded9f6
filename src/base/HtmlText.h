#pragma once
// Text put into HTML: the purchase list's cells, the ranking page and the configuration picture.
#include <string>
#include <string_view>

namespace tessel {

/// `text` with &, <, >, " and ' as character references: safe inside elements and quoted
/// attributes of HTML and SVG.
std::string EscapeHtml(std::string_view text);

}  // namespace tessel
