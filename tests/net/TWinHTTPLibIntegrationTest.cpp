// TWinHTTPLib against scripted servers on 127.0.0.1 (never port 80).
#include "net/TWinHTTPLib.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "LoopbackHttpServer.h"
#include "NetTestData.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::RawRequest;
using test::ServerConnection;

const std::string kBig = test::PatternContent(300000);

// One server for the common cases, by path.
void Route(const RawRequest& request, ServerConnection& connection, LoopbackHttpServer& server) {
    const std::string path = request.Path();
    test::ServeOptions options;
    if (path == "/plain") {
        options.contentType = "text/plain; charset=utf-8";
        test::ServeContent(request, connection, "hello", options);
    } else if (path == "/big") {
        options.pieceSize = 50000;
        test::ServeContent(request, connection, kBig, options);
    } else if (path == "/nolength") {
        options.sendLength = false;
        options.pieceSize = 100000;
        test::ServeContent(request, connection, kBig, options);
    } else if (path == "/cut") {
        options.cutAfter = 1000;
        test::ServeContent(request, connection, kBig, options);
    } else if (path == "/gzip") {
        options.contentType = "text/plain";
        options.contentEncoding = "gzip";
        test::ServeContent(request, connection, test::GzipBody(), options);
    } else if (path == "/missing") {
        test::ServeStatus(connection, 404, "Not Found", "no such page");
    } else if (path == "/broken") {
        test::ServeStatus(connection, 500, "Internal Server Error", "it broke");
    } else if (path == "/moved") {
        test::ServeStatus(connection, 302, "Found", "see elsewhere", {"Location: /plain", "Set-Cookie: hop=1"});
    } else if (path == "/echo") {
        std::string echo = request.method + " " + request.target + "\n";
        for (const auto& field : request.headers) echo += field.name + ": " + field.value + "\n";
        echo += "\n" + request.body;
        test::ServeContent(request, connection, echo, options);
    } else if (path == "/cookies") {
        test::ServeStatus(connection, 200, "OK", "set",
                          {"Set-Cookie: a=1; Path=/", "Set-Cookie: a=2", "Set-Cookie: b=x; Domain=evil.example",
                           "Set-Cookie: c=3; Domain=127.0.0.1", "Set-Cookie: d=4; Domain=0.0.1"});
    } else if (path == "/slow") {
        // Headers and a first piece, then nothing until the test lets go.
        options.pieceSize = 1000;
        options.afterPiece = [&](std::size_t sent, ServerConnection& held) {
            if (sent == 1000) {
                server.Note("stalled");
                held.Hold();
            }
        };
        test::ServeContent(request, connection, kBig, options);
    } else {
        test::ServeStatus(connection, 404, "Not Found", "");
    }
}

class TWinHTTPLibTest : public ::testing::Test {
protected:
    std::unique_ptr<LoopbackHttpServer> m_server = std::make_unique<LoopbackHttpServer>(
        [this](const RawRequest& request, ServerConnection& connection) { Route(request, connection, *m_server); });

    // Ready once the client holds the first 1000 bytes of "/slow".
    static std::future<void> ReportFirstPiece(TWinHTTPLib& http) {
        auto promise = std::make_shared<std::promise<void>>();
        http.SetOnProgress([promise](TWinHTTPLib& sender, int, double) {
            if (sender.Response().size() == 1000) promise->set_value();
        });
        return promise->get_future();
    }

    // Request headers of the last request the server saw, by name in arrival order.
    std::vector<std::string> LastHeaderNames() {
        std::vector<std::string> names;
        const auto requests = m_server->Requests();
        for (const auto& field : requests.back().headers) names.push_back(field.name);
        return names;
    }
};

TEST_F(TWinHTTPLibTest, PlainGetGoesToTheUrlAsGiven) {
    TWinHTTPLib http;
    // The port is the server's own and the query arrives as written.
    ASSERT_TRUE(http.Request(m_server->Url("/plain?mid=a%20b&x=1")));
    EXPECT_EQ(m_server->Requests().back().target, "/plain?mid=a%20b&x=1");
    EXPECT_EQ(http.StatusCode(), "200");
    EXPECT_EQ(http.ResponseText(), "hello");
    EXPECT_EQ(http.ContentType(), "text/plain; charset=utf-8");
    EXPECT_EQ(http.ContentLength(), 5);
    EXPECT_EQ(http.RawHeaders().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << http.RawHeaders();
    EXPECT_EQ(http.ResponseHeaders(), http.RawHeaders());
    EXPECT_NE(http.RequestHeaders().find("GET /plain?mid=a%20b&x=1 HTTP/1.1"), std::string::npos);
}

TEST_F(TWinHTTPLibTest, RequestHeadersInTheirOrder) {
    TWinHTTPLib http;
    http.Cookies().push_back({"k", "v", "127.0.0.1"});
    http.SetReferer("http://ref.example/page.htm");
    http.SetAuthorization("Basic YTpi");
    ASSERT_TRUE(http.Request(m_server->Url("/echo")));
    const auto request = m_server->Requests().back();
    std::vector<std::string> ours;
    for (const auto& name : LastHeaderNames()) {
        for (const char* header :
             {"Cookie", "Accept", "Referer", "Accept-Encoding", "Connection", "Accept-Language", "Authorization"}) {
            if (name == header) ours.push_back(name);
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Cookie", "Accept", "Referer", "Accept-Encoding", "Connection",
                                              "Accept-Language", "Authorization"}));
    EXPECT_EQ(request.Header("Cookie"), "k=v");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_EQ(request.Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
    EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.Header("User-Agent"), std::string(TWinHTTPLib::kDefaultUserAgent));

    // Empty values are not sent at all.
    http.SetAccept("");
    http.SetAcceptEncoding("");
    http.SetConnection("");
    http.SetAuthorization("");
    http.Cookies().clear();
    ASSERT_TRUE(http.Request(m_server->Url("/echo")));
    for (const char* absent : {"Cookie", "Accept", "Accept-Encoding", "Connection", "Authorization"}) {
        EXPECT_FALSE(m_server->Requests().back().Header(absent)) << absent;
    }
    // A value with a line break would add a header of its own: the request is refused.
    http.SetReferer("http://a/\r\nX-Injected: 1");
    EXPECT_FALSE(http.Request(m_server->Url("/echo")));
    EXPECT_EQ(m_server->RequestCount(), 2u);
}

TEST_F(TWinHTTPLibTest, PostFormAndMultipart) {
    TWinHTTPLib http;
    ASSERT_TRUE(http.Request(m_server->Url("/echo"), "a=1&b=%E4"));
    auto request = m_server->Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "a=1&b=%E4");

    const std::string multipart = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n--XyZ--\r\n";
    ASSERT_TRUE(http.Execute(m_server->Url("/echo"), multipart.data(), false, "XyZ", true, multipart.size()));
    request = m_server->Requests().back();
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(request.body, multipart);

    // No body, no POST.
    ASSERT_TRUE(http.Execute(m_server->Url("/echo"), "ignored", false, {}, false, 0));
    EXPECT_EQ(m_server->Requests().back().method, "GET");
}

TEST_F(TWinHTTPLibTest, HeadOnlyReadsTheHeadersButNotTheBody) {
    TWinHTTPLib http;
    ASSERT_TRUE(http.Execute(m_server->Url("/big"), nullptr, true, {}, false, 0));
    EXPECT_EQ(http.StatusCode(), "200");
    EXPECT_EQ(http.ContentLength(), 300000);
    EXPECT_TRUE(http.Response().empty());
}

TEST_F(TWinHTTPLibTest, ErrorPagesAreWholeRepliesWithTheirStatus) {
    const std::map<std::string, std::pair<std::string, std::string>> cases = {{"/missing", {"404", "no such page"}},
                                                                              {"/broken", {"500", "it broke"}}};
    for (const auto& [path, expected] : cases) {
        TWinHTTPLib http;
        EXPECT_TRUE(http.Request(m_server->Url(path))) << path;
        EXPECT_EQ(http.StatusCode(), expected.first);
        EXPECT_EQ(http.ResponseText(), expected.second);
    }
}

TEST_F(TWinHTTPLibTest, RedirectFollowedOrNot) {
    TWinHTTPLib follows;
    ASSERT_TRUE(follows.Request(m_server->Url("/moved")));
    EXPECT_EQ(follows.StatusCode(), "200");
    EXPECT_EQ(follows.ResponseText(), "hello");
    EXPECT_EQ(m_server->Requests().back().target, "/plain");
    // The cookie set on the way is kept and sent on.
    EXPECT_EQ(follows.Cookies(), (std::vector<TCookieRec>{{"hop", "1", "127.0.0.1"}}));
    EXPECT_EQ(m_server->Requests().back().Header("Cookie"), "hop=1");

    TWinHTTPLib stays;
    stays.SetFollowRedirects(false);
    const auto before = m_server->RequestCount();
    ASSERT_TRUE(stays.Request(m_server->Url("/moved")));
    EXPECT_EQ(stays.StatusCode(), "302");
    EXPECT_EQ(stays.ResponseText(), "see elsewhere");
    EXPECT_NE(stays.RawHeaders().find("Location: /plain"), std::string::npos);
    EXPECT_EQ(m_server->RequestCount(), before + 1);
}

TEST_F(TWinHTTPLibTest, ProgressCountsTheBodyWithoutDividingByZero) {
    // The clock stands still: no time passes during the body, so the speed must stay 0.
    ManualClock clock;
    TWinHTTPLib http(clock);
    std::vector<int> percents;
    std::vector<double> speeds;
    http.SetOnProgress([&](TWinHTTPLib& sender, int percent, double speed) {
        EXPECT_EQ(&sender, &http);
        percents.push_back(percent);
        speeds.push_back(speed);
        throw std::runtime_error("a handler's failure must not end the transfer");
    });
    ASSERT_TRUE(http.Request(m_server->Url("/big")));
    EXPECT_EQ(http.Response(), kBig);
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    for (double speed : speeds) EXPECT_EQ(speed, 0.0);

    percents.clear();
    ASSERT_TRUE(http.Request(m_server->Url("/nolength")));
    EXPECT_EQ(http.Response(), kBig);
    EXPECT_EQ(http.ContentLength(), 0);
    ASSERT_FALSE(percents.empty());
    for (int percent : percents) EXPECT_EQ(percent, 0);
}

TEST_F(TWinHTTPLibTest, SpeedIsKilobytesPerElapsedSecond) {
    ManualClock clock;
    TWinHTTPLib http(clock);
    struct Report {
        std::size_t received;
        double speed;
    };
    std::vector<Report> reports;
    http.SetOnProgress([&](TWinHTTPLib& sender, int, double speed) {
        reports.push_back({sender.Response().size(), speed});
        clock.Advance(500ms);  // each piece takes half a second
    });
    ASSERT_TRUE(http.Request(m_server->Url("/big")));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].speed, 0.0);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_DOUBLE_EQ(reports[i].speed, reports[i].received / 1024.0 / (0.5 * static_cast<double>(i))) << i;
    }
}

TEST_F(TWinHTTPLibTest, GzipReplyIsDecoded) {
    TWinHTTPLib http;
    ASSERT_TRUE(http.Request(m_server->Url("/gzip")));
    EXPECT_EQ(http.ContentEncoding(), "gzip");
    EXPECT_EQ(http.ResponseText(), test::GzipPlainText());
}

TEST_F(TWinHTTPLibTest, CookiesReplacedRefusedAndSentOnlyToTheirDomain) {
    TWinHTTPLib http;
    ASSERT_TRUE(http.Request(m_server->Url("/cookies")));
    EXPECT_EQ(http.SetCookie(), "a=1; Path=/");
    EXPECT_EQ(http.Cookies(), (std::vector<TCookieRec>{{"a", "2", "127.0.0.1"}, {"c", "3", "127.0.0.1"}}));

    http.Cookies().push_back({"x", "1", "evil.example"});
    http.Cookies().push_back({"y", "2", "27.0.0.1"});  // holds the host's letters, is not its domain
    ASSERT_TRUE(http.Request(m_server->Url("/echo")));
    EXPECT_EQ(m_server->Requests().back().Header("Cookie"), "a=2; c=3");
}

TEST_F(TWinHTTPLibTest, StallPastTheReceiveTimeoutFails) {
    ManualClock clock;
    TWinHTTPLib http(clock);
    http.SetReceiveTimeout(2000);
    auto firstPiece = ReportFirstPiece(http);
    auto result = std::async(std::launch::async, [&] { return http.Request(m_server->Url("/slow")); });
    ASSERT_EQ(firstPiece.wait_for(20s), std::future_status::ready);
    // Until the time-out has passed on the clock the request keeps waiting.
    EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout);
    clock.Advance(2001ms);
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(http.Response(), kBig.substr(0, 1000));
}

TEST_F(TWinHTTPLibTest, CancelDuringTheBodyEndsTheCallAtOnce) {
    ManualClock clock;  // no time-out can end it: only the cancel
    TWinHTTPLib http(clock);
    auto firstPiece = ReportFirstPiece(http);
    auto result = std::async(std::launch::async, [&] { return http.Request(m_server->Url("/slow")); });
    ASSERT_EQ(firstPiece.wait_for(20s), std::future_status::ready);
    http.Cancel();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(http.Stopped());
    EXPECT_EQ(http.Response(), kBig.substr(0, 1000));
}

TEST_F(TWinHTTPLibTest, RefusedPortCutOffBodyAndOtherSchemesFail) {
    TWinHTTPLib http;
    EXPECT_FALSE(http.Request(m_server->Url("/cut")));
    EXPECT_EQ(http.StatusCode(), "200");
    EXPECT_EQ(http.Response(), kBig.substr(0, 1000));
    EXPECT_FALSE(http.Request("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/plain"));
    EXPECT_EQ(http.StatusCode(), "");
    EXPECT_FALSE(http.Request("ftp://127.0.0.1/file"));
    EXPECT_FALSE(http.Request("not a url"));
}

TEST_F(TWinHTTPLibTest, UserProxyFromTheEnvironmentWithLocalBypass) {
    test::LoopbackProxy proxy(test::kProxyAuthorization);
    const std::string proxyUrl = "http://user:secret@127.0.0.1:" + std::to_string(proxy.Port());
    TWinHTTPLib http(DefaultClock(), [&](const std::string& name) -> std::optional<std::string> {
        if (name == "http_proxy") return proxyUrl;
        return std::nullopt;
    });
    const std::string port = std::to_string(m_server->Port());

    // A name with a dot goes through the proxy (which takes every name to be this machine).
    ASSERT_TRUE(http.Request("http://files.example.test:" + port + "/plain?q=1"));
    EXPECT_EQ(http.ResponseText(), "hello");
    ASSERT_EQ(proxy.RequestCount(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://files.example.test:" + port + "/plain?q=1");
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), test::kProxyAuthorization);
    EXPECT_FALSE(m_server->Requests().back().Header("Authorization"));
    // The request headers as shown keep the proxy's credentials to themselves.
    EXPECT_NE(http.RequestHeaders().find("GET http://files.example.test:"), std::string::npos);
    EXPECT_EQ(http.RequestHeaders().find("Proxy-Authorization"), std::string::npos);
    EXPECT_EQ(http.RequestHeaders().find("dXNlcjpzZWNyZXQ="), std::string::npos);

    // This machine goes direct.
    ASSERT_TRUE(http.Request("http://localhost:" + port + "/plain"));
    ASSERT_TRUE(http.Request("http://127.0.0.1:" + port + "/plain"));
    EXPECT_EQ(proxy.RequestCount(), 1u);
}

}  // namespace
}  // namespace tessel
