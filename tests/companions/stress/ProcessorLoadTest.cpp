/*
 * Tests the processor load runner in two parts. OnlineProcessorCount parses the online processor
 * list under a given root directory, falling back to the hardware concurrency when the file is
 * missing or unparsable. ProcessorLoad starts named worker threads that call a supplied kernel in
 * slices until Stop joins them. The thread checks read this process's own /proc entries.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "ProcessorLoad.h"
#include "support/TestSupport.h"

namespace tessel::stress {
namespace {

using namespace std::chrono_literals;

void WriteOnline(const test::TempDir& root, const std::string& text) {
    std::filesystem::create_directories(root / "sys/devices/system/cpu");
    std::ofstream(root / "sys/devices/system/cpu/online") << text;
}

TEST(ProcessorLoad, CountsTheOnlineProcessors) {
    // This fallback is used for a missing or unparsable file, and it is at least 1 even when
    // hardware_concurrency reports 0.
    const int fallback = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const std::pair<const char*, int> cases[] = {
        {"0-3,8\n", 5},  // a hole where processors are offline
        {"0", 1},        // no newline
        {"0-1,4-7\n", 6},
        {"garbage\n", fallback},
    };
    // Ranges are counted inclusively, so 0-3,8 is four processors plus one, giving 5.
    for (const auto& [online, count] : cases) {
        test::TempDir root;
        WriteOnline(root, online);
        EXPECT_EQ(OnlineProcessorCount(root.Path()), count) << online;
    }
    test::TempDir missing;
    EXPECT_EQ(OnlineProcessorCount(missing.Path()), fallback);
}

// The names of this process's threads, from /proc.
std::multiset<std::string> ThreadNames() {
    std::multiset<std::string> names;
    // Each entry under /proc/self/task is one thread, and its comm file holds that thread's name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST(ProcessorLoad, EveryWorkerRunsSlicesUntilStopped) {
    std::mutex mutex;
    std::set<std::thread::id> workers;
    // The kernel records which threads call it. Seeing three distinct thread ids proves that every
    // worker ran.
    const auto kernel = [&](std::uint64_t rounds, std::uint64_t seed) {
        {
            std::lock_guard lock(mutex);
            workers.insert(std::this_thread::get_id());
        }
        return rounds + seed;
    };
    ProcessorLoad load(3, kernel, 10);
    EXPECT_EQ(load.Workers(), 3);
    // Polls for up to 30 seconds so that a slow machine is not mistaken for an idle worker.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (workers.size() == 3) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(workers.size(), 3U) << "a worker did no work";
    EXPECT_EQ(ThreadNames().count(std::string(kLoadThreadName)), 3U);

    load.Stop();
    const std::uint64_t slices = load.Slices();
    // Every worker ran at least one slice, so the total is at least 3.
    EXPECT_GE(slices, 3U);
    EXPECT_EQ(ThreadNames().count(std::string(kLoadThreadName)), 0U) << "the workers are joined";
    // After a pause the slice count must not grow, which shows that Stop left no worker running.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(load.Slices(), slices) << "no work after the stop";
    load.Stop();  // a second stop is harmless
}

TEST(ProcessorLoad, AtLeastOneWorker) {
    // A request for zero workers is raised to one.
    ProcessorLoad load(0, [](std::uint64_t rounds, std::uint64_t) { return rounds; });
    EXPECT_EQ(load.Workers(), 1);
}

}  // namespace
}  // namespace tessel::stress
