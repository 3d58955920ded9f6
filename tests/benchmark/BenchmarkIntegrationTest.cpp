// The benchmark against the real world: the companion libraries of the program folder, loaded the
// way the page loads them and run briefly, and stress-test processes of this and other folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "benchmark/BenchmarkRun.h"
#include "benchmark/CompanionBenchmarkLibraries.h"
#include "benchmark/StressTestProcesses.h"
#include "benchmark/THarddiskBenchThread.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/SharedLibrary.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kProgramFolder = TESSEL_PROGRAM_BUILD_DIR;

class RealBenchmarkLibraries : public ::testing::Test {
protected:
    // Every fixed run time of the libraries shrinks to a fiftieth.
    test::ScopedEnv m_scale{"KESTRIX_BENCH_SECONDS_SCALE", "0.02"};
    CompanionBenchmarkLibraries m_libraries{CompanionBenchmarkLibraries::FolderLoader(kProgramFolder)};
};

TEST_F(RealBenchmarkLibraries, ProcessorAndMemoryGroups) {
    auto nbench = m_libraries.OpenNBench();
    ASSERT_NE(nbench, nullptr);
    ASSERT_TRUE(nbench->CanRun());
    struct Group {
        int group;
        std::vector<int> subTests;
    };
    const Group groups[] = {{1, {0, 1, 2, 4, 5, 7, 8}}, {3, {3, 6, 9}}, {2, {10, 11, 12, 13}}};
    for (const Group& g : groups) {
        std::vector<int> seen;
        const long long value = nbench->Run(g.group, 2, [&](int index) { seen.push_back(index); });
        EXPECT_EQ(seen, g.subTests) << "group " << g.group;
        // Any machine that runs this is somewhere between a thousandth and a thousand times the
        // reference machine (group 1 scores 6000 there, group 3 4000, group 2 3600).
        EXPECT_GT(value, 3) << "group " << g.group;
        EXPECT_LT(value, 6'000'000) << "group " << g.group;
        RecordProperty("group" + std::to_string(g.group), std::to_string(value));
    }
}

TEST_F(RealBenchmarkLibraries, TerminateEndsAMeasurementEarly) {
    auto nbench = m_libraries.OpenNBench();
    ASSERT_NE(nbench, nullptr);
    test::ScopedEnv fullLength("KESTRIX_BENCH_SECONDS_SCALE", "1");  // 8.4 s unless stopped
    std::atomic<bool> started{false};
    long long value = -1;
    std::thread worker([&] { value = nbench->Run(1, 1, [&](int) { started.store(true); }); });
    while (!started.load()) std::this_thread::sleep_for(1ms);
    nbench->Terminate();
    worker.join();
    EXPECT_EQ(value, 0) << "a stopped run writes 0";
}

TEST_F(RealBenchmarkLibraries, GraphicsAndDisk) {
    GraphicsLoadError error = GraphicsLoadError::NotLoaded;
    auto graphics = m_libraries.OpenGraphics(error);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(error, GraphicsLoadError::None);
    EXPECT_EQ(graphics->Run(), 0);
    const GraphicsOutcome outcome = GraphicsScore(0, graphics->FramesPerSecond());
    EXPECT_TRUE(outcome.measured) << outcome.message;
    EXPECT_GT(graphics->FramesPerSecond(), 0.0) << "Mesa's software renderer draws the scene everywhere";

    auto disk = m_libraries.OpenDisk();
    ASSERT_NE(disk, nullptr);
    const double read = disk->Measure(0, "C:", kDiskBlockKiB);
    const double write = disk->Measure(1, "C:", kDiskBlockKiB);
    // In units of 20 MB/s: from a slow hard disk (1 MB/s) to memory speed (200 GB/s).
    EXPECT_GT(read, 0.05);
    EXPECT_LT(read, 10000.0);
    EXPECT_GT(write, 0.05);
    EXPECT_LT(write, 10000.0);
    EXPECT_TRUE(DiskScore(read, write).has_value());

    // The fourth library is only checked, but it is a library of ours.
    EXPECT_NE(platform::SharedLibrary::Open(kProgramFolder / std::string(kCheckedOnlyLibraryName)), nullptr);
}

// Stress tests are ended only when they are the program folder's own and this user's.
TEST(StressTestProcesses, OnlyTheProgramFoldersOwnAreEnded) {
    test::TempDir dir;
    const auto program = dir / "program";
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path sleep = "/bin/sleep";
    std::filesystem::copy_file(sleep, program / "Display3D.exe");
    std::filesystem::copy_file(sleep, program / "DISPLAY3D.EXE");
    std::filesystem::copy_file(sleep, program / "Display3D.exe.old");
    std::filesystem::copy_file(sleep, elsewhere / "Display3D.exe");

    std::vector<std::unique_ptr<platform::ChildProcess>> children;
    for (const auto& path : {program / "Display3D.exe", program / "DISPLAY3D.EXE", program / "Display3D.exe.old",
                             elsewhere / "Display3D.exe"}) {
        auto spawned = platform::Spawn({path.string(), "60"});
        ASSERT_TRUE(spawned) << spawned.message;
        children.push_back(std::move(spawned.child));
    }
    const int ours = children[0]->Pid();
    const int oursUpperCase = children[1]->Pid();
    // The exe link is readable as soon as the child has exec'd; give it a moment.
    std::vector<int> found;
    for (int attempt = 0; attempt < 200 && found.size() < 2; ++attempt) {
        found = FindOwnStressTests(program, platform::CurrentUserId());
        if (found.size() < 2) std::this_thread::sleep_for(10ms);
    }
    std::sort(found.begin(), found.end());
    std::vector<int> expected{ours, oursUpperCase};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(FindOwnStressTests(program, platform::CurrentUserId() + 1).empty()) << "another user's";

    // A run ends ours, and leaves the others running.
    platform::MessageLoop loop;
    class NoLibraries : public BenchmarkLibraries {
    public:
        std::unique_ptr<NBenchLibrary> OpenNBench() override { return nullptr; }
        std::unique_ptr<GraphicsLibrary> OpenGraphics(GraphicsLoadError& error) override {
            error = GraphicsLoadError::NotLoaded;
            return nullptr;
        }
        std::unique_ptr<DiskLibrary> OpenDisk() override { return nullptr; }
    } noLibraries;
    test::TempDir settings;
    BenchmarkRun::Context context;
    context.loop = &loop;
    context.libraries = &noLibraries;
    context.settings.settingsFile = settings / "Kestrix.set";
    context.acLineStatus = [] { return platform::AcLineStatus::Online; };
    context.findStressTests = [&] { return FindOwnStressTests(program, platform::CurrentUserId()); };
    std::vector<std::string> questions;
    context.askQuestion = [&](const std::string& text) {
        questions.push_back(text);
        return true;
    };
    context.timing.processorStartDelay = 0ms;
    BenchmarkRun run(std::move(context), {});
    run.Start();
    EXPECT_EQ(questions.size(), 1U);
    EXPECT_TRUE(children[0]->Wait(10s).has_value());
    EXPECT_TRUE(children[1]->Wait(10s).has_value());
    EXPECT_FALSE(children[2]->Wait(200ms).has_value()) << "another program's file name";
    EXPECT_FALSE(children[3]->Wait(200ms).has_value()) << "another folder's copy";
    for (auto& child : children) {
        child->Signal(SIGKILL);
        child->Wait(10s);
    }
}

}  // namespace
}  // namespace tessel
