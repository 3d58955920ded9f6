/*
 * Tests the HTTP header parsers. A status line needs an "HTTP/" prefix and a three-digit code from
 * 100 upward. A header line needs a token name before its colon. Content-Length takes plain
 * decimal digits up to 2^53. Content-Range takes "bytes first-last/total" with a total or "*".
 * FindHeader ignores case.
 */
#include "net/HttpHeaders.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(HttpHeaders, StatusLine) {
    struct Case {
        const char* line;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"HTTP/1.1 206 Partial Content", 206},
        {"HTTP/1.0 404 Not Found", 404},
        {"HTTP/2 200", 200},
        {"HTTP/1.1 100 Continue", 100},
        {"HTTP/1.1 99 Low", std::nullopt},
        {"HTTP/1.1 2000 OK", std::nullopt},
        {"HTTP/1.1 2x0 OK", std::nullopt},
        {"ICY 200 OK", std::nullopt},
        {"Content-Length: 5", std::nullopt},
        {"HTTP/1.1", std::nullopt},
        {"", std::nullopt},
    };
    // "99" and "2000" fail because the code must have exactly three digits; "ICY" fails for
    // lacking the "HTTP/" prefix.
    for (const auto& c : cases) EXPECT_EQ(ParseStatusLine(c.line), c.status) << c.line;
}

TEST(HttpHeaders, HeaderLine) {
    // Spaces and tabs around the value are trimmed, and only the first colon splits the line.
    EXPECT_EQ(ParseHeaderLine("Content-Type:  text/plain \t"), (HttpHeaderField{"Content-Type", "text/plain"}));
    EXPECT_EQ(ParseHeaderLine("X-Empty:"), (HttpHeaderField{"X-Empty", ""}));
    EXPECT_EQ(ParseHeaderLine("Location: http://a/b?c=d:e"), (HttpHeaderField{"Location", "http://a/b?c=d:e"}));
    // An empty name, or a name containing a space, a tab or a parenthesis, is rejected.
    for (const char* bad : {"no colon", ": value", "Bad Name: x", "Bad\tName: x", "Bad(Name): x"}) {
        EXPECT_FALSE(ParseHeaderLine(bad)) << bad;
    }
}

TEST(HttpHeaders, ContentLength) {
    EXPECT_EQ(ParseContentLength("100000"), 100000u);
    EXPECT_EQ(ParseContentLength(" 0 "), 0u);
    // 2^53 is the largest accepted length; 2^53 + 1 is rejected.
    EXPECT_EQ(ParseContentLength("9007199254740992"), 9007199254740992u);  // 2^53
    for (const char* bad : {"", "-1", "+5", "12a", "1 2", "0x10", "9007199254740993", "99999999999999999999"}) {
        EXPECT_FALSE(ParseContentLength(bad)) << bad;
    }
}

TEST(HttpHeaders, ContentRange) {
    EXPECT_EQ(ParseContentRange("bytes 24576-99999/100000"), (ContentRange{24576, 99999, 100000}));
    EXPECT_EQ(ParseContentRange("Bytes 0-0/1"), (ContentRange{0, 0, 1}));
    EXPECT_EQ(ParseContentRange("bytes 5-9/*"), (ContentRange{5, 9, std::nullopt}));
    for (const char* bad : {"bytes */100000", "bytes 10-5/100", "bytes 0-100/100", "items 0-1/2", "bytes 1-2",
                            "bytes -5/10", "bytes 1-2/x", ""}) {
        EXPECT_FALSE(ParseContentRange(bad)) << bad;
    }
}

TEST(HttpHeaders, FindHeaderIgnoresCase) {
    const std::vector<HttpHeaderField> fields = {{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}};
    // With duplicate names, the first field's value is returned.
    EXPECT_EQ(FindHeader(fields, "SET-COOKIE"), "a=1");
    EXPECT_FALSE(FindHeader(fields, "Cookie"));
}

}  // namespace
}  // namespace tessel
