// The one-shot reader against scripted servers on 127.0.0.1.
#include "net/THttpReadThread.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "LoopbackHttpServer.h"
#include "NetTestData.h"
#include "net/HttpReadThreadOwner.h"
#include "net/THTTP.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::RawRequest;
using test::ServerConnection;

// The 70000-byte body that most routes serve.
const std::string kText = test::PatternContent(70000);

// The scripted routes: /rank serves kText plainly, /nolength leaves out Content-Length, /cut stops
// after 3000 bytes, /gzip serves a gzip body, /moved redirects to /rank and /slow stalls; any
// other path gets an error page.
void Route(const RawRequest& request, ServerConnection& connection, LoopbackHttpServer& server) {
    const std::string path = request.Path();
    test::ServeOptions options;
    if (path == "/rank") {
        test::ServeContent(request, connection, kText, options);
    } else if (path == "/nolength") {
        options.sendLength = false;
        test::ServeContent(request, connection, kText, options);
    } else if (path == "/cut") {
        options.cutAfter = 3000;
        test::ServeContent(request, connection, kText, options);
    } else if (path == "/gzip") {
        options.contentEncoding = "gzip";
        test::ServeContent(request, connection, test::GzipBody(), options);
    } else if (path == "/moved") {
        test::ServeStatus(connection, 301, "Moved Permanently", "moved", {"Location: /rank"});
    } else if (path == "/slow") {
        options.pieceSize = 255;
        // After the first 255-byte piece the connection is held, and the note tells the test that
        // the stall has begun.
        options.afterPiece = [&](std::size_t sent, ServerConnection& held) {
            if (sent != 255) return;
            server.Note("stalled");
            held.Hold();
        };
        test::ServeContent(request, connection, kText, options);
    } else {
        // /broken gets 500 and any other unknown path 404, both with the body error page.
        test::ServeStatus(connection, path == "/broken" ? 500 : 404, "Error", "error page");
    }
}

class ReadThreadTest : public ::testing::Test {
protected:
    struct Done {
        int calls = 0;
        std::string text;
        int status = 0;
        // True when OnDone ran on a thread other than the test thread.
        bool onReaderThread = false;
    };

    // Runs a reader for `url` to its end and returns what OnDone saw.
    Done Read(const std::string& url, HttpRequestOptions options = THttpReadThread::ReaderOptions(),
              Clock& clock = DefaultClock()) {
        Done done;
        std::promise<void> finished;
        {
            THttpReadThread reader(std::move(options), clock);
            reader.SetURL(url);
            reader.SetOnDone([&](THttpReadThread& sender) {
                ++done.calls;
                done.text = sender.ResponseText();
                done.status = sender.StatusCode();
                done.onReaderThread = std::this_thread::get_id() != m_testThread;
                finished.set_value();
            });
            reader.Start();
            EXPECT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
        }  // joined here
        return done;
    }

    std::thread::id m_testThread = std::this_thread::get_id();
    // The handler reads m_server only when a request arrives, after the member is set, so Route
    // can call Note on it.
    std::unique_ptr<LoopbackHttpServer> m_server = std::make_unique<LoopbackHttpServer>(
        [this](const RawRequest& request, ServerConnection& connection) { Route(request, connection, *m_server); });
};

TEST_F(ReadThreadTest, PlainReplyWithTheQuerySent) {
    const auto done = Read(m_server->Url("/rank?type=1&mid=abc"));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.text, kText);  // every byte, NULs included
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(done.onReaderThread);
    EXPECT_EQ(m_server->Requests().back().target, "/rank?type=1&mid=abc");
    EXPECT_EQ(m_server->Requests().back().Header("User-Agent"), std::string(THTTP::kUserAgent));
}

TEST_F(ReadThreadTest, ErrorPagesAndMissingLengths) {
    for (const char* path : {"/missing", "/broken"}) {
        const auto done = Read(m_server->Url(path));
        EXPECT_EQ(done.calls, 1) << path;
        // Error statuses still end in OnDone, with the body and the status code.
        EXPECT_EQ(done.text, "error page") << path;
        EXPECT_EQ(done.status, std::string(path) == "/broken" ? 500 : 404);
    }
    // Without a length, the body is read until the connection closes.
    EXPECT_EQ(Read(m_server->Url("/nolength")).text, kText);
    // Unlike the downloader, the reader hands back gzip bodies decoded.
    EXPECT_EQ(Read(m_server->Url("/gzip")).text, test::GzipPlainText());
}

TEST_F(ReadThreadTest, RedirectFollowedUnlessSwitchedOff) {
    // ReaderOptions follows redirects unless told not to.
    EXPECT_EQ(Read(m_server->Url("/moved")).text, kText);
    auto options = THttpReadThread::ReaderOptions();
    options.followRedirects = false;
    const auto done = Read(m_server->Url("/moved"), options);
    EXPECT_EQ(done.status, 301);
    EXPECT_EQ(done.text, "moved");
}

TEST_F(ReadThreadTest, FailuresStillEndInOneOnDone) {
    const auto refused = Read("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/rank");
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.text, "");
    // A refused connection gives empty text and status 0.
    EXPECT_EQ(refused.status, 0);
    const auto cut = Read(m_server->Url("/cut"));
    EXPECT_EQ(cut.calls, 1);
    // A reply cut short keeps the 3000 bytes that arrived.
    EXPECT_EQ(cut.text, kText.substr(0, 3000));
    // An empty URL and an unsupported scheme still call OnDone once.
    EXPECT_EQ(Read("").calls, 1);
    EXPECT_EQ(Read("gopher://127.0.0.1/x").calls, 1);
}

TEST_F(ReadThreadTest, StallPastTheTimeoutEndsWithWhatArrived) {
    ManualClock clock;
    std::promise<void> finished;
    THttpReadThread reader(THttpReadThread::ReaderOptions(), clock);
    reader.SetURL(m_server->Url("/slow"));
    reader.SetOnDone([&](THttpReadThread&) { finished.set_value(); });
    reader.Start();
    ASSERT_TRUE(m_server->WaitForNote("stalled"));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (reader.ResponseText().size() < 255 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    auto future = finished.get_future();
    // The reply has stalled but the clock hasn't moved, so OnDone must not come yet.
    EXPECT_EQ(future.wait_for(200ms), std::future_status::timeout);
    // Moving the manual clock past the receive time-out ends the read.
    clock.Advance(5001ms);
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reader.ResponseText(), kText.substr(0, 255));
    // After the stall, the reader keeps the 255 bytes and the 200 status instead of reporting a
    // failure.
    EXPECT_EQ(reader.StatusCode(), 200);
}

TEST_F(ReadThreadTest, CancelEndsTheReaderWithoutOnDone) {
    ManualClock clock;
    int calls = 0;
    {
        THttpReadThread reader(THttpReadThread::ReaderOptions(), clock);
        reader.SetURL(m_server->Url("/slow"));
        reader.SetOnDone([&](THttpReadThread&) { ++calls; });
        reader.Start();
        ASSERT_TRUE(m_server->WaitForNote("stalled"));
        // After Cancel and Join the reader has ended without calling OnDone, and Finished()
        // reports true.
        reader.Cancel();
        reader.Join();
        EXPECT_TRUE(reader.Finished());
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ReadThreadTest, ProxySettingCarriesTheCredentialsToTheProxyOnly) {
    test::LoopbackProxy proxy(test::kProxyAuthorization);
    // The reader options carry the proxy setting; the made-up host name is resolved by the proxy.
    auto options = THttpReadThread::ReaderOptions({true, "127.0.0.1", proxy.Port(), "user", "secret"});
    const std::string url = "http://stats.example.test:" + std::to_string(m_server->Port()) + "/rank?x=1";
    EXPECT_EQ(Read(url, options).text, kText);
    ASSERT_EQ(proxy.RequestCount(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, url);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), test::kProxyAuthorization);
    EXPECT_FALSE(m_server->Requests().back().Header("Authorization"));
    // The origin server sees only the path and the query.
    EXPECT_EQ(m_server->Requests().back().target, "/rank?x=1");

    options.proxy.password = "wrong";
    const auto refused = Read(url, options);
    // The proxy's 407 reaches OnDone as the status, and the origin server gets no second request.
    EXPECT_EQ(refused.status, 407);
    EXPECT_EQ(m_server->RequestCount(), 1u);
}

TEST_F(ReadThreadTest, OwnerKeepsReadersUntilTheyFinishAndJoinsTheRest) {
    ManualClock clock;
    // Atomic because OnDone runs on the readers' own threads.
    std::atomic<int> calls{0};
    {
        HttpReadThreadOwner owner;
        auto quick = std::make_unique<THttpReadThread>(THttpReadThread::ReaderOptions(), clock);
        quick->SetURL(m_server->Url("/rank"));
        quick->SetOnDone([&](THttpReadThread&) { ++calls; });
        // The owner takes over the reader and starts it; quick is done with no further call.
        owner.Start(std::move(quick));
        auto slow = std::make_unique<THttpReadThread>(THttpReadThread::ReaderOptions(), clock);
        slow->SetURL(m_server->Url("/slow"));
        slow->SetOnDone([&](THttpReadThread&) { ++calls; });
        owner.Start(std::move(slow));
        ASSERT_TRUE(m_server->WaitForNote("stalled"));
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (owner.Count() > 1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(owner.Count(), 1u);  // the quick one was freed, the slow one still runs
        EXPECT_EQ(calls, 1);
    }  // the owner cancels and joins the slow one
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tessel
