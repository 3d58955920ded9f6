// The segmented downloader against scripted servers on 127.0.0.1: every file is compared byte for
// byte. Pauses between attempts run on a manual clock, so the 10-second waits cost nothing.
#include "net/THTTPThreadManager.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "LoopbackHttpServer.h"
#include "NetTestData.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::RawRequest;
using test::ServerConnection;

// The 100000-byte body that most tests serve and compare the written file against.
const std::string kFile = test::PatternContent(100000);

class DownloadTest : public ::testing::Test {
protected:
    // Records what the completion callback last saw. m_outcome is reset with {} before the fixture
    // reuses it for another manager.
    struct Outcome {
        int completions = 0;
        std::int32_t code = -1;
        bool onLoopThread = false;
    };

    // A manager for `url` writing into a fresh file.
    std::unique_ptr<THTTPThreadManager> Manager(const std::string& url, int threads, Clock& clock,
                                                HttpRequestOptions options = {}) {
        auto manager = std::make_unique<THTTPThreadManager>(m_loop, clock);
        manager->SetURL(url);
        manager->SetFileName(m_target.string());
        manager->SetMaxThreads(threads);
        manager->SetStream(FileDownloadStream::Create(m_target));
        manager->SetOptions(std::move(options));
        // Completions are counted so a test can show the callback fires once. The thread is
        // compared with m_loopThread to show that delivery goes through the message loop.
        manager->SetOnComplete([this](THTTPThreadManager&, std::int32_t code, const std::string& message) {
            ++m_outcome.completions;
            m_outcome.code = code;
            m_outcome.onLoopThread = std::this_thread::get_id() == m_loopThread;
            // Every test expects an empty message, on success and on failure alike.
            EXPECT_EQ(message, "");
        });
        return manager;
    }

    // Pumps the loop until the download has completed (and a little longer, to see a second
    // completion if there were one).
    Outcome Finish(std::chrono::milliseconds limit = 60s) {
        // Waits on the steady clock, not the download's clock, so the limit holds even when a
        // manual clock never moves.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_outcome.completions == 0 && std::chrono::steady_clock::now() < end) m_loop.PumpFor(20ms);
        // The extra 100 ms lets a second, unwanted completion be counted before the outcome is
        // copied.
        m_loop.PumpFor(100ms);
        return m_outcome;
    }

    Outcome Download(THTTPThreadManager& manager) {
        manager.Start();
        return Finish();
    }

    std::string Target() { return test::ReadFile(m_target); }

    // Collects the Range header values as a set, so the check ignores the order in which workers
    // sent them; requests without Range are skipped.
    static std::set<std::string> Ranges(LoopbackHttpServer& server) {
        std::set<std::string> ranges;
        for (const auto& request : server.Requests()) {
            if (auto range = request.Header("Range")) ranges.insert(*range);
        }
        return ranges;
    }

    test::TempDir m_dir;
    std::filesystem::path m_target = m_dir / "file.jc";
    platform::MessageLoop m_loop;
    // The fixture is built on the test thread, which is also the thread that pumps m_loop, so this
    // id stands for the loop's thread.
    std::thread::id m_loopThread = std::this_thread::get_id();
    // The clock for tests that don't drive time themselves. TotalWaited() then reports the sum of
    // the pauses the manager asked for, for example 10 s for one retry.
    ManualClock m_pausesPass{true};
    Outcome m_outcome;
};

TEST_F(DownloadTest, PlainFileInOneSegment) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    // With one thread, the whole file should come in one unranged request.
    auto manager = Manager(server.Url("/dir/file.bin?v=1"), 1, m_pausesPass);
    std::vector<std::uint64_t> progress;
    manager->SetOnProgress([&](THTTPThreadManager& sender) {
        EXPECT_EQ(std::this_thread::get_id(), m_loopThread);
        progress.push_back(sender.Downloaded());
    });
    const auto outcome = Download(*manager);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_TRUE(outcome.onLoopThread);
    EXPECT_EQ(Target(), kFile);
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.target, "/dir/file.bin?v=1");
    EXPECT_FALSE(request.Header("Range"));
    // The Referer is the URL's directory plus index.htm, so /dir/file.bin?v=1 gives /dir/index.htm
    // and the query is dropped.
    EXPECT_EQ(request.Header("Referer"), server.Url("/dir/index.htm"));
    EXPECT_EQ(request.Header("User-Agent"), std::string(THTTP::kUserAgent));
    // No Accept-Encoding is sent, so servers return the body as stored.
    EXPECT_FALSE(request.Header("Accept-Encoding"));
    std::vector<std::string> names;
    for (const auto& field : request.headers) names.push_back(field.name);
    // The order of the header names is checked exactly, not just their presence.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept", "Referer", "User-Agent", "Pragma", "Cache-Control",
                                               "Connection"}));
    ASSERT_FALSE(progress.empty());
    // Progress is reported on the loop thread, and Downloaded() never falls from one report to the
    // next.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(manager->Downloaded(), kFile.size());
    EXPECT_EQ(manager->TotalSize64(), kFile.size());
    EXPECT_DOUBLE_EQ(manager->Percent(), 100.0);
    // A completed download goes back to Idle rather than staying in a finished state.
    EXPECT_EQ(manager->State(), TDownloadState::Idle);
    // The state file sits next to the target, with .State appended to its name.
    EXPECT_EQ(manager->StatusFileName(), m_target.string() + ".State");
}

TEST_F(DownloadTest, RangesSplitTheFileIntoSegmentsAtTheirOffsets) {
    std::unique_ptr<LoopbackHttpServer> server;
    server = std::make_unique<LoopbackHttpServer>([&](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // A request without a Range start is the first, unranged segment; only that one is slowed
        // and held.
        if (!test::RangeStart(request)) {
            // The first segment waits after its first piece until the test has seen the ranges start.
            options.pieceSize = 8192;
            options.afterPiece = [&](std::size_t sent, ServerConnection& held) {
                // The connection is held after 8192 bytes, so the first segment can't finish
                // before the other workers have asked for their ranges.
                if (sent == 8192) held.Hold();
            };
        }
        test::ServeContent(request, connection, kFile, options);
    });
    auto manager = Manager(server->Url("/file.bin"), 4, m_pausesPass);
    manager->Start();
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!manager->MultiSegment() && std::chrono::steady_clock::now() < end) m_loop.PumpFor(10ms);
    server->ReleaseHeld();
    const auto outcome = Finish();

    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(Target(), kFile);
    EXPECT_TRUE(manager->MultiSegment());
    // Four threads give three ranged requests, since the first worker's request has no Range. The
    // offsets are multiples of 24576, so the last segment carries 100000 − 73728 = 26272 bytes.
    EXPECT_EQ(Ranges(*server), (std::set<std::string>{"bytes=24576-", "bytes=49152-", "bytes=73728-"}));
    for (const auto& request : server->Requests()) {
        if (!request.Header("Range")) continue;
        std::vector<std::string> names;
        for (const auto& field : request.headers) names.push_back(field.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept", "Referer", "User-Agent", "Range", "Pragma",
                                                   "Cache-Control", "Connection"}));
    }
    // The first segment was cut where the second begins; each segment got exactly its bytes.
    EXPECT_EQ(manager->Segments(),
              (std::vector<THTTPSegment>{
                  {0, 24576, 24576}, {24576, 24576, 24576}, {49152, 24576, 24576}, {73728, 26272, 26272}}));
    // The segments add up to the file size exactly, so no byte at a cut is counted twice.
    EXPECT_EQ(manager->Downloaded(), kFile.size());
}

TEST_F(DownloadTest, SmallFileIsFetchedByOneWorker) {
    const std::string small = test::PatternContent(50000);
    LoopbackHttpServer server([&](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, small);
    });
    // Eight threads are allowed, yet a 50000-byte file is fetched with one request and kept in one
    // segment.
    auto manager = Manager(server.Url("/small"), 8, m_pausesPass);
    EXPECT_EQ(Download(*manager).code, 200);
    EXPECT_EQ(Target(), small);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(manager->Segments().size(), 1u);
}

TEST_F(DownloadTest, ServerIgnoringRangesIsDownloadedByTheFirstWorkerAlone) {
    std::unique_ptr<LoopbackHttpServer> server;
    server = std::make_unique<LoopbackHttpServer>([&](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // Ranged requests are answered with the whole file, as a server without range support
        // would answer them.
        options.honourRanges = false;
        if (!request.Header("Range")) {
            // Let the ranged requests arrive (and be answered with the whole file) first.
            options.pieceSize = 8192;
            options.afterPiece = [&](std::size_t sent, ServerConnection&) {
                // Blocks this reply until all four requests have arrived, so the three whole-file
                // answers to ranged requests reach the manager while the first worker is still
                // receiving.
                if (sent == 8192) server->WaitForRequests(4);
            };
        }
        test::ServeContent(request, connection, kFile, options);
    });
    auto manager = Manager(server->Url("/file.bin"), 4, m_pausesPass);
    const auto outcome = Download(*manager);
    EXPECT_EQ(outcome.code, 200);
    // One unranged request and three ranged ones.
    EXPECT_EQ(server->RequestCount(), 4u);
    EXPECT_EQ(Ranges(*server).size(), 3u);
    // Nothing of the whole-file answers was written at a segment's offset.
    EXPECT_EQ(Target(), kFile);
    // The manager falls back to a single segment that covers all 100000 bytes.
    EXPECT_FALSE(manager->MultiSegment());
    EXPECT_EQ(manager->Segments()[0], (THTTPSegment{0, 100000, 100000}));
}

TEST_F(DownloadTest, BodyCutOffMidwayIsResumedFromWhereItStopped) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // Only the first, unranged reply is cut after 40000 bytes; the resumed request gets the
        // rest.
        if (!request.Header("Range")) options.cutAfter = 40000;
        test::ServeContent(request, connection, kFile, options);
    });
    auto manager = Manager(server.Url("/file.bin"), 1, m_pausesPass);
    EXPECT_EQ(Download(*manager).code, 200);
    EXPECT_EQ(Target(), kFile);
    ASSERT_EQ(server.RequestCount(), 2u);
    // The retry resumes at the byte count already written.
    EXPECT_EQ(server.Requests()[1].Header("Range"), "bytes=40000-");
    // Exactly one pause of 10 s was asked for, between the two attempts.
    EXPECT_EQ(m_pausesPass.TotalWaited(), 10s);
}

TEST_F(DownloadTest, ResumeAcceptsOnlyAMatchingPartialReply) {
    std::atomic<int> requests{0};
    LoopbackHttpServer server([&](const RawRequest& request, ServerConnection& connection) {
        // Counted atomically because the handler may run on a thread other than the test's.
        const int number = ++requests;
        if (number == 1) {
            test::ServeOptions options;
            options.cutAfter = 40000;
            test::ServeContent(request, connection, kFile, options);
        } else if (number == 2) {
            // A 206 that starts elsewhere than asked.
            connection.Send(
                "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99999/100000\r\n"
                "Content-Length: 100000\r\nConnection: close\r\n\r\n" +
                kFile);
        } else {
            // From the third request on, the server answers the asked range normally.
            test::ServeContent(request, connection, kFile);
        }
    });
    auto manager = Manager(server.Url("/file.bin"), 1, m_pausesPass);
    EXPECT_EQ(Download(*manager).code, 200);
    EXPECT_EQ(Target(), kFile);
    // The 206 that started at 0 was refused and not written, so the next attempt again asked for
    // bytes=40000-.
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(server.Requests()[2].Header("Range"), "bytes=40000-");
}

TEST_F(DownloadTest, WholeFileAnsweredToAResumeFailsTheDownload) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // The server ignores ranges and cuts the first reply at 40000 bytes, so the resume is
        // answered with the whole file.
        options.honourRanges = false;
        if (!request.Header("Range")) options.cutAfter = 40000;
        test::ServeContent(request, connection, kFile, options);
    });
    auto manager = Manager(server.Url("/file.bin"), 1, m_pausesPass);
    const auto outcome = Download(*manager);
    // A whole-file reply to a resume ends the download with code 0 after two requests, without
    // using the third attempt.
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(manager->Completed());
    EXPECT_GE(manager->FailCount(), 1);
    EXPECT_EQ(server.RequestCount(), 2u);
    // The whole file was not written at offset 40000.
    EXPECT_EQ(Target(), kFile.substr(0, 40000));
}

TEST_F(DownloadTest, ErrorStatusesUseUpTheThreeAttempts) {
    // Each status gets a fresh server, and the fixture's outcome is reset before it is reused.
    for (int status : {404, 500}) {
        LoopbackHttpServer server([status](const RawRequest&, ServerConnection& connection) {
            test::ServeStatus(connection, status, "Error", "error page");
        });
        m_outcome = {};
        auto manager = Manager(server.Url("/file.bin"), 4, m_pausesPass);
        const auto outcome = Download(*manager);
        EXPECT_EQ(outcome.code, 0) << status;
        EXPECT_EQ(outcome.completions, 1) << status;
        // Three requests in all, though four threads were allowed, and FailCount ends at 1.
        EXPECT_EQ(server.RequestCount(), 3u) << status;
        EXPECT_EQ(manager->FailCount(), 1) << status;
    }
}

TEST_F(DownloadTest, RedirectIsFollowedOnlyWhenAsked) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        if (request.Path() == "/moved") {
            test::ServeStatus(connection, 302, "Found", "", {"Location: /file.bin"});
        } else {
            test::ServeContent(request, connection, kFile);
        }
    });
    auto stays = Manager(server.Url("/moved"), 1, m_pausesPass);
    // Without followRedirects the 302 counts as a failed attempt, so all three attempts go to
    // /moved.
    EXPECT_EQ(Download(*stays).code, 0);
    EXPECT_EQ(server.RequestCount(), 3u);

    m_outcome = {};
    HttpRequestOptions options;
    options.followRedirects = true;
    // With followRedirects and four threads, the Location /file.bin is fetched and the download
    // completes.
    auto follows = Manager(server.Url("/moved"), 4, m_pausesPass, options);
    EXPECT_EQ(Download(*follows).code, 200);
    EXPECT_EQ(Target(), kFile);
}

TEST_F(DownloadTest, ReplyWithoutContentLengthFails) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // The reply carries no Content-Length, so the size is not announced.
        options.sendLength = false;
        test::ServeContent(request, connection, kFile, options);
    });
    auto manager = Manager(server.Url("/file.bin"), 4, m_pausesPass);
    // A missing length fails each of the three attempts.
    EXPECT_EQ(Download(*manager).code, 0);
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(DownloadTest, CompressedFileIsSavedAsSent) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        options.contentEncoding = "gzip";
        // The body is served gzip-encoded and has to be written to disk without decoding.
        test::ServeContent(request, connection, test::GzipBody(), options);
    });
    auto manager = Manager(server.Url("/text.gz"), 1, m_pausesPass);
    EXPECT_EQ(Download(*manager).code, 200);
    EXPECT_EQ(Target(), test::GzipBody());
    EXPECT_FALSE(server.Requests()[0].Header("Accept-Encoding"));
}

TEST_F(DownloadTest, StallPastTheTimeoutIsRetriedFromWhereItStopped) {
    // This clock moves only when the test advances it, so the receive time-out and the retry pause
    // are under the test's control.
    ManualClock clock;
    // The handler calls Note on the server through this pointer, which is set before Start sends
    // any request.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server([&](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        if (!request.Header("Range")) {
            options.pieceSize = 10000;
            options.afterPiece = [&](std::size_t sent, ServerConnection& held) {
                if (sent != 10000) return;
                self->Note("stalled");
                held.Hold();
            };
        }
        test::ServeContent(request, connection, kFile, options);
    });
    self = &server;
    auto manager = Manager(server.Url("/file.bin"), 1, clock);
    manager->Start();
    ASSERT_TRUE(server.WaitForNote("stalled"));
    // The time-out counts from the last byte that arrived.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (manager->Downloaded() < 10000 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    clock.Advance(5001ms);                      // past the receive time-out
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));  // the pause before the next attempt
    // The worker is now sleeping on the clock and has not retried yet.
    EXPECT_EQ(server.RequestCount(), 1u);
    // Ending the 10 s pause lets the second attempt run.
    clock.Advance(10s);
    const auto outcome = Finish();
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(Target(), kFile);
    ASSERT_EQ(server.RequestCount(), 2u);
    // The retry resumes after the 10000 bytes that arrived before the stall.
    EXPECT_EQ(server.Requests()[1].Header("Range"), "bytes=10000-");
}

TEST_F(DownloadTest, UnreachableHostFailsAtOnce) {
    // Connections to this port are refused; four threads are allowed.
    auto manager = Manager("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/file.bin", 4, m_pausesPass);
    const auto outcome = Download(*manager);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.completions, 1);
    // A refused connection ends the download after a single request, with no retry and no pause.
    EXPECT_EQ(manager->Requests(), 1);
    EXPECT_EQ(m_pausesPass.TotalWaited(), 0ms);
}

TEST_F(DownloadTest, ProxyGetsTheCredentialsAndTheServerNever) {
    test::LoopbackProxy proxy(test::kProxyAuthorization);
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    HttpRequestOptions options;
    // The proxy is switched on at the loopback proxy, with a user and password that the proxy
    // checks against kProxyAuthorization.
    options.proxy = {true, "127.0.0.1", proxy.Port(), "user", "secret"};
    // Proxied requests go to any host name; the proxy resolves it.
    const std::string url = "http://download.example.test:" + std::to_string(server.Port()) + "/file.bin";
    auto manager = Manager(url, 2, m_pausesPass, options);
    EXPECT_EQ(Download(*manager).code, 200);
    EXPECT_EQ(Target(), kFile);
    ASSERT_GE(proxy.RequestCount(), 1u);
    for (const auto& request : proxy.Requests()) {
        // Through a proxy, the request target is the absolute URL rather than just the path.
        EXPECT_EQ(request.target, url);
        EXPECT_EQ(request.Header("Proxy-Authorization"), test::kProxyAuthorization);
    }
    for (const auto& request : server.Requests()) {
        EXPECT_FALSE(request.Header("Authorization"));
        EXPECT_FALSE(request.Header("Proxy-Authorization"));
    }

    m_outcome = {};
    // With a wrong password the proxy refuses, and the download fails with code 0.
    options.proxy.password = "wrong";
    auto refused = Manager(url, 2, m_pausesPass, options);
    EXPECT_EQ(Download(*refused).code, 0);
}

TEST_F(DownloadTest, StopDuringTheBodyEndsWithoutCompletion) {
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server([&](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        options.pieceSize = 1000;
        options.afterPiece = [&](std::size_t sent, ServerConnection& held) {
            // Each request stalls after its first 1000 bytes.
            if (sent != 1000) return;
            self->Note("stalled");
            held.Hold();
        };
        test::ServeContent(request, connection, kFile, options);
    });
    self = &server;
    ManualClock clock;  // only the stop can end it
    auto manager = Manager(server.Url("/file.bin"), 1, clock);
    manager->Start();
    ASSERT_TRUE(server.WaitForNote("stalled"));
    EXPECT_EQ(manager->State(), TDownloadState::Running);
    // Stop is called while the server holds the body after 1000 bytes.
    manager->Stop();
    m_loop.PumpFor(200ms);
    // A stopped download never reports completion, returns to Idle and has Stopped() set.
    EXPECT_EQ(m_outcome.completions, 0);
    EXPECT_EQ(manager->State(), TDownloadState::Idle);
    EXPECT_TRUE(manager->Stopped());
}

TEST_F(DownloadTest, StopDuringThePauseBetweenAttemptsEndsWithoutCompletion) {
    LoopbackHttpServer server(
        [](const RawRequest&, ServerConnection& connection) { test::ServeStatus(connection, 503, "Busy", ""); });
    ManualClock clock;
    auto manager = Manager(server.Url("/file.bin"), 1, clock);
    manager->Start();
    // Waits until the worker, after the 503, is sleeping on the clock before its next attempt.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    manager->Stop();
    // Stop releases the sleeping worker at once: no waiter is left even before the loop is pumped.
    EXPECT_EQ(clock.Waiters(), 0u);
    m_loop.PumpFor(200ms);
    EXPECT_EQ(m_outcome.completions, 0);
    // No second attempt was made.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(DownloadTest, ManagerMayBeFreedInsideOnCompleteOrWhileRunning) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    auto manager = Manager(server.Url("/file.bin"), 4, m_pausesPass);
    bool freed = false;
    // Replaces the fixture's callback with one that frees the manager from inside the callback
    // itself.
    manager->SetOnComplete([&](THTTPThreadManager& sender, std::int32_t code, const std::string&) {
        EXPECT_EQ(&sender, manager.get());
        EXPECT_EQ(code, 200);
        manager.reset();  // the client discards a finished download at once
        freed = true;
    });
    manager->Start();
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!freed && std::chrono::steady_clock::now() < end) m_loop.PumpFor(20ms);
    EXPECT_TRUE(freed);
    EXPECT_EQ(Target(), kFile);

    // Freed while its workers run: they are cancelled and joined, and nothing is delivered later.
    m_outcome = {};
    auto running = Manager(server.Url("/file.bin"), 4, m_pausesPass);
    running->Start();
    // The manager is destroyed right after Start, while its workers may be in the middle of a
    // request.
    running.reset();
    m_loop.PumpFor(200ms);
    EXPECT_EQ(m_outcome.completions, 0);
}

TEST_F(DownloadTest, ProgressFiguresRunOnTheClock) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    ManualClock clock;
    auto manager = Manager(server.Url("/file.bin"), 1, clock);
    // Before any download, the percent is 0.
    EXPECT_DOUBLE_EQ(manager->Percent(), 0.0);
    EXPECT_EQ(Download(*manager).code, 200);
    // Less than one whole second: no speed yet.
    EXPECT_DOUBLE_EQ(manager->SpeedKBps(), 0.0);
    clock.Advance(2500ms);
    // The 2500 ms count as 2 whole seconds, so the speed is 100000 / 1024 / 2 ≈ 48.83 KB/s.
    EXPECT_DOUBLE_EQ(manager->SpeedKBps(), 100000.0 / 1024.0 / 2.0);
    EXPECT_EQ(manager->Elapsed(), (TDownloadElapsed{0, 0, 2}));
    clock.Advance(std::chrono::seconds(3600 + 62));
    // Another 3662 s make 3664.5 s in all, shown as 1 hour, 1 minute and 4 seconds.
    EXPECT_EQ(manager->Elapsed(), (TDownloadElapsed{1, 1, 4}));
}

TEST_F(DownloadTest, StartNeedsUrlFileNameThreadsAndStream) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    auto noStream = Manager(server.Url("/file.bin"), 1, m_pausesPass);
    noStream->SetStream(nullptr);
    // A URL of only spaces counts as blank.
    auto blankUrl = Manager("  ", 1, m_pausesPass);
    // Zero threads.
    auto noThreads = Manager(server.Url("/file.bin"), 0, m_pausesPass);
    auto blankName = Manager(server.Url("/file.bin"), 1, m_pausesPass);
    blankName->SetFileName(" ");
    // Each Start refuses at once and leaves the manager Idle.
    for (auto* manager : {noStream.get(), blankUrl.get(), noThreads.get(), blankName.get()}) {
        manager->Start();
        EXPECT_EQ(manager->State(), TDownloadState::Idle);
    }
    m_loop.PumpFor(200ms);
    // No request is sent and no completion is reported for any of the four.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(m_outcome.completions, 0);
}

}  // namespace
}  // namespace tessel
