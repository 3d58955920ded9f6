/*
 * Checks the form and URL encoding helpers. UrlEncode escapes every byte except ASCII letters and
 * digits, with space becoming "+". QueryValueEncode also leaves "-_.~" unescaped. UrlDecode
 * reverses both and copies malformed escapes as they stand. ParseFormQuery splits pairs in order.
 */
#include "net/FormEncoding.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(FormEncoding, UrlEncodeKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string text;
        const char* encoded;
    };
    const Case cases[] = {
        {"AZaz09", "AZaz09"},
        {"a b", "a+b"},
        {"-_.~*'()", "%2D%5F%2E%7E%2A%27%28%29"},
        {"a&b=c/d?e%f+g", "a%26b%3Dc%2Fd%3Fe%25f%2Bg"},
        {"中", "%E4%B8%AD"},     // UTF-8, byte by byte
        {"\xD6\xD0", "%D6%D0"},  // the same character in CP936
        {std::string("\0\n\xff", 3), "%00%0A%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.encoded;
}

TEST(FormEncoding, QueryValuesKeepTheUnreservedMarks) {
    // Despite the test name, "*'()" are still escaped; only "-_.~" pass through unchanged.
    EXPECT_EQ(QueryValueEncode("-_.~*'() a&b#c"), "-_.~%2A%27%28%29+a%26b%23c");
    EXPECT_EQ(QueryValueEncode(std::string("\0x", 2)), "%00x");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // All 256 byte values survive a round trip through QueryValueEncode and UrlDecode.
    EXPECT_EQ(UrlDecode(QueryValueEncode(all)), all);
}

TEST(FormEncoding, DecodeIsTheReverseAndLeavesBrokenEscapes) {
    const std::string all = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
        return bytes;
    }();
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
    // Hex digits are accepted in either case.
    EXPECT_EQ(UrlDecode("a+b%2b%e4%B8%ad"), "a b+中");
    // A lone "%", a one-digit escape and non-hex digits are all copied literally.
    EXPECT_EQ(UrlDecode("100%"), "100%");
    EXPECT_EQ(UrlDecode("%4"), "%4");
    EXPECT_EQ(UrlDecode("%zz%4g"), "%zz%4g");
}

TEST(FormEncoding, QueryPairsKeepTheirOrder) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ParseFormQuery("pid=Tessel&type=open&mid=a+b%7Cc"),
              (Pairs{{"pid", "Tessel"}, {"type", "open"}, {"mid", "a b|c"}}));
    EXPECT_EQ(ParseFormQuery("b=2&a=1&b=3"), (Pairs{{"b", "2"}, {"a", "1"}, {"b", "3"}}));
    // Empty segments between "&" are dropped. A key without "=" gets an empty value, and an empty
    // key is kept.
    EXPECT_EQ(ParseFormQuery("&&flag&x=&=y"), (Pairs{{"flag", ""}, {"x", ""}, {"", "y"}}));
    // Only the first "=" splits a pair, so "p=x=y" gives the value "x=y".
    EXPECT_EQ(ParseFormQuery("content=a|b|c&p=x=y"), (Pairs{{"content", "a|b|c"}, {"p", "x=y"}}));
    EXPECT_TRUE(ParseFormQuery("").empty());
}

}  // namespace
}  // namespace tessel
