// The web-service stand-in's connection handling, served in-process with short deadlines and a
// small connection cap so that each case takes a moment: connections that trickle or stay silent
// are closed at their deadlines, the cap answers 503 beyond it while the accepted connections are
// still served, and Stop ends the server with connections in every state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawHttpConnection.h"
#include "support/TestSupport.h"
#include "webservice/WebService.h"
#include "webservice/WebServiceStore.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

using test::RawHttpConnection;
using test::ResponseBody;
using test::ResponseStatus;

// A WebService on a free port, served by a thread of its own until the object goes.
class ServedInProcess {
public:
    explicit ServedInProcess(const webservice::WebServiceLimits& limits)
        : m_store(webservice::WebServiceStore::Open(m_dir / "webservice.db")) {
        if (!m_store) return;
        m_service = std::make_unique<webservice::WebService>(*m_store, limits);
        m_port = m_service->Bind(0);
        if (m_port > 0) m_thread = std::thread([this] { m_served = m_service->Serve(); });
    }
    ~ServedInProcess() { EXPECT_TRUE(StopAndJoin()); }
    ServedInProcess(const ServedInProcess&) = delete;
    ServedInProcess& operator=(const ServedInProcess&) = delete;

    int Port() const { return m_port; }
    /// Ends the server; true when Serve returned having served.
    bool StopAndJoin() {
        if (!m_thread.joinable()) return m_served;
        m_service->Stop();
        m_thread.join();
        return m_served;
    }

private:
    test::TempDir m_dir;
    std::unique_ptr<webservice::WebServiceStore> m_store;
    std::unique_ptr<webservice::WebService> m_service;
    int m_port = -1;
    std::thread m_thread;
    bool m_served = false;
};

webservice::WebServiceLimits ShortLimits() {
    webservice::WebServiceLimits limits;
    limits.requestDeadline = 600ms;
    limits.idleDeadline = 300ms;
    return limits;
}

std::string GetOn(RawHttpConnection& connection, const std::string& pathAndQuery, bool close = true) {
    if (!connection.Send("GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                         (close ? "Connection: close\r\n" : "") + "\r\n")) {
        return {};
    }
    return connection.ReadResponse(5s);
}

TEST(WebServiceConnections, SlowOrSilentConnectionsAreClosedAtTheirDeadlines) {
    ServedInProcess served(ShortLimits());
    ASSERT_GT(served.Port(), 0);
    struct Case {
        const char* name;
        std::string opening;
        // Sent every 100 ms afterwards, 50 times at most (5 s): far past either deadline.
        std::string trickle;
    };
    const Case cases[] = {
        {"silent from the start", "", ""},
        {"headers a line at a time", "GET /url2?slow=headers HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Slow: 1\r\n"},
        {"a body a byte at a time", "POST /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n", "b"},
        {"chunks a byte at a time", "POST /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "1\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        RawHttpConnection connection(served.Port());
        ASSERT_TRUE(connection.Send(c.opening)) << c.name;
        bool closed = false;
        for (int step = 0; step < 50 && !closed; ++step) {
            if (!c.trickle.empty() && !connection.Send(c.trickle)) break;
            closed = connection.ReadUntilClosed(100ms);
        }
        EXPECT_TRUE(closed || connection.ReadUntilClosed(1s)) << c.name;
        EXPECT_EQ(ResponseStatus(connection.Received()), 0) << c.name << ": " << connection.Received();
    }
}

TEST(WebServiceConnections, AKeptConnectionIsServedAgainThenClosedWhenIdle) {
    ServedInProcess served(ShortLimits());
    ASSERT_GT(served.Port(), 0);
    RawHttpConnection connection(served.Port());
    const std::string first = GetOn(connection, "/url2?kept=1", false);
    EXPECT_EQ(ResponseStatus(first), 200) << first;
    EXPECT_NE(first.find("\r\nKeep-Alive: timeout=1\r\n"), std::string::npos) << first;
    // Within the idle deadline the same connection takes another request.
    const std::string second = GetOn(connection, "/url2?kept=2", false);
    EXPECT_EQ(ResponseStatus(second), 200) << second;
    EXPECT_EQ(ResponseBody(second), "OK");
    EXPECT_TRUE(connection.ReadUntilClosed(5s));
    EXPECT_EQ(connection.Received(), first + second);
}

TEST(WebServiceConnections, BeyondTheCapNewConnectionsAreRefusedAndAcceptedOnesServed) {
    webservice::WebServiceLimits limits;
    limits.maxConnections = 8;
    ServedInProcess served(limits);
    ASSERT_GT(served.Port(), 0);
    std::vector<std::unique_ptr<RawHttpConnection>> held;
    for (std::size_t i = 0; i < limits.maxConnections; ++i) {
        held.push_back(std::make_unique<RawHttpConnection>(served.Port()));
        ASSERT_TRUE(held.back()->Connected());
    }
    // Connections are accepted in order: by the time this one is, the eight above are counted.
    RawHttpConnection refused(served.Port());
    EXPECT_TRUE(refused.ReadUntilClosed(5s));
    EXPECT_EQ(ResponseStatus(refused.Received()), 503) << refused.Received();

    for (std::size_t i = 0; i < 2; ++i) {
        const std::string response = GetOn(*held[i], "/url2?held=" + std::to_string(i), false);
        EXPECT_EQ(ResponseStatus(response), 200) << i << ": " << response;
    }

    // Once some are gone there is room again (the server notices a close when it reads).
    held.resize(held.size() - 2);
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        RawHttpConnection fresh(served.Port());
        status = ResponseStatus(GetOn(fresh, "/url2?fresh=1"));
        if (status != 200) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 200);
}

TEST(WebServiceConnections, StopEndsServingWithConnectionsInEveryState) {
    ServedInProcess served(webservice::WebServiceLimits{});
    ASSERT_GT(served.Port(), 0);
    RawHttpConnection silent(served.Port());
    RawHttpConnection partial(served.Port());
    ASSERT_TRUE(partial.Send("POST /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc"));
    RawHttpConnection kept(served.Port());
    EXPECT_EQ(ResponseStatus(GetOn(kept, "/url2?before=stop", false)), 200);
    EXPECT_TRUE(served.StopAndJoin());
    for (auto* connection : {&silent, &partial, &kept}) EXPECT_TRUE(connection->ReadUntilClosed(5s));
}

}  // namespace
}  // namespace tessel
