/*
 * Checks the cookie helpers: CookieDomainMatches decides whether a host may receive a domain's
 * cookies, StoreSetCookie parses one Set-Cookie value into a jar vector by adding, replacing or
 * refusing an entry, and CookieHeaderFor joins the jar entries that match a host into one Cookie
 * header value.
 */
#include "net/TCookieRec.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(Cookies, DomainMatchesOnlyWholeLabels) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    // A domain matches when it equals the host or ends it right after a dot, compared without
    // regard to case; numeric addresses need an exact match, and an empty host matches nothing.
    const Case cases[] = {
        {"www.example.com", "example.com", true},
        {"a.b.example.com", "example.com", true},
        {"EXAMPLE.com", "example.COM", true},
        {"example.com", "example.com", true},
        {"badexample.com", "example.com", false},   // contains the letters, not the domain
        {"example.com", "www.example.com", false},  // a parent never gets a child's cookies
        {"example.com.evil.net", "example.com", false},
        {"127.0.0.1", "0.0.1", false},  // addresses match only exactly
        {"127.0.0.1", "127.0.0.1", true},
        {"", "example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CookieDomainMatches(c.host, c.domain), c.matches) << c.host << " " << c.domain;
}

TEST(Cookies, SameNameAndDomainIsReplaced) {
    std::vector<TCookieRec> jar;
    EXPECT_TRUE(StoreSetCookie(jar, "sid=1; Path=/; HttpOnly", "www.example.com"));
    EXPECT_TRUE(StoreSetCookie(jar, " sid = 2 ; expires=Wed, 09 Jun 2021 10:18:14 GMT", "WWW.example.com"));
    EXPECT_TRUE(StoreSetCookie(jar, "sid=3; Domain=.example.com", "www.example.com"));
    // The second cookie replaced the first in place because the name is the same and the host,
    // compared without case, gives the same lowercased domain. The record keeps no Path or expiry.
    // Domain=.example.com loses its dot, so sid=3 is a separate entry.
    EXPECT_EQ(jar, (std::vector<TCookieRec>{{"sid", "2", "www.example.com"}, {"sid", "3", "example.com"}}));
}

TEST(Cookies, ForeignAndMalformedCookiesAreRefused) {
    std::vector<TCookieRec> jar;
    for (const char* header :
         {"a=1; Domain=other.com", "a=1; domain=sub.www.example.com", "a=1; Domain=com", "a=1; Domain=.com", "=novalue",
          "; Domain=example.com", "a=1\r\nX-Injected: 1", "a=\x01"}) {
        // Refused: a domain that is neither the host nor its parent, a child of the host, a bare
        // top-level domain with or without its dot, an empty name, a CR LF inside the value and a
        // control byte.
        EXPECT_FALSE(StoreSetCookie(jar, header, "www.example.com")) << header;
    }
    EXPECT_TRUE(jar.empty());
    EXPECT_TRUE(StoreSetCookie(jar, "flag", "www.example.com"));  // a name without a value
    EXPECT_EQ(jar, (std::vector<TCookieRec>{{"flag", "", "www.example.com"}}));
}

TEST(Cookies, HeaderCarriesMatchingCookiesInJarOrder) {
    const std::vector<TCookieRec> jar = {
        {"a", "1", "example.com"}, {"b", "2", "www.example.com"},     {"c", "3", "other.com"},
        {"d", "4", "xample.com"},  {"e", "5", "img.www.example.com"},
    };
    // d is left out because xample.com is not a whole-label suffix, and e, a child of the host, is
    // not sent to its parent.
    EXPECT_EQ(CookieHeaderFor(jar, "www.example.com"), "a=1; b=2");
    EXPECT_EQ(CookieHeaderFor(jar, "example.com"), "a=1");
    EXPECT_EQ(CookieHeaderFor(jar, "nothing.net"), "");
}

}  // namespace
}  // namespace tessel
