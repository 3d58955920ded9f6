#pragma once
// URLs as the HTTP layer uses them: only http and https, split into the parts a request needs,
// and the target of a redirect resolved against the URL that answered it.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

struct HttpUrlParts {
    std::string scheme;  ///< "http" or "https", lower case
    std::string host;    ///< lower case; an IPv6 address without brackets
    int port = 0;        ///< the port written in the URL, or the scheme's own
    std::string path;    ///< "/" when the URL has none
    std::string query;   ///< without the "?"; empty when none
};

/// The parts of an absolute http or https URL; nothing for another scheme or a malformed URL.
std::optional<HttpUrlParts> ParseHttpUrl(std::string_view url);

/// The absolute URL a Location value points to, relative to `base`; nothing when it is not an
/// http or https URL.
std::optional<std::string> ResolveRedirect(std::string_view base, std::string_view location);

/// The Referer the download engine sends: the URL (without its query) up to and including its
/// last "/" or "\", followed by "index.htm".
std::string DownloadReferer(std::string_view url);

}  // namespace tessel
