/*
 * Checks what TLogger writes to its file. Each line is a timestamp, " : " and the text, ended by
 * CR LF, and an injected clock makes every stamp predictable. The tests cover appending to an
 * existing file and moving a file of kRotateSize bytes or more to the ".bak" name when a logger
 * starts on it. They also cover logging with an empty path or an unopenable file, which does
 * nothing, and several threads logging at once, which must still produce whole lines. Lines splits
 * the file back into lines for the threaded check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TLogger.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using test::ReadFile;
using test::WriteFile;

// The returned clock reports the same time on every call, so the expected lines can be written out
// literally.
TLogger::Clock FixedClock(TLogger::Timestamp time) {
    return [time] { return time; };
}

// Splits on CR LF only, so a bare LF stays inside a line. A last piece without CR LF gets "<no CR
// LF>" appended, which makes a torn final line fail the later checks. For example, "a\r\nb" gives
// {"a", "b<no CR LF>"} and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class TLoggerTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    // Each test gets a fresh temporary folder, so the log and backup paths never carry files over
    // from another test.
    std::filesystem::path m_path = m_dir / "Kestrix.log";
    std::filesystem::path m_backup = m_dir / "Kestrix.log.bak";
};

TEST_F(TLoggerTest, LinesHaveAFixedFormInCodePage936) {
    TLogger logger(m_path, FixedClock({2024, 3, 5, 7, 8, 9}));
    logger.Log("驱动安装成功");
    logger.Log("");
    // The expectation below shows CR and LF each turning into one space, so "\r\n" becomes two
    // spaces and the whole entry stays on one line.
    logger.Log("two\r\nlines\nin one");
    logger.LogFmt("%s: %d of %u, %.2f", "下载", -3, 7u, 0.5);
    EXPECT_EQ(ReadFile(m_path),
              "2024-03-05 07:08:09 : \xC7\xFD\xB6\xAF\xB0\xB2\xD7\xB0\xB3\xC9\xB9\xA6\r\n"
              "2024-03-05 07:08:09 : \r\n"
              "2024-03-05 07:08:09 : two  lines in one\r\n"
              "2024-03-05 07:08:09 : \xCF\xC2\xD4\xD8: -3 of 7, 0.50\r\n");
    // FormatLine zero-pads the year to four digits and the other fields to two, so year 987 prints
    // as 0987 and second 5 as 05. It adds no CR LF.
    EXPECT_EQ(TLogger::FormatLine({987, 12, 31, 23, 59, 5}, "x"), "0987-12-31 23:59:05 : x");
}

TEST_F(TLoggerTest, LogsAreAppendedAcrossInstances) {
    WriteFile(m_path, "earlier\r\n");
    TLogger(m_path, FixedClock({2024, 1, 2, 3, 4, 5})).Log("later");
    EXPECT_EQ(ReadFile(m_path), "earlier\r\n2024-01-02 03:04:05 : later\r\n");
}

TEST_F(TLoggerTest, ALogOfOneMebibyteIsMovedAsideAtStart) {
    struct Case {
        std::size_t size;
        bool oldBackup;
        bool moved;
    };
    // The sizes straddle the limit. One byte under stays in place and is appended to, while
    // exactly kRotateSize or more is moved; the backup's size then equals the old log's size even
    // when an older backup was there.
    const Case cases[] = {
        {TLogger::kRotateSize - 1, false, false},   {TLogger::kRotateSize - 1, true, false},
        {TLogger::kRotateSize, false, true},        {TLogger::kRotateSize, true, true},  // an older backup is replaced
        {TLogger::kRotateSize + 5000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.oldBackup ? " with an old backup" : ""));
        // Clears the previous case's backup so that only this case's setup decides whether a
        // backup exists.
        std::filesystem::remove(m_backup);
        const std::string old(c.size, 'x');
        WriteFile(m_path, old);
        if (c.oldBackup) WriteFile(m_backup, "old backup");

        TLogger logger(m_path, FixedClock({2024, 3, 5, 7, 8, 9}));
        logger.Log("new");
        const std::string line = "2024-03-05 07:08:09 : new\r\n";
        if (c.moved) {
            EXPECT_EQ(ReadFile(m_path), line);
            EXPECT_EQ(std::filesystem::file_size(m_backup), c.size);
        } else {
            EXPECT_EQ(std::filesystem::file_size(m_path), c.size + line.size());
            EXPECT_EQ(std::filesystem::exists(m_backup), c.oldBackup);
        }
    }
}

TEST_F(TLoggerTest, NoPathNoLog) {
    TLogger logger({}, FixedClock({2024, 3, 5, 7, 8, 9}));
    logger.Log("nowhere");
    logger.LogFmt("%d", 1);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    // A log that cannot be opened is skipped without a fault.
    TLogger unwritable(m_dir / "missing" / "Kestrix.log", FixedClock({2024, 3, 5, 7, 8, 9}));
    unwritable.Log("lost");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(TLoggerTest, ThreadsNeverInterleaveTheirLines) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::atomic<int> second{0};
    // The clock is called under the lock too: its seconds count the lines in file order.
    TLogger logger(m_path, [&] {
        const int now = second++;
        return TLogger::Timestamp{2024, 3, 5, now / 3600 % 24, now / 60 % 60, now % 60};
    });
    const std::string body(300, 'b');
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int line = 0; line < kLines; ++line)
                logger.LogFmt("thread %d line %03d %s", thread, line, body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> lines = Lines(ReadFile(m_path));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int now = static_cast<int>(i);
        // FormatLine with empty text yields just the stamp prefix, including " : ", which is
        // compared with the start of the line.
        const std::string stamp = TLogger::FormatLine({2024, 3, 5, now / 3600 % 24, now / 60 % 60, now % 60}, "");
        ASSERT_EQ(lines[i].substr(0, stamp.size()), stamp) << i;
        std::istringstream rest(lines[i].substr(stamp.size()));
        std::string threadWord;
        std::string lineWord;
        int thread = -1;
        int line = -1;
        ASSERT_TRUE(rest >> threadWord >> thread >> lineWord >> line) << lines[i];
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << lines[i];
        // next holds, for each thread, the line number it should log next; any reordering within
        // one thread fails here.
        EXPECT_EQ(line, next[thread]++) << "a thread's lines are in its order";
        // Every line has the same fixed width: "thread N line NNN " plus the 300-byte body. A line
        // spliced with another thread's bytes would have a different length.
        EXPECT_EQ(lines[i].size(), stamp.size() + std::string("thread 0 line 000 ").size() + body.size()) << i;
    }
}

}  // namespace
}  // namespace tessel
