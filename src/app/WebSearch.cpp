#include "app/WebSearch.h"

#include "core/TextHelpers.h"

namespace tessel {

std::string WebSearchUrl(std::string_view text, bool chineseUi) {
    constexpr std::string_view kPlaceholder = "搜索与鼠标点击项目相关的资讯或驱动";
    if (text.empty() || text == kPlaceholder) text = "Tessel";
    // Our texts are UTF-8 already: the term is encoded from those bytes.
    const std::string term = EncodeSearchTerm(text);
    if (chineseUi) return "https://www.so.com/s?ie=utf-8&src=tessel&q=" + term + "&_re=0";
    return "https://www.google.com/search?ie=utf-8&hl=en&q=" + term;
}

}  // namespace tessel
