/*
 * Checks that AppendToFile creates a file, appends whole writes from concurrent threads without
 * splitting them, and fails when the folder is missing; also checks that LocalNow gives fields in
 * calendar ranges.
 */
#include "platform/AppendFile.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/LocalTime.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

TEST(AppendFile, CreatesThenAppendsWholeWritesFromManyThreads) {
    test::TempDir folder;
    const auto file = folder / "log.txt";
    ASSERT_TRUE(AppendToFile(file, "first\r\n"));
    // An empty write still succeeds and leaves the text unchanged.
    ASSERT_TRUE(AppendToFile(file, ""));
    EXPECT_EQ(test::ReadFile(file), "first\r\n");

    // Lines of concurrent writers never overwrite or split each other.
    std::vector<std::thread> writers;
    for (char c = 'a'; c < 'e'; ++c) {
        writers.emplace_back([&, c] {
            for (int i = 0; i < 200; ++i) AppendToFile(file, std::string(40, c) + "\n");
        });
    }
    for (auto& writer : writers) writer.join();
    const std::string text = test::ReadFile(file);
    // 7 bytes of "first\r\n" plus 4 writers × 200 lines × 41 bytes each gives 32807.
    EXPECT_EQ(text.size(), 7U + 4 * 200 * 41);
    // Stepping in 41-byte strides from offset 7, each line must be 40 copies of its first
    // character and a newline; an interleaved write breaks that.
    for (std::size_t line = 7; line < text.size(); line += 41) {
        EXPECT_EQ(text.substr(line, 41), std::string(40, text[line]) + "\n") << "at " << line;
    }
    EXPECT_FALSE(AppendToFile(folder / "missing" / "log.txt", "x"));
}

TEST(LocalTime, NowIsAPlausibleDate) {
    const LocalDateTime now = LocalNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
}

}  // namespace
}  // namespace tessel::platform
