/*
 * Parses Set-Cookie header values into a jar of records, each holding a name, a value and a
 * lower-case domain, and builds the Cookie header for a host back from that jar. Both directions
 * use CookieDomainMatches for the host-in-domain test.
 */
#include "net/TCookieRec.h"

#include <algorithm>

#include "net/HttpHeaders.h"

namespace tessel {
namespace {

// Cookie names and values are kept to what fits in one header line of ours.
constexpr std::size_t kMaxCookieText = 4096;

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // A tab is allowed; every other C0 control character, and DEL, is refused.
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

bool IsAddressLiteral(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;  // IPv6
    return !host.empty() &&
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

bool CookieDomainMatches(std::string_view host, std::string_view domain) {
    if (host.empty() || domain.empty()) return false;
    const std::string lowerHost = AsciiLower(host);
    const std::string lowerDomain = AsciiLower(domain);
    if (lowerHost == lowerDomain) return true;
    if (lowerHost.size() <= lowerDomain.size() || IsAddressLiteral(lowerHost)) return false;
    // For host "shop.example.com" and domain "example.com", the last 11 characters match and the
    // character before them is '.', so it is true; "badexample.com" fails because that character
    // is 'd'.
    return lowerHost.compare(lowerHost.size() - lowerDomain.size(), lowerDomain.size(), lowerDomain) == 0 &&
           lowerHost[lowerHost.size() - lowerDomain.size() - 1] == '.';
}

bool StoreSetCookie(std::vector<TCookieRec>& jar, std::string_view headerValue, std::string_view requestHost) {
    std::vector<std::string_view> items;
    while (true) {
        const auto semicolon = headerValue.find(';');
        // Splits on every semicolon; an empty header still yields one empty item, so items.front()
        // below always exists.
        items.push_back(TrimBlanks(headerValue.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) break;
        headerValue.remove_prefix(semicolon + 1);
    }
    const std::string_view first = items.front();
    const auto equals = first.find('=');
    const std::string_view name = TrimBlanks(first.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(first.substr(equals + 1));
    // A value may be empty, and a first item without '=' gives an empty value.
    if (name.empty() || name.size() > kMaxCookieText || value.size() > kMaxCookieText) return false;
    // The pair goes back out in a header line of ours.
    if (HasControlCharacter(name) || HasControlCharacter(value)) return false;

    std::string domain;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const auto itemEquals = items[i].find('=');
        if (itemEquals == std::string_view::npos) continue;
        // When there are several Domain attributes, the last one wins.
        if (HeaderNameEquals(TrimBlanks(items[i].substr(0, itemEquals)), "domain")) {
            std::string_view attribute = TrimBlanks(items[i].substr(itemEquals + 1));
            if (!attribute.empty() && attribute.front() == '.') attribute.remove_prefix(1);
            domain = AsciiLower(attribute);
        }
    }
    const std::string host = AsciiLower(requestHost);
    if (domain.empty()) {
        domain = host;
    } else if (domain != host && (domain.find('.') == std::string::npos || !CookieDomainMatches(host, domain))) {
        // A bare top-level name would reach every site under it.
        return false;
    }
    // Reached when no Domain is given and the request host is empty.
    if (domain.empty()) return false;

    const auto existing = std::find_if(jar.begin(), jar.end(), [&](const TCookieRec& cookie) {
        // Names are compared case-sensitively, while domains are already lower case.
        return cookie.domain == domain && cookie.name == name;
    });
    if (existing != jar.end()) {
        existing->value = value;
    } else {
        jar.push_back(TCookieRec{std::string(name), std::string(value), domain});
    }
    return true;
}

std::string CookieHeaderFor(const std::vector<TCookieRec>& jar, std::string_view host) {
    std::string header;
    for (const auto& cookie : jar) {
        if (!CookieDomainMatches(host, cookie.domain)) continue;
        if (!header.empty()) header += "; ";
        header += cookie.name;
        header += '=';
        header += cookie.value;
    }
    return header;
}

}  // namespace tessel
