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

/// How many redirects a request follows at most.
inline constexpr int kMaxRedirects = 10;

/// True for the statuses that redirect (301, 302, 303, 307, 308).
constexpr bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// The absolute URL a Location value points to, relative to `base`; nothing when it is not an
/// http or https URL.
std::optional<std::string> ResolveRedirect(std::string_view base, std::string_view location);

/// The Referer the download engine sends: the URL (without its query) up to and including its
/// last "/" or "\", followed by "index.htm".
std::string DownloadReferer(std::string_view url);

}  // namespace tessel
