/*
 * Tests three URL helpers: parsing of http and https URLs only, resolving a redirect Location
 * against the page that sent it, and deriving an index-page referer from a download URL.
 */
#include "net/HttpUrl.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(HttpUrl, PartsOfHttpAndHttpsUrls) {
    // The scheme and host come out in lower case, while the query keeps its percent escapes
    // unchanged.
    const auto parts = ParseHttpUrl("HTTP://Files.Example.com:8080/dir/file.exe?a=1&b=%E4");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "http");
    EXPECT_EQ(parts->host, "files.example.com");
    EXPECT_EQ(parts->port, 8080);
    EXPECT_EQ(parts->path, "/dir/file.exe");
    EXPECT_EQ(parts->query, "a=1&b=%E4");

    // With no port given, https defaults to 443, and an empty path becomes "/".
    EXPECT_EQ(ParseHttpUrl("https://example.com")->port, 443);
    EXPECT_EQ(ParseHttpUrl("https://example.com")->path, "/");
    // The brackets around an IPv6 host are dropped from the parsed host.
    EXPECT_EQ(ParseHttpUrl("http://[::1]:81/")->host, "::1");
    for (const char* bad :
         {"ftp://example.com/file", "file:///etc/passwd", "example.com/path", "http://", "", "http://a b/"}) {
        EXPECT_FALSE(ParseHttpUrl(bad)) << bad;
    }
}

TEST(HttpUrl, RedirectTargets) {
    struct Case {
        const char* base;
        const char* location;
        std::optional<std::string> resolved;
    };
    // A relative location replaces the last path segment and drops the base query. A
    // scheme-relative one keeps the scheme but not the base port 81. A fragment is dropped. A
    // non-http scheme or an empty location gives no target.
    const Case cases[] = {
        {"http://a.example/dir/page?x=1", "other", "http://a.example/dir/other"},
        {"http://a.example/dir/page", "/root?y=2", "http://a.example/root?y=2"},
        {"http://a.example:81/dir/page", "//b.example/x", "http://b.example/x"},
        {"http://a.example/", "https://b.example:8443/z#part", "https://b.example:8443/z"},
        {"http://a.example/", "ftp://b.example/x", std::nullopt},
        {"http://a.example/", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveRedirect(c.base, c.location), c.resolved) << c.location;
}

TEST(HttpUrl, DownloadRefererEndsInIndexPage) {
    EXPECT_EQ(DownloadReferer("http://a.example/dir/file.exe"), "http://a.example/dir/index.htm");
    // A backslash counts as a path separator and is kept. A slash inside the query does not count.
    EXPECT_EQ(DownloadReferer("http://a.example/dir\\file.exe"), "http://a.example/dir\\index.htm");
    EXPECT_EQ(DownloadReferer("http://a.example/dir/file.exe?from=x/y"), "http://a.example/dir/index.htm");
    EXPECT_EQ(DownloadReferer("http://a.example/"), "http://a.example/index.htm");
}

}  // namespace
}  // namespace tessel
