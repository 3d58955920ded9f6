#pragma once
// The cookie jar of an HTTP client object: what a Set-Cookie header stores and which cookies a
// request to a host carries.
//
// A cookie is identified by its domain and name. A cookie without a Domain attribute belongs to
// the host that set it. A Domain attribute is honoured only when the host lies in that domain (the
// host itself or a dot-separated suffix of it) and the domain has at least two labels; any other
// Set-Cookie is refused, so one site cannot plant cookies for another. A request carries the
// cookies whose domain is its host or a dot-separated parent of it, never those of a host that
// merely contains the same letters.
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct TCookieRec {
    std::string name;
    std::string value;
    /// Lower case, without a leading dot.
    std::string domain;

    bool operator==(const TCookieRec&) const = default;
};

/// True when `host` lies in `domain`: equal, or ending in "." + domain (both compared in lower case).
bool CookieDomainMatches(std::string_view host, std::string_view domain);

/// Stores the cookie of one Set-Cookie header value sent by `requestHost`: an existing cookie
/// with the same domain and name gets the new value, otherwise the cookie is appended. Path,
/// expiry and other attributes are not kept. False when the header was refused (no name, or a
/// foreign domain).
bool StoreSetCookie(std::vector<TCookieRec>& jar, std::string_view headerValue, std::string_view requestHost);

/// The value of the Cookie header for a request to `host`: "a=1; b=2" in jar order, empty when no
/// cookie applies.
std::string CookieHeaderFor(const std::vector<TCookieRec>& jar, std::string_view host);

}  // namespace tessel
