// The download engine "PDown.dll" of this build, loaded through its wrapper as the program loads
// it, against a scripted loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "net/LoopbackHttpServer.h"
#include "net/PDownTestSupport.h"
#include "net/TPDownWrapper.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::EngineEvents;

std::filesystem::path EnginePath() {
    return std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "PDown.dll";
}

// Waits until the engine has counted at least `bytes` of the download.
bool WaitForBytes(TPDownWrapper& engine, PDownHandle handle, std::uint64_t bytes) {
    for (int round = 0; round < 3000; ++round) {
        PDownProgressBlock block{};
        if (engine.QueryTaskEx(handle, block) != 0 && block.downloadedBytes.Get() >= bytes) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(TPDownWrapper, FindsTheSevenExportsItCalls) {
    TPDownWrapper engine(EnginePath());
    ASSERT_TRUE(engine.Loaded());
    for (const char* name :
         {"PPInit2", "PPClose", "PPStartTask", "PPStopTask", "PPRemoveTask", "PPCloseHandle", "PPQueryTaskEx"}) {
        EXPECT_TRUE(engine.HasExport(name)) << name;
    }
    EXPECT_FALSE(engine.HasExport("PPDownload"));
}

TEST(TPDownWrapper, WithoutTheLibraryEveryCallIsInert) {
    test::TempDir folder;
    TPDownWrapper engine(folder / "PDown.dll");
    EXPECT_FALSE(engine.Loaded());
    EngineEvents events;
    EXPECT_EQ(engine.StartTask("http://127.0.0.1:1/x", folder / "x", &EngineEvents::Notify, &events), 0u);
    PDownProgressBlock block{};
    block.totalBytes = 5;
    EXPECT_EQ(engine.StopTask(1), 0);
    EXPECT_EQ(engine.RemoveTask(1), 0);
    EXPECT_EQ(engine.CloseHandle(1), 0);
    EXPECT_EQ(engine.QueryTaskEx(1, block), 0);
    EXPECT_EQ(block.totalBytes.Get(), 5u);  // untouched
}

TEST(TPDownWrapper, PauseKeepsThePartialFileAndResumeAsksForTheRest) {
    const std::string content = test::PatternContent(std::size_t{3} * 1024 * 1024, 11);
    std::atomic<int> requests{0};
    test::Gate gate;
    test::LoopbackHttpServer server([&](const test::RawRequest& request, test::ServerConnection& connection) {
        const bool first = requests.fetch_add(1) == 0;
        test::ServeOptions options;
        options.pieceSize = std::size_t{64} * 1024;
        bool held = false;
        options.afterPiece = [&](std::size_t sent, test::ServerConnection&) {
            if (first && !held && sent >= std::size_t{1024} * 1024) {
                held = true;
                server.Note("held");
                gate.Wait();
            }
        };
        test::ServeContent(request, connection, content, options);
    });
    test::TempDir folder;
    const auto destination = folder / "driver.bin";
    TPDownWrapper engine(EnginePath());
    ASSERT_TRUE(engine.Loaded());
    EngineEvents events;

    const PDownHandle handle = engine.StartTask(server.Url("/driver.bin"), destination, &EngineEvents::Notify, &events);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(server.WaitForNote("held"));
    ASSERT_TRUE(WaitForBytes(engine, handle, 1));
    PDownProgressBlock block{};
    ASSERT_NE(engine.QueryTaskEx(handle, block), 0);
    EXPECT_EQ(block.totalBytes.Get(), content.size());
    EXPECT_LT(block.downloadedBytes.Get(), content.size());

    EXPECT_NE(engine.StopTask(handle), 0);
    ASSERT_TRUE(events.WaitFor(kPDownPaused));
    gate.Open();
    EXPECT_FALSE(std::filesystem::exists(destination));
    const auto partial = std::filesystem::path(destination.string() + std::string(kPDownPartialSuffix));
    const auto kept = std::filesystem::file_size(partial);
    ASSERT_GT(kept, 0u);
    EXPECT_EQ(test::ReadFile(partial), content.substr(0, kept));

    // Starting the same file again resumes the paused download under its handle.
    EXPECT_EQ(engine.StartTask(server.Url("/driver.bin"), destination, &EngineEvents::Notify, &events), handle);
    ASSERT_TRUE(events.WaitFor(kPDownFinished));
    EXPECT_EQ(events.Events(), (std::vector<int>{kPDownPaused, kPDownRunningAgain, kPDownFinished}));
    const auto sent = server.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].Header("Range"));
    EXPECT_EQ(sent[1].Header("Range").value_or(""), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(test::Sha256Hex(test::ReadFile(destination)), test::Sha256Hex(content));
    EXPECT_FALSE(std::filesystem::exists(partial));

    ASSERT_NE(engine.QueryTaskEx(handle, block), 0);
    EXPECT_EQ(block.totalBytes.Get(), content.size());
    EXPECT_EQ(block.downloadedBytes.Get(), content.size());
    EXPECT_NE(engine.RemoveTask(handle), 0);
    EXPECT_NE(engine.CloseHandle(handle), 0);
    EXPECT_EQ(engine.QueryTaskEx(handle, block), 0);
}

// A partial file the server does not continue: its whole file replaces it; a partial file that
// already holds everything draws a 416 and is complete.
TEST(TPDownWrapper, ResumeCopesWithServersThatIgnoreOrRefuseTheRange) {
    const std::string content = test::PatternContent(std::size_t{200} * 1024, 3);
    struct Case {
        const char* name;
        bool honourRanges;
        std::size_t keptBytes;
    };
    const Case cases[] = {
        {"range ignored", false, 5000},
        {"already complete", true, content.size()},
        {"range honoured", true, 77777},
    };
    for (const auto& c : cases) {
        test::LoopbackHttpServer server([&](const test::RawRequest& request, test::ServerConnection& connection) {
            test::ServeOptions options;
            options.honourRanges = c.honourRanges;
            test::ServeContent(request, connection, content, options);
        });
        test::TempDir folder;
        const auto destination = folder / "file.bin";
        {
            std::ofstream partial(destination.string() + std::string(kPDownPartialSuffix), std::ios::binary);
            partial << content.substr(0, c.keptBytes);
        }
        TPDownWrapper engine(EnginePath());
        EngineEvents events;
        const auto handle = engine.StartTask(server.Url("/file.bin"), destination, &EngineEvents::Notify, &events);
        ASSERT_TRUE(events.WaitFor(kPDownFinished)) << c.name;
        EXPECT_EQ(test::ReadFile(destination), content) << c.name;
        EXPECT_EQ(server.Requests().at(0).Header("Range").value_or(""), "bytes=" + std::to_string(c.keptBytes) + "-")
            << c.name;
        engine.CloseHandle(handle);
    }
}

TEST(TPDownWrapper, FailuresArriveAsEventsTwoAndThree) {
    test::LoopbackHttpServer server([](const test::RawRequest& request, test::ServerConnection& connection) {
        if (request.Path() == "/missing") {
            test::ServeStatus(connection, 404, "Not Found", "no such file");
        } else {
            test::ServeOptions cut;
            cut.cutAfter = 300;
            test::ServeContent(request, connection, test::PatternContent(1000), cut);
        }
    });
    struct Case {
        std::string url;
        int event;
    };
    const Case cases[] = {
        {server.Url("/missing"), kPDownFailedHttp},
        {server.Url("/cut"), kPDownFailedTransfer},
        {"http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/x", kPDownFailedTransfer},
    };
    TPDownWrapper engine(EnginePath());
    test::TempDir folder;
    int index = 0;
    for (const auto& c : cases) {
        const auto destination = folder / ("file" + std::to_string(index++));
        EngineEvents events;
        const auto handle = engine.StartTask(c.url, destination, &EngineEvents::Notify, &events);
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(events.WaitFor(c.event)) << c.url;
        EXPECT_EQ(events.Events(), std::vector<int>{c.event}) << c.url;
        EXPECT_FALSE(std::filesystem::exists(destination)) << c.url;
        engine.CloseHandle(handle);
    }
}

// The context of a closed handle may be freed at once: a notification after CloseHandle would be
// a use after free (the sanitizer's build reports it).
TEST(TPDownWrapper, NoNotificationAfterCloseHandleReturns) {
    test::Gate gate;
    test::LoopbackHttpServer server([&](const test::RawRequest& request, test::ServerConnection& connection) {
        test::ServeOptions options;
        options.afterPiece = [&](std::size_t sent, test::ServerConnection&) {
            if (sent >= std::size_t{32} * 1024) {
                server.Note("held");
                gate.Wait();
            }
        };
        test::ServeContent(request, connection, test::PatternContent(std::size_t{256} * 1024), options);
    });
    test::TempDir folder;
    TPDownWrapper engine(EnginePath());
    auto events = std::make_unique<EngineEvents>();
    const auto handle = engine.StartTask(server.Url("/x"), folder / "x", &EngineEvents::Notify, events.get());
    ASSERT_TRUE(server.WaitForNote("held"));
    EXPECT_NE(engine.CloseHandle(handle), 0);
    events.reset();
    gate.Open();
    EXPECT_EQ(engine.CloseHandle(handle), 0);
}

}  // namespace
}  // namespace tessel
