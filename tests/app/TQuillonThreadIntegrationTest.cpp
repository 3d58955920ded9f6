// The promotion worker against a scripted file host: its three-minute wait runs on a manual clock,
// the offer reaches the loop's thread, and closing the program during the wait sends nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/TQuillonThread.h"
#include "net/LoopbackHttpServer.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Builds worker contexts whose callbacks record into the fixture. m_loopThread is taken when the
// fixture is built on the test thread, which is also the thread that pumps m_loop, so onOffer can
// tell whether it was delivered there.
class QuillonTest : public ::testing::Test {
protected:
    TQuillonThread::Context Context(const std::string& url, Clock& clock) {
        TQuillonThread::Context context;
        context.loop = &m_loop;
        context.url = url;
        context.clock = &clock;
        context.onOffer = [this] {
            ++m_offers;
            m_onLoopThread = std::this_thread::get_id() == m_loopThread;
        };
        // m_checked is atomic and starts at -1, meaning onChecked was never called; otherwise it
        // holds 1 or 0 for the reported validity.
        context.onChecked = [this](bool valid) { m_checked = valid ? 1 : 0; };
        return context;
    }

    // Pumps in 10 ms slices until done or 20 s pass, then pumps another 50 ms so callbacks posted
    // just as the worker finishes still run before the checks.
    void PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < end) m_loop.PumpFor(10ms);
        m_loop.PumpFor(50ms);
    }

    platform::MessageLoop m_loop;
    std::thread::id m_loopThread = std::this_thread::get_id();
    int m_offers = 0;
    bool m_onLoopThread = false;
    std::atomic<int> m_checked{-1};
};

TEST_F(QuillonTest, ReportsARunningOfferAfterTheWait) {
    test::LoopbackHttpServer server([](const test::RawRequest&, test::ServerConnection& connection) {
        // The spaces around "=" in this attribute are still expected to count as a valid offer.
        test::ServeStatus(connection, 200, "OK", R"(<Quillon Version="3" IsValid = "1" />)");
    });
    ManualClock clock(true);
    TQuillonThread worker(Context(server.Url("/quillon_3.cab"), clock));
    PumpUntil([&] { return worker.Finished(); });
    // A recorded wait of 180 s together with a single request shows the full wait ran on the clock
    // before the worker fetched the URL.
    EXPECT_EQ(clock.TotalWaited(), 180s);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/quillon_3.cab");
    EXPECT_EQ(m_offers, 1);
    EXPECT_TRUE(m_onLoopThread);
}

TEST_F(QuillonTest, NoOfferNoReport) {
    const std::pair<int, std::string> answers[] = {
        {200, R"(<Quillon isvalid="1" />)"},
        {200, R"(<Quillon IsValid="0" />)"},
        {404, R"(<Quillon IsValid="1" />)"},  // an error page is no offer file
    };
    for (const auto& [status, body] : answers) {
        test::LoopbackHttpServer server([&](const test::RawRequest&, test::ServerConnection& connection) {
            test::ServeStatus(connection, status, status == 200 ? "OK" : "Not Found", body);
        });
        ManualClock clock(true);
        // Reset for each case, since an earlier case's result would otherwise satisfy the check;
        // m_offers needs no reset because every case expects 0.
        m_checked = -1;
        TQuillonThread worker(Context(server.Url("/quillon_3.cab"), clock));
        PumpUntil([&] { return worker.Finished(); });
        EXPECT_EQ(m_checked, 0) << body;
        EXPECT_EQ(m_offers, 0) << body;
    }
}

TEST_F(QuillonTest, ClosingDuringTheWaitSendsNothing) {
    test::LoopbackHttpServer server([](const test::RawRequest&, test::ServerConnection& connection) {
        test::ServeStatus(connection, 200, "OK", R"(<Quillon IsValid="1" />)");
    });
    ManualClock clock;
    {
        TQuillonThread worker(Context(server.Url("/quillon_3.cab"), clock));
        // Waits until the worker is blocked in the clock's wait, so that Advance and Terminate act
        // on a worker already waiting rather than racing its start.
        ASSERT_TRUE(clock.WaitForWaiters(1, 10s));
        clock.Advance(60s);  // a minute into the wait
        worker.Terminate();
        PumpUntil([&] { return worker.Finished(); });
        EXPECT_TRUE(worker.Finished());
        EXPECT_FALSE(worker.Requested());
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(m_offers, 0);
    // -1 means onChecked was never called, so the terminated worker reported nothing at all.
    EXPECT_EQ(m_checked, -1);
}

}  // namespace
}  // namespace tessel
