#pragma once
// The product's names and addresses that captions and links share.
#include <string_view>

namespace tessel {

/// The product name at the head of every caption.
inline constexpr std::string_view kProductName = "Tessel";

/// The host of the product web site, shown in window captions after the product name. It names
/// no real site: the program's web services are local stand-ins.
inline constexpr std::string_view kSiteHost = "tessel.example";

/// The forum page that the driver message's "访问论坛" link opens.
inline constexpr std::string_view kForumUrl = "https://tessel.example/forum/";

/// The product web site, its English edition, and where feedback mail goes.
inline constexpr std::string_view kProductSiteUrl = "https://tessel.example/";
inline constexpr std::string_view kEnglishProductSiteUrl = "https://tessel.example/en/";
inline constexpr std::string_view kFeedbackAddress = "feedback@tessel.example";

}  // namespace tessel
