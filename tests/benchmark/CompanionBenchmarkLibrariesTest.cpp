/*
 * Tests CompanionBenchmarkLibraries against the test libraries under TESSEL_BENCH_FAKE_DIR:
 * "complete" exports every function and "broken" lacks some. Libraries are reached through a
 * loader callback, either FolderLoader or any function that refuses by returning null. Each Open
 * call gives null when its library is missing, and for graphics also when a required export is
 * missing, reporting why through the error argument. The last test drives a whole BenchmarkRun
 * over these libraries through a message loop, then checks the scores it keeps and writes to the
 * settings file.
 */
#include "benchmark/CompanionBenchmarkLibraries.h"

#include <gtest/gtest.h>

#include <vector>

#include "benchmark/BenchmarkRun.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kFakes = TESSEL_BENCH_FAKE_DIR;

TEST(CompanionBenchmarkLibraries, CompleteLibrariesAreCalledThroughTheirExports) {
    CompanionBenchmarkLibraries libraries(CompanionBenchmarkLibraries::FolderLoader(kFakes / "complete"));

    auto nbench = libraries.OpenNBench();
    ASSERT_NE(nbench, nullptr);
    EXPECT_TRUE(nbench->CanRun());
    std::vector<int> indices;
    // The test library's Run answers first × 1000 + second, so 1 and 2 give 1002, and it passes
    // the progress index 1 to the handler once.
    EXPECT_EQ(nbench->Run(1, 2, [&](int index) { indices.push_back(index); }), 1002);
    EXPECT_EQ(nbench->Run(3, 4, {}), 3004) << "an empty progress handler is never called";
    EXPECT_EQ(indices, std::vector<int>{1});
    // Terminate affects only the next Run, which returns 0; the Run after that gives 2 × 1000 + 1
    // again.
    nbench->Terminate();
    EXPECT_EQ(nbench->Run(2, 1, {}), 0) << "the terminate reached the library";
    EXPECT_EQ(nbench->Run(2, 1, {}), 2001);

    GraphicsLoadError error = GraphicsLoadError::NotLoaded;
    auto graphics = libraries.OpenGraphics(error);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(error, GraphicsLoadError::None);
    EXPECT_EQ(graphics->Run(), 0);
    EXPECT_EQ(graphics->FramesPerSecond(), 2.5);

    auto disk = libraries.OpenDisk();
    ASSERT_NE(disk, nullptr);
    // Modes 0 and 1 return the read speed 400 and the write speed 600, which DiskScore turns into
    // 15000.
    EXPECT_EQ(disk->Measure(0, "C:", 1024), 400.0);
    EXPECT_EQ(disk->Measure(1, "C:", 1024), 600.0);
    EXPECT_EQ(disk->Measure(0, "D:", 1024), 0.0) << "the drive text reaches the library";
}

TEST(CompanionBenchmarkLibraries, MissingFunctionsAndLibraries) {
    CompanionBenchmarkLibraries broken(CompanionBenchmarkLibraries::FolderLoader(kFakes / "broken"));
    auto nbench = broken.OpenNBench();
    ASSERT_NE(nbench, nullptr) << "the library loads; only its measurement is missing";
    // CanRun reports that the measurement export is missing. Run then gives 0, and Terminate can
    // still be called.
    EXPECT_FALSE(nbench->CanRun());
    EXPECT_EQ(nbench->Run(1, 1, {}), 0);
    nbench->Terminate();
    GraphicsLoadError error = GraphicsLoadError::None;
    EXPECT_EQ(broken.OpenGraphics(error), nullptr);
    EXPECT_EQ(error, GraphicsLoadError::MissingFunction) << "TSLBenchmark_Cleanup is part of the contract";
    EXPECT_EQ(broken.OpenDisk(), nullptr);

    // An empty folder, and files of the right names that are not libraries.
    test::TempDir folder;
    // The first pass uses the empty folder, and the second adds files with the expected names
    // whose bytes are not loadable objects. Both passes must read as not loaded.
    for (const bool withFiles : {false, true}) {
        if (withFiles) {
            for (const char* name : {"Kestrix_Bench.dll", "TSLBenchmark.dll", "Kestrix11.dll"}) {
                test::WriteFile(folder / name, "MZ not an ELF object");
            }
        }
        CompanionBenchmarkLibraries missing(CompanionBenchmarkLibraries::FolderLoader(folder.Path()));
        EXPECT_EQ(missing.OpenNBench(), nullptr);
        error = GraphicsLoadError::None;
        EXPECT_EQ(missing.OpenGraphics(error), nullptr);
        EXPECT_EQ(error, GraphicsLoadError::NotLoaded);
        EXPECT_EQ(missing.OpenDisk(), nullptr);
    }

    // A loader that refuses (the program's refuses files that fail their check) is a missing library.
    CompanionBenchmarkLibraries refused([](std::string_view) { return nullptr; });
    EXPECT_EQ(refused.OpenNBench(), nullptr);
    EXPECT_EQ(refused.OpenDisk(), nullptr);
}

// A whole run through the loading path of the page, on the fake libraries.
struct LoadedRun {
    // The libraries member is built in the initializer list so the context can take its address.
    // The context's loop, settings file and callbacks all point into this object.
    explicit LoadedRun(const std::filesystem::path& folder)
        : libraries(CompanionBenchmarkLibraries::FolderLoader(folder)) {
        BenchmarkRun::Context context;
        context.loop = &loop;
        context.libraries = &libraries;
        context.settings.settingsFile = settingsFolder / "Kestrix.set";
        context.processorCount = 2;
        context.acLineStatus = [] { return platform::AcLineStatus::Online; };
        context.showMessage = [this](const std::string& text) { messages.push_back(text); };
        // setBusy(false) marks the end of the run, which is what RunToEnd waits for.
        context.setBusy = [this](bool busy) { ended = !busy; };
        // Zero delays keep the run from waiting on its timers.
        context.timing.processorStartDelay = 0ms;
        context.timing.graphicsPaintTime = 0ms;
        run = std::make_unique<BenchmarkRun>(std::move(context), BenchmarkRun::Hooks{});
    }
    // Starts the run and pumps the loop in 5 ms slices until it is no longer busy. It returns
    // false after 20 seconds so that a stuck run fails the test instead of hanging it.
    bool RunToEnd() {
        run->Start();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!ended) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.PumpFor(5ms);
        }
        return true;
    }

    test::TempDir settingsFolder;
    platform::MessageLoop loop;
    // Members are destroyed in reverse order of declaration. The run, which holds pointers to loop
    // and libraries, is declared last and so goes first.
    CompanionBenchmarkLibraries libraries;
    std::vector<std::string> messages;
    bool ended = false;
    std::unique_ptr<BenchmarkRun> run;
};

TEST(CompanionBenchmarkLibraries, ARunOnTheLoadedLibraries) {
    LoadedRun complete(kFakes / "complete");
    ASSERT_TRUE(complete.RunToEnd());
    EXPECT_TRUE(complete.messages.empty());
    // Processor 1002 + 3002, graphics Round(1250) + 300, memory Round(2002 × 1.2) × 3, disk 500 × 30.
    const BenchmarkScores expected{4004 + 1550 + 7206 + 15000, 4004, 1550, 7206, 15000};
    EXPECT_EQ(complete.run->Scores(), expected);
    SettingsContext settings;
    settings.settingsFile = complete.settingsFolder / "Kestrix.set";
    // A fresh store reading the same settings file shows the run wrote its scores there.
    SettingsStore store(settings);
    EXPECT_EQ(ReadStoredScores(store), expected);

    LoadedRun broken(kFakes / "broken");
    ASSERT_TRUE(broken.RunToEnd());
    // Without Run_nBench the processor scores 0 silently; the graphics library then lacks a function
    // (graphics goes unmeasured), and the memory phase stops the run.
    EXPECT_EQ(broken.messages, (std::vector<std::string>{std::string(bench_text::kGraphicsFunctions),
                                                         std::string(bench_text::kMemoryFileDamaged)}));
    // The memory failure cancels the run and leaves every score at zero.
    EXPECT_TRUE(broken.run->State().cancelled.load());
    EXPECT_EQ(broken.run->Scores(), BenchmarkScores{});
}

}  // namespace
}  // namespace tessel
