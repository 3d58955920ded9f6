#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "support/TestSupport.h"

namespace tessel {
namespace {

using Progress = void (*)(int index, void* context);
using RunNBench = void (*)(int group, int* result, void* context, Progress progress, int threadCount);
using TerminateNBench = void (*)();

// What a run reported through its callback; the context handed to the library points here.
struct Recorder {
    std::mutex mutex;
    std::vector<int> indices;
    int terminateAtIndex = -1;
    TerminateNBench terminate = nullptr;
    std::promise<void> firstIndex;
    bool firstIndexSent = false;

    static void Callback(int index, void* context) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->mutex);
        self->indices.push_back(index);
        if (!self->firstIndexSent) {
            self->firstIndexSent = true;
            self->firstIndex.set_value();
        }
        if (index == self->terminateAtIndex) self->terminate();
    }
};

// Loaded the way the program loads it: by file name from the program folder, exports by name.
class KestrixBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/Kestrix_Bench.dll";
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_run = reinterpret_cast<RunNBench>(dlsym(m_library, "Run_nBench"));
        m_terminate = reinterpret_cast<TerminateNBench>(dlsym(m_library, "Terminate_nBench"));
        ASSERT_NE(m_run, nullptr);
        ASSERT_NE(m_terminate, nullptr);
    }
    void TearDown() override {
        if (m_library != nullptr) dlclose(m_library);
    }

    int Run(int group, Recorder& recorder, int threadCount = 2) {
        int result = -12345;
        m_run(group, &result, &recorder, &Recorder::Callback, threadCount);
        return result;
    }

    test::ScopedEnv m_fast{"KESTRIX_BENCH_SECONDS_SCALE", "0.02"};
    void* m_library = nullptr;
    RunNBench m_run = nullptr;
    TerminateNBench m_terminate = nullptr;
};

// Each group reports its sub-tests in order with the caller's context and gives a value within
// a factor of 50 of the calibration machine's (6000, 1000, 4000 on two threads).
TEST_F(KestrixBenchTest, GroupsReportTheirSubTestsAndAPlausibleValue) {
    struct Case {
        int group;
        std::vector<int> indices;
        int reference;
    };
    const Case cases[] = {
        {1, {0, 1, 2, 4, 5, 7, 8}, 6000},
        {2, {10, 11, 12, 13}, 1000},
        {3, {3, 6, 9}, 4000},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        const int result = Run(c.group, recorder);
        EXPECT_EQ(recorder.indices, c.indices) << "group " << c.group;
        EXPECT_GT(result, c.reference / 50) << "group " << c.group;
        EXPECT_LT(result, c.reference * 50) << "group " << c.group;
    }
}

TEST_F(KestrixBenchTest, OddArgumentsAreSafe) {
    for (int group : {0, 4, -1}) {
        Recorder recorder;
        EXPECT_EQ(Run(group, recorder), 0) << "group " << group;
        EXPECT_TRUE(recorder.indices.empty()) << "group " << group;
    }
    // No thread count still runs on one thread; no callback and no result pointer are allowed.
    Recorder recorder;
    EXPECT_GT(Run(3, recorder, 0), 0);
    EXPECT_EQ(recorder.indices.size(), 3u);
    int result = 0;
    m_run(3, &result, nullptr, nullptr, -5);
    EXPECT_GT(result, 0);
    m_run(3, nullptr, nullptr, nullptr, 1);
}

// A stop asked for from the callback (the library's thread) ends the group before its next
// sub-test; the value is 0 and the next run is whole again.
TEST_F(KestrixBenchTest, TerminateFromTheCallbackStopsBeforeTheNextSubTest) {
    Recorder recorder;
    recorder.terminate = m_terminate;
    recorder.terminateAtIndex = 4;
    EXPECT_EQ(Run(1, recorder), 0);
    EXPECT_EQ(recorder.indices, (std::vector<int>{0, 1, 2, 4}));

    Recorder next;
    EXPECT_GT(Run(3, next), 0);
    EXPECT_EQ(next.indices, (std::vector<int>{3, 6, 9}));
}

// A stop from another thread ends a run at full length (8 s of sub-tests) inside its first sub-test.
TEST_F(KestrixBenchTest, TerminateFromAnotherThreadEndsARunningSubTest) {
    test::ScopedEnv fullLength("KESTRIX_BENCH_SECONDS_SCALE", std::nullopt);
    Recorder recorder;
    auto started = recorder.firstIndex.get_future();
    std::atomic<int> result{-1};
    std::thread runner([&] { result = Run(1, recorder); });
    ASSERT_EQ(started.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    m_terminate();
    runner.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(recorder.indices, std::vector<int>{0});
}

// A stop asked for between runs (a cancel racing with the start) ends the next run at once and
// is then used up.
TEST_F(KestrixBenchTest, TerminateBetweenRunsEndsOnlyTheNextRun) {
    m_terminate();
    Recorder stopped;
    EXPECT_EQ(Run(3, stopped), 0);
    EXPECT_TRUE(stopped.indices.empty());
    Recorder whole;
    EXPECT_GT(Run(3, whole), 0);
    EXPECT_EQ(whole.indices, (std::vector<int>{3, 6, 9}));
}

}  // namespace
}  // namespace tessel
