// The web-service stand-in as the program meets it: the executable "tessel-webservice" started
// with a free port, statistics pings sent by the one-shot reader, and the SQLite file read back.
#include <gtest/gtest.h>

#include <future>

#include "LoopbackHttpServer.h"
#include "NetTestData.h"
#include "WebServiceProcess.h"
#include "base/Base64.h"
#include "base/ReportCipher.h"
#include "drivers/DriverQuery.h"
#include "drivers/DriverServiceHttp.h"
#include "net/FormEncoding.h"
#include "net/THttpReadThread.h"
#include "net/WebServiceAddress.h"
#include "support/TestSupport.h"
#include "webservice/WebServiceStore.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

using test::WebServiceProcess;

// A GET by the one-shot reader, as the statistics pings are sent; returns (status, text).
std::pair<int, std::string> Get(const std::string& url) {
    THttpReadThread reader;
    reader.SetURL(url);
    std::promise<void> done;
    reader.SetOnDone([&](THttpReadThread&) { done.set_value(); });
    reader.Start();
    if (done.get_future().wait_for(30s) != std::future_status::ready) return {-1, ""};
    reader.Join();
    return {reader.StatusCode(), reader.ResponseText()};
}

// Each of the three kept paths must answer 200 with "OK", an unknown path 404 and an
// undecipherable disk report 400; the records are then read back from the database only after the
// process has ended.
TEST(WebService, StatisticsPathsKeepWhatArrives) {
    test::TempDir dir;
    const auto database = dir / "webservice.db";
    WebServiceProcess service(database);
    ASSERT_GT(service.Port(), 0) << service.FirstLine();

    // The content value holds URL-encoded non-ASCII text and an "@" between "|" separators, so the
    // stored parameter shows that the server decodes each part back to its original bytes.
    const std::string content = "report|" + UrlEncode("张三") + "|" + UrlEncode("a@b.c") + "|";
    const std::string url2 = "/url2?pid=Tessel&type=open&action=p_run&appver=1.0.0.1&mid=0123456789ABCDEF";
    const std::string stat =
        "/stat/?pid=Tessel&type=brpt&action=userreport&hid=" + UrlEncode("PCI\\VEN_8086&DEV_1234") +
        "&content=" + content + "&appver=1.0.0.1&mid=m";
    // The disk report goes out enciphered with the report key, then Base64 and URL encoded; the
    // stored body must equal this plain text, so the server has to undo all three layers.
    const std::string diskPlain = "pid=Tessel&p0=5&p1=0&p2=0&p3=0&p4=0&p5=0&p6=1&mid=m";
    const std::string disk =
        "/disk.php?p=" + UrlEncode(Base64Encode(*ReportEncrypt(diskPlain, "9C03B1E7A25F4D6E81B7C4A05D3E92F6")));
    // The reader's result is compared as a whole pair, so a wrong status and a wrong body both
    // fail the same expectation.
    for (const auto& path : {url2, stat, disk}) {
        EXPECT_EQ(Get(WebServiceUrl(service.Base(), path)), (std::pair<int, std::string>{200, "OK"})) << path;
    }
    // The base here ends in "/", so WebServiceUrl has to join it with a path that starts with "/";
    // the request must still reach the server and meet no route.
    EXPECT_EQ(Get(WebServiceUrl(service.Base() + "/", "/nothing/here")).first, 404);
    // A disk report that does not decipher with the report key is refused, and not kept.
    EXPECT_EQ(Get(WebServiceUrl(service.Base(), "/disk.php?p=" + UrlEncode("q83v+/8="))).first, 400);
    // This is well-formed Base64 of a real report, enciphered with a different key: only the key
    // is wrong, and it must still be refused with 400.
    EXPECT_EQ(Get(WebServiceUrl(service.Base(),
                                "/disk.php?p=" + UrlEncode(Base64Encode(*ReportEncrypt(diskPlain, "another key")))))
                  .first,
              400);
    // Exit code 0 after SIGTERM; the process has ended before the database is opened, so every
    // record it wrote is there to read.
    EXPECT_EQ(service.Terminate(), 0);

    auto store = webservice::WebServiceStore::Open(database);
    ASSERT_TRUE(store);
    const auto pings = store->RequestsFor("/url2");
    // Exactly one record: the refused and unknown requests add nothing under "/url2".
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].method, "GET");
    // The raw query is kept as it arrived after "?", and the parameters are kept as an ordered
    // list of pairs in arrival order.
    EXPECT_EQ(pings[0].query, url2.substr(url2.find('?') + 1));
    EXPECT_EQ(pings[0].parameters, (std::vector<std::pair<std::string, std::string>>{{"pid", "Tessel"},
                                                                                     {"type", "open"},
                                                                                     {"action", "p_run"},
                                                                                     {"appver", "1.0.0.1"},
                                                                                     {"mid", "0123456789ABCDEF"}}));
    // Only the length of the timestamp is checked, 19 characters as in the pattern, not its value.
    EXPECT_EQ(pings[0].receivedAt.size(), std::string("yyyy-MM-dd HH:mm:ss").size());

    const auto reports = store->RequestsFor("/stat/");
    ASSERT_EQ(reports.size(), 1u);
    // The hid value arrived URL-encoded with a backslash and an "&"; it reads back whole, so the
    // encoded "&" did not split it into two parameters.
    EXPECT_EQ(reports[0].Parameter("hid"), "PCI\\VEN_8086&DEV_1234");
    EXPECT_EQ(reports[0].Parameter("content"), "report|张三|a@b.c|");
    EXPECT_EQ(reports[0].Parameter("type"), "brpt");

    const auto disks = store->RequestsFor("/disk.php");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].body, diskPlain);
    EXPECT_TRUE(store->RequestsFor("/nothing/here").empty());
}

// Two processes run one after the other on the same file; the first run's record must survive the
// second start, and the records come back in arrival order.
TEST(WebService, RecordsSurviveARestart) {
    test::TempDir dir;
    const auto database = dir / "webservice.db";
    for (int run = 0; run < 2; ++run) {
        WebServiceProcess service(database);
        ASSERT_GT(service.Port(), 0) << service.FirstLine();
        EXPECT_EQ(Get(service.Base() + "/url2?run=" + std::to_string(run)).first, 200);
        EXPECT_EQ(service.Terminate(), 0);
    }
    auto store = webservice::WebServiceStore::Open(database);
    ASSERT_TRUE(store);
    const auto pings = store->RequestsFor("/url2");
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0].Parameter("run"), "0");
    EXPECT_EQ(pings[1].Parameter("run"), "1");
    // Ids grow across runs, so a restart does not reuse an id.
    EXPECT_LT(pings[0].id, pings[1].id);
}

// A loopback server holds the port with a handler that does nothing; the child must print no
// "port" line, so Port() is 0, and it must exit with 1.
TEST(WebService, RefusesATakenPortAndAMissingDatabase) {
    test::TempDir dir;
    test::LoopbackHttpServer taken([](const test::RawRequest&, test::ServerConnection&) {});
    WebServiceProcess busy(dir / "a.db", taken.Port());
    EXPECT_EQ(busy.Port(), 0);
    EXPECT_EQ(busy.Wait(), 1);

    // The parent folder does not exist, so the database cannot be created and the process must
    // refuse to start.
    WebServiceProcess unwritable(dir / "no-such-folder" / "a.db");
    EXPECT_EQ(unwritable.Port(), 0);
    EXPECT_EQ(unwritable.Wait(), 1);
}

// The driver service is reached over https: the reply is taken only when the server's certificate
// chains to the authority the program trusts, and the offer's download address stays on https.
TEST(WebService, DriverServiceOverHttpsChecksTheCertificate) {
    test::TempDir dir;
    // With a certificate and key the child also gets "--tls-port 0" and picks a free https port,
    // reported on its second line.
    WebServiceProcess service(dir / "a.db", 0, {test::TestServerCertificate(), test::TestServerKey()});
    // TlsPort() is 0 when no "tls port" line came, and the error output then shows why.
    ASSERT_GT(service.TlsPort(), 0) << service.ErrorOutput();

    drivers::THardwareData device;
    device.HardwareId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00";
    device.Problem = 28;
    const drivers::QueryMachine machine{6, 1, true, "Lenovo"};
    const std::string url = drivers::BuildQueryUrl(service.TlsBase(), machine, device, nullptr);

    // The transport is given the test authority's file, so the server's certificate chains to a
    // trusted root and a reply is returned.
    const auto trusted = drivers::HttpDriverQueryTransport(test::TestCaFile())(url);
    ASSERT_TRUE(trusted);
    const auto offer = drivers::DecodeQueryReply(*trusted);
    ASSERT_TRUE(offer);
    // rfind with position 0 is a starts-with check: the offered download stays on the same https
    // base.
    EXPECT_EQ(offer->downloadUrl.rfind(service.TlsBase() + "/drivers/", 0), 0u) << offer->downloadUrl;

    // The system's authorities do not know the test authority: no reply, never an unchecked one.
    EXPECT_FALSE(drivers::HttpDriverQueryTransport()(url));
    // The plain port still serves the same routes.
    EXPECT_TRUE(drivers::HttpDriverQueryTransport()(drivers::BuildQueryUrl(service.Base(), machine, device, nullptr)));
}

// The CA file is passed where the key belongs, so the certificate has no matching key; the child
// must print no tls port, exit with 1 and say so on stderr.
TEST(WebService, RefusesAnUnusableCertificate) {
    test::TempDir dir;
    WebServiceProcess service(dir / "a.db", 0, {test::TestServerCertificate(), test::TestCaFile()});
    EXPECT_EQ(service.TlsPort(), 0);
    EXPECT_EQ(service.Wait(), 1);
    EXPECT_NE(service.ErrorOutput().find("cannot use the certificate"), std::string::npos);
}

}  // namespace
}  // namespace tessel
