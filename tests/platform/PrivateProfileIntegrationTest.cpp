#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"
#include "platform/PrivateProfile.h"
#include "support/TestSupport.h"

extern char** environ;

namespace tessel::platform {
namespace {

using test::TempDir;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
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
        int status = 0;
        return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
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

TEST(PrivateProfileIntegration, AKilledWriterLeavesAWholeFileAndNoLock) {
    TempDir dir;
    const auto file = dir / "Kestrix.set";
    constexpr int kKeys = 8;
    constexpr std::size_t kBytes = 256 * 1024;  // large, so most kills land inside a write
    constexpr int kRounds = 6;

    std::vector<std::string> seed;
    for (int k = 0; k < kKeys; ++k) seed.push_back("key" + std::to_string(k) + "=" + IniWriterValue(k, 0, kBytes));
    ASSERT_TRUE(WritePrivateProfileSection("data", seed, file));

    std::vector<long> lastSeen(kKeys, 0);
    for (int round = 0; round < kRounds; ++round) {
        const long firstGeneration = (round + 1) * 1000000L;
        WriterProcess writer({file.string(), std::to_string(kKeys), std::to_string(kBytes),
                              std::to_string(firstGeneration)});
        ASSERT_TRUE(writer.Started());
        // Wait until the writer is in its loop (its first value is in the file), then let it run a
        // little longer each round so the kills fall at different points of a write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (IniDocument::Parse(ReadWholeFile(file).value_or("")).GetString("data", "key0") ==
               IniWriterValue(0, lastSeen[0], kBytes)) {
            ASSERT_TRUE(writer.Running()) << "the writer ended early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer made no progress";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 11 * round));
        writer.Kill();

        // The old or the new file: every key once, every value whole, none older than before.
        const auto document = IniDocument::Parse(test::ReadFile(file));
        std::vector<std::string> expectedKeys;
        for (int k = 0; k < kKeys; ++k) expectedKeys.push_back("key" + std::to_string(k));
        ASSERT_EQ(document.KeyNames("data"), expectedKeys) << "round " << round;
        for (int k = 0; k < kKeys; ++k) {
            const auto generation = GenerationOf(*document.GetString("data", "key" + std::to_string(k)), k, kBytes);
            ASSERT_TRUE(generation.has_value()) << "torn value of key" << k << " in round " << round;
            EXPECT_GE(*generation, lastSeen[k]) << "key" << k << " went back in round " << round;
            lastSeen[k] = *generation;
        }
        EXPECT_GE(lastSeen[0], firstGeneration);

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
