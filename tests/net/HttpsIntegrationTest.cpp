// Every layer over https against a server whose certificate a test authority signed: trusted when
// that authority is named, refused otherwise (the check is never switched off).
#include <httplib.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "LoopbackHttpServer.h"
#include "NetTestData.h"
#include "net/THTTPThreadManager.h"
#include "net/THttpReadThread.h"
#include "net/TWinHTTPLib.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Pattern bytes, so a segment written at a wrong offset makes the downloaded file differ from this
// string.
const std::string kFile = test::PatternContent(100000, 11);

class HttpsTest : public ::testing::Test {
protected:
    // Routes are added before binding, and the system picks the port on 127.0.0.1. The server
    // listens on its own thread, so SetUp polls for up to 20 s until it reports running before any
    // case sends a request.
    void SetUp() override {
        // This is false when the certificate or key could not be loaded.
        ASSERT_TRUE(m_server.is_valid());
        // httplib answers ranged requests of a known body with 206 itself.
        m_server.Get("/file.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kFile, "application/octet-stream");
        });
        m_server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure text", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!m_server.is_running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    }
    void TearDown() override {
        // stop makes listen_after_bind return, so the thread can then be joined.
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    // The host is a parameter so cases can use both a name and an address; the test certificate
    // covers localhost and 127.0.0.1.
    std::string Url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(m_port) + path;
    }

    // Built from the server certificate and key that the authority in TestCaFile signed.
    httplib::SSLServer m_server{test::TestServerCertificate().c_str(), test::TestServerKey().c_str()};
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(HttpsTest, ClientTrustsTheNamedAuthorityOnly) {
    TWinHTTPLib trusting;
    trusting.SetCertificateAuthorities(test::TestCaFile());
    ASSERT_TRUE(trusting.Request(Url("localhost", "/text")));
    EXPECT_EQ(trusting.ResponseText(), "secure text");
    // The address form must verify as well, not only the name.
    ASSERT_TRUE(trusting.Request(Url("127.0.0.1", "/text")));

    TWinHTTPLib systemTrust;
    // Without the named authority the handshake must fail, and no response text is left behind.
    EXPECT_FALSE(systemTrust.Request(Url("localhost", "/text")));
    EXPECT_EQ(systemTrust.ResponseText(), "");
}

TEST_F(HttpsTest, DownloaderFetchesSegmentsOverHttps) {
    platform::MessageLoop loop;
    ManualClock pausesPass(true);
    test::TempDir dir;
    // Runs the download twice: the trusted run must complete with 200 and an exact copy of the
    // file, and the untrusted run must report 0.
    for (const bool trusted : {true, false}) {
        HttpRequestOptions options;
        if (trusted) options.certificateAuthorities = test::TestCaFile();
        THTTPThreadManager manager(loop, pausesPass);
        manager.SetURL(Url("localhost", "/file.bin"));
        manager.SetFileName((dir / "file.jc").string());
        manager.SetMaxThreads(3);
        manager.SetOptions(options);
        manager.SetStream(FileDownloadStream::Create(dir / "file.jc"));
        int code = -1;
        manager.SetOnComplete([&](THTTPThreadManager&, std::int32_t result, const std::string&) { code = result; });
        manager.Start();
        // The manager was built on this loop, so the test keeps pumping it in 20 ms steps, for at
        // most 60 s, until the callback has stored a code.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (code < 0 && std::chrono::steady_clock::now() < end) loop.PumpFor(20ms);
        if (trusted) {
            EXPECT_EQ(code, 200);
            EXPECT_EQ(test::ReadFile(dir / "file.jc"), kFile);
        } else {
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_F(HttpsTest, ReaderTrustsTheNamedAuthorityOnly) {
    for (const bool trusted : {true, false}) {
        auto options = THttpReadThread::ReaderOptions();
        if (trusted) options.certificateAuthorities = test::TestCaFile();
        THttpReadThread reader(options);
        reader.SetURL(Url("localhost", "/text"));
        std::promise<std::string> text;
        // The callback hands the response text to the future. A reader refused by the certificate
        // check must still call it, with empty text, or the 30 s wait fails.
        reader.SetOnDone([&](THttpReadThread& sender) { text.set_value(sender.ResponseText()); });
        reader.Start();
        auto future = text.get_future();
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(future.get(), trusted ? "secure text" : "");
    }
}

}  // namespace
}  // namespace tessel
