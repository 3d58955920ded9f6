#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"
#include "platform/PrivateProfile.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::TempDir;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    names.reserve(4);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrivateProfileIntegration, FourThreadsWritingOneFileLoseNoKey) {
    TempDir dir;
    const auto file = dir / "Kestrix.set";
    constexpr int kThreads = 4;
    constexpr int kWrites = 2500;
    constexpr int kSections = 5;
    auto key = [](int thread, int index) { return "t" + std::to_string(thread) + "k" + std::to_string(index); };
    auto value = [](int thread, int index) { return std::to_string(index) + "/" + std::to_string(thread); };

    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                // The threads share the sections, so they also race to add the same section.
                const std::string section = "s" + std::to_string(i % kSections);
                if (!WritePrivateProfileString(section, key(t, i), value(t, i), file)) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));

    // Every key is there once, with its own value.
    const auto document = IniDocument::Parse(test::ReadFile(file));
    EXPECT_EQ(document.SectionNames().size(), static_cast<std::size_t>(kSections));
    std::size_t keyCount = 0;
    for (int s = 0; s < kSections; ++s) keyCount += document.KeyNames("s" + std::to_string(s)).size();
    EXPECT_EQ(keyCount, static_cast<std::size_t>(kThreads * kWrites));
    int missing = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            if (document.GetString("s" + std::to_string(i % kSections), key(t, i)) != value(t, i)) ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(GetPrivateProfileString("s4", "t3k2499", "", file), value(3, 2499));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{".Kestrix.set.lock", "Kestrix.set"}));
}

// Kept in step with the copy in peers/ini_writer.cpp.
std::string IniWriterValue(int key, long generation, std::size_t bytes) {
    const std::string head = std::to_string(key) + "." + std::to_string(generation) + ":";
    const std::string tail = ":" + std::to_string(generation) + "." + std::to_string(key);
    const char filler = static_cast<char>('a' + (key + generation) % 26);
    return head + std::string(bytes - head.size() - tail.size(), filler) + tail;
}

// The generation of a whole value of `key`; nothing for a torn or foreign one.
std::optional<long> GenerationOf(const std::string& value, int key, std::size_t bytes) {
    const std::string prefix = std::to_string(key) + ".";
    if (value.size() != bytes || value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const long generation = std::stol(value.substr(prefix.size(), colon - prefix.size()));
    if (value != IniWriterValue(key, generation, bytes)) return std::nullopt;
    return generation;
}

// The peer as a child process, killed and reaped at the latest when the object goes.
class WriterProcess {
public:
    explicit WriterProcess(const std::vector<std::string>& arguments) {
        const std::string program = test::PeerProgram("ini_writer").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~WriterProcess() { Kill(); }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
        m_pid = -1;  // reaped: its number may belong to another process now
        return false;
    }
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

constexpr int kWriterKeys = 8;
constexpr std::size_t kWriterBytes = std::size_t{256} * 1024;  // large, so many kills land inside a write

// The generation of every key of the writer's file, in key order; nothing when a key is missing,
// doubled or torn.
std::optional<std::vector<long>> WholeGenerations(const std::string& content) {
    const auto document = IniDocument::Parse(content);
    std::vector<std::string> expectedKeys;
    expectedKeys.reserve(kWriterKeys);
    for (int k = 0; k < kWriterKeys; ++k) expectedKeys.push_back("key" + std::to_string(k));
    if (document.KeyNames("data") != expectedKeys) return std::nullopt;
    std::vector<long> generations;
    generations.reserve(kWriterKeys);
    for (int k = 0; k < kWriterKeys; ++k) {
        const auto generation = GenerationOf(*document.GetString("data", expectedKeys[k]), k, kWriterBytes);
        if (!generation) return std::nullopt;
        generations.push_back(*generation);
    }
    return generations;
}

TEST(PrivateProfileIntegration, AKilledWriterLeavesAWholeFileAndNoLock) {
    TempDir dir;
    const auto file = dir / "Kestrix.set";
    constexpr int kRounds = 16;

    std::vector<std::string> seed;
    seed.reserve(kWriterKeys);
    for (int k = 0; k < kWriterKeys; ++k) {
        seed.push_back("key" + std::to_string(k) + "=" + IniWriterValue(k, 0, kWriterBytes));
    }
    ASSERT_TRUE(WritePrivateProfileSection("data", seed, file));

    std::vector<long> lastSeen(kWriterKeys, 0);
    for (int round = 0; round < kRounds; ++round) {
        const long firstGeneration = (round + 1) * 1000000L;
        WriterProcess writer({file.string(), std::to_string(kWriterKeys), std::to_string(kWriterBytes),
                              std::to_string(firstGeneration)});
        ASSERT_TRUE(writer.Started());
        // Wait until the writer is in its loop (its first value is in the file), then let it run a
        // little longer each round so the kills fall at different points of a write. Meanwhile
        // the file is read without a lock, as readers do: every read must see a whole file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<std::chrono::steady_clock::time_point> killAt;
        while (!killAt || std::chrono::steady_clock::now() < *killAt) {
            const auto generations = WholeGenerations(ReadWholeFile(file).value_or(""));
            ASSERT_TRUE(generations.has_value()) << "a reader saw a torn file in round " << round;
            if (!killAt && (*generations)[0] >= firstGeneration) {
                killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 + (round * 7) % 40);
            }
            ASSERT_TRUE(writer.Running()) << "the writer ended early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer made no progress";
        }
        writer.Kill();

        // The old or the new file: every key once, every value whole, none older than before.
        const auto generations = WholeGenerations(test::ReadFile(file));
        ASSERT_TRUE(generations.has_value()) << "torn file after the kill in round " << round;
        for (int k = 0; k < kWriterKeys; ++k) {
            EXPECT_GE((*generations)[k], lastSeen[k]) << "key" << k << " went back in round " << round;
        }
        lastSeen = *generations;

        // No lock is left held: it can be taken at once, and the next write goes through and
        // clears what the dead writer may have left.
        const int lock = ::open(LockFilePathFor(file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "round " << round;
        ::close(lock);
        ASSERT_TRUE(WritePrivateProfileString("check", "round", std::to_string(round), file));
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{".Kestrix.set.lock", "Kestrix.set"}));
    }
    EXPECT_EQ(GetPrivateProfileInt("check", "round", -1, file), kRounds - 1);
}

}  // namespace
}  // namespace tessel::platform
