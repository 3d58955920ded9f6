#include "app/RegexCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessel {
namespace {

TEST(RegexCapture, CapturesGroupsCaseInsensitively) {
    struct Case {
        const char* text;
        const char* pattern;
        int group;
        const char* captured;
    };
    const Case cases[] = {
        {"NVIDIA GeForce GTX 280", R"(geforce\s+(gtx|gt)?\s*(\d+))", 2, "280"},
        {"NVIDIA GeForce GTX 280", R"(geforce\s+(gtx|gt)?\s*(\d+))", 1, "GTX"},  // the text's own case
        {"NVIDIA GeForce GTX 280", R"(geforce\s+(gtx|gt)?\s*(\d+))", 0, "GeForce GTX 280"},
        {"GeForce 210", R"(geforce\s+(gtx|gt)?\s*(\d+))", 1, ""},  // the group took no part
        {"GeForce 210", R"(geforce\s+(\d+))", 2, ""},              // no such group
        {"GeForce 210", R"(geforce\s+(\d+))", -1, ""},
        {"Radeon", "geforce", 0, ""},
        {"Radeon", "(unclosed", 0, ""},  // invalid patterns never match
        {"型号: 联想 E40", R"(型号: (\S+))", 1, "联想"},
        {"a\xFF\xFE b12", R"(b(\d+))", 1, "12"},  // invalid UTF-8 elsewhere in the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegexCapture(c.text, c.pattern, c.group), c.captured) << c.text << " ~ " << c.pattern;
    }
    EXPECT_TRUE(RegexMatches("QUADRO fx", "quadro"));
    EXPECT_FALSE(RegexMatches("quadro", "(unclosed"));
}

// Many threads, more distinct patterns than the cache keeps: every answer stays right while the
// cache is filled and emptied under them.
TEST(RegexCapture, ThreadsShareTheCacheSafely) {
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 700; ++i) {
                const int n = (i * 7 + t) % 700;
                const std::string pattern = "id" + std::to_string(n) + R"(=(\w+))";
                const std::string text = "x ID" + std::to_string(n) + "=value" + std::to_string(n) + " y";
                if (RegexCapture(text, pattern, 1) != "value" + std::to_string(n)) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tessel
