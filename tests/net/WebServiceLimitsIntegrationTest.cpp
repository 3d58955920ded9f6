// The web-service stand-in under hostile clients: bodies and headers over the limits, connections
// that stay silent or trickle their headers, a request followed by a half-close, a second instance
// on a taken port, and the mode of its database file. The executable is started as the program
// meets it; the clients are raw sockets on 127.0.0.1.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RawHttpConnection.h"
#include "WebServiceProcess.h"
#include "support/TestSupport.h"
#include "webservice/WebServiceStore.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

using test::RawHttpConnection;
using test::ResponseBody;
using test::ResponseStatus;
using test::WebServiceProcess;

// Limits are written in whole mebibytes, so 4 * kMiB is exactly the largest body allowed.
constexpr std::size_t kMiB = 1024 * 1024;

// A body of `size` bytes as chunks of 64 KiB (the last one shorter) and the closing chunk.
std::string ChunkedBody(std::size_t size) {
    // Each chunk carries at most 16 bytes of framing (a hexadecimal size line and a closing CRLF),
    // so reserving that much per chunk avoids growing the string while it is built.
    constexpr std::size_t kChunk = 64 * 1024;
    std::string body;
    body.reserve(size + size / kChunk * 16 + 16);
    char sizeLine[32];
    for (std::size_t done = 0; done < size;) {
        const std::size_t chunk = std::min(kChunk, size - done);
        // snprintf returns the length it wrote, so the view holds only the size line, e.g. a
        // 65536-byte chunk gives "10000\r\n".
        body += std::string_view(sizeLine,
                                 static_cast<std::size_t>(std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", chunk)));
        body.append(chunk, 'x');
        body += "\r\n";
        done += chunk;
    }
    // The zero-size chunk and the empty line after it end the chunked body; 4 MiB comes out as 64
    // full chunks and 8 MiB as 128.
    return body + "0\r\n\r\n";
}

// Sends `request` as an upload goes out and returns the response the server gave.
std::string Upload(int port, const std::string& request) {
    RawHttpConnection connection(port);
    if (!connection.Connected()) return {};
    connection.SendUntilAnswered(request, 20s);
    return connection.ReadResponse(10s);
}

// A plain GET on a fresh connection, answered within a generous bound; the whole response.
std::string NormalGet(int port, const std::string& pathAndQuery) {
    RawHttpConnection connection(port);
    if (!connection.Send("GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        return {};
    return connection.ReadResponse(5s);
}

// Each test starts its own process with its own database in a fresh folder, so record counts
// cannot leak between tests.
class WebServiceLimits : public ::testing::Test {
protected:
    void SetUp() override {
        m_service = std::make_unique<WebServiceProcess>(m_dir / "webservice.db");
        // A missing port fails the setup and shows the child's first line, which holds whatever it
        // printed instead.
        ASSERT_GT(m_service->Port(), 0) << m_service->FirstLine();
    }
    int Port() const { return m_service->Port(); }

    test::TempDir m_dir;
    std::unique_ptr<WebServiceProcess> m_service;
};

// Each limit is checked from both sides and for both framings: one byte over the limit gives 413,
// and exactly the limit is read whole.
TEST_F(WebServiceLimits, BodiesOverFourMiBAreRefusedHoweverTheyAreFramed) {
    struct Case {
        const char* name;
        std::string framing;
        std::string body;
        int status;
    };
    // over is 4 MiB + 1 bytes, one past the limit; atLimit is exactly 4 MiB.
    const std::string over(4 * kMiB + 1, 'x');
    const std::string atLimit(4 * kMiB, 'x');
    const Case cases[] = {
        {"declared length over the limit", "Content-Length: " + std::to_string(over.size()), over, 413},
        {"chunks adding up to over the limit", "Transfer-Encoding: chunked", ChunkedBody(8 * kMiB), 413},
        {"chunks of exactly the limit", "Transfer-Encoding: chunked", ChunkedBody(4 * kMiB), 404},
        {"declared length of exactly the limit", "Content-Length: " + std::to_string(atLimit.size()), atLimit, 404},
    };
    for (const auto& c : cases) {
        // No POST route exists: a body within the limit is read whole and then meets the 404.
        const std::string response =
            Upload(Port(), "POST /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.framing + "\r\n\r\n" + c.body);
        // Only the first 200 bytes of a response are printed, since a response can be large.
        EXPECT_EQ(ResponseStatus(response), c.status) << c.name << ": " << response.substr(0, 200);
    }
    // After the refused uploads the same process must still answer an ordinary GET.
    EXPECT_EQ(ResponseStatus(NormalGet(Port(), "/url2?after=uploads")), 200);
}

// 256 lines of about 1 KiB come to roughly 256 KiB and one line is 64 KiB, both over 16 KiB; 12
// lines of about 1040 bytes come to about 12.5 KiB with the request line, so they pass.
TEST_F(WebServiceLimits, HeadersOverSixteenKiBAreRefused) {
    struct Case {
        const char* name;
        int lines;
        std::size_t lineLength;
        int status;
    };
    const Case cases[] = {
        {"many header lines", 256, 1024, 431},
        {"one long header line", 1, 64 * 1024, 431},
        {"a large but allowed header", 12, 1024, 200},
    };
    for (const auto& c : cases) {
        std::string request = "GET /url2?headers=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < c.lines; ++i)
            request += "X-Filler-" + std::to_string(i) + ": " + std::string(c.lineLength, 'h') + "\r\n";
        request += "Connection: close\r\n\r\n";
        const std::string response = Upload(Port(), request);
        EXPECT_EQ(ResponseStatus(response), c.status) << c.name << ": " << response.substr(0, 200);
    }
}

// Seventy connections are held open, 50 that never send and 20 whose headers never end; three
// ordinary GETs must each still get 200 "OK" while they stay open.
TEST_F(WebServiceLimits, SilentAndTricklingConnectionsDoNotStarveOthers) {
    std::vector<std::unique_ptr<RawHttpConnection>> hostile;
    for (int i = 0; i < 50; ++i) {
        hostile.push_back(std::make_unique<RawHttpConnection>(Port()));
        ASSERT_TRUE(hostile.back()->Connected());
    }
    // Headers that have begun and do not end.
    for (int i = 0; i < 20; ++i) {
        hostile.push_back(std::make_unique<RawHttpConnection>(Port()));
        ASSERT_TRUE(hostile.back()->Send("GET /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n"));
    }
    for (int round = 0; round < 3; ++round) {
        const std::string response = NormalGet(Port(), "/url2?round=" + std::to_string(round));
        EXPECT_EQ(ResponseStatus(response), 200) << "round " << round;
        EXPECT_EQ(ResponseBody(response), "OK");
    }
}

// The client half-closes right after sending; every request already sent must still be answered
// before the server closes.
TEST_F(WebServiceLimits, AnswersARequestWhoseSenderHalfClosed) {
    struct Case {
        const char* name;
        std::string requests;
        std::vector<int> statuses;
    };
    const Case cases[] = {
        {"one request", "GET /url2?half=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {200}},
        {"two requests on a kept connection",
         "GET /url2?half=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         {200, 404}},
        {"a request with a body", "POST /url2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc", {404}},
    };
    for (const auto& c : cases) {
        RawHttpConnection connection(Port());
        ASSERT_TRUE(connection.Send(c.requests)) << c.name;
        connection.ShutdownWrite();
        EXPECT_TRUE(connection.ReadUntilClosed(5s)) << c.name;
        std::vector<int> statuses;
        // Each response is found by its status line; the search resumes one byte past the last
        // match, so the statuses come out in order.
        for (std::size_t at = connection.Received().find("HTTP/1.1 "); at != std::string::npos;
             at = connection.Received().find("HTTP/1.1 ", at + 1)) {
            statuses.push_back(ResponseStatus(std::string_view(connection.Received()).substr(at)));
        }
        EXPECT_EQ(statuses, c.statuses) << c.name << ": " << connection.Received();
    }
    auto store = webservice::WebServiceStore::Open(m_dir / "webservice.db");
    ASSERT_TRUE(store);
    // Two records: half=1 and half=2; the 404 requests and the POST add none.
    EXPECT_EQ(store->RequestsFor("/url2").size(), 2u);
}

// A second instance given the first one's port must print no first line, exit with 1 and name the
// port on stderr.
TEST_F(WebServiceLimits, ASecondInstanceOnTheSamePortFails) {
    WebServiceProcess second(m_dir / "second.db", Port());
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.ErrorOutput().find("cannot listen on 127.0.0.1:" + std::to_string(Port())), std::string::npos);
    // The first one still has the port to itself.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ResponseStatus(NormalGet(Port(), "/url2?only=" + std::to_string(i))), 200);
    auto store = webservice::WebServiceStore::Open(m_dir / "webservice.db");
    ASSERT_TRUE(store);
    // All four are recorded in the first instance's database, since only it serves the port.
    EXPECT_EQ(store->RequestsFor("/url2").size(), 4u);
}

// Only the permission bits are kept; a failed stat gives 0, which never matches a mode that is
// expected.
unsigned FileMode(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(WebServiceStoreFile, IsReadableByItsOwnerOnly) {
    test::TempDir dir;
    // With umask 022 a newly created file would get 0644, so 0600 shows the store sets the mode
    // itself.
    const mode_t oldMask = ::umask(022);
    const auto fresh = dir / "fresh.db";
    const auto existing = dir / "existing.db";
    test::WriteFile(existing, "");
    // The existing file starts at 0644, so Open has to tighten a file that is already there, not
    // only a new one.
    std::filesystem::permissions(existing, std::filesystem::perms(0644));
    {
        auto freshStore = webservice::WebServiceStore::Open(fresh);
        auto existingStore = webservice::WebServiceStore::Open(existing);
        ASSERT_TRUE(freshStore && existingStore);
        webservice::ReceivedRequest request;
        request.method = "GET";
        request.path = "/url2";
        // A record is written before the modes are checked, so the "-wal" files next to each
        // database exist by then.
        EXPECT_GT(freshStore->Record(request), 0);
        EXPECT_GT(existingStore->Record(request), 0);
        // The "-wal" file sits beside each database and holds the same records, so it is held to
        // the same mode.
        for (const auto& file : {fresh, existing, std::filesystem::path(fresh.string() + "-wal"),
                                 std::filesystem::path(existing.string() + "-wal")}) {
            EXPECT_EQ(FileMode(file), 0600u) << file;
        }
    }
    ::umask(oldMask);
}

}  // namespace
}  // namespace tessel
