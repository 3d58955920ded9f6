/*
 * Tests how statistics URLs are built from a MachineIdentity: start pings, usage event types, user
 * reports and enciphered disk reports. It also tests the UsageStatistics object, which puts the
 * configured server in front of each query and passes every URL to an injected send callback, and
 * ReadMachineIdentity reading from registry settings. Expected queries are either compared as
 * literal strings or parsed back with ParseFormQuery, so the encoded values can be checked to
 * decode to the originals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MachineIdentity.h"
#include "app/UsageStatistics.h"
#include "base/ReportCipher.h"
#include "net/FormEncoding.h"
#include "settings/RegistrySettings.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// The golden disk-report cipher text below was produced with this key, so changing it breaks that
// expectation.
constexpr std::string_view kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

// The machine id is fixed, so every expected query ends with the same mid value. An empty vendorEx
// yields only the "open" start ping.
MachineIdentity Identity(std::string vendorId, std::string vendorEx = "") {
    return MachineIdentity{std::move(vendorId), std::move(vendorEx), "0123456789ABCDEF0123456789ABCDEF"};
}

TEST(UsageStatistics, QueryValuesAreEncodedOnce) {
    // A maker's name with blanks, "&" and "#" cannot end the value or start another parameter.
    const auto query = StatPingQuery(Identity("ASUSTeK COMPUTER INC. & Co #1"), "2.0.1.5", "open", "p_run");
    // Blanks become "+", "&" becomes %26 and "#" becomes %23. The parameters always appear in the
    // order pid, type, action, appver, mid.
    EXPECT_EQ(query,
              "/url2?pid=ASUSTeK+COMPUTER+INC.+%26+Co+%231&type=open&action=p_run&appver=2.0.1.5"
              "&mid=0123456789ABCDEF0123456789ABCDEF");
    // Parsing from just after '?' must give exactly five pairs. This proves the "&" inside the
    // maker's name did not split off a sixth pair.
    const auto pairs = ParseFormQuery(query.substr(query.find('?') + 1));
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].second, "ASUSTeK COMPUTER INC. & Co #1");

    // The driver report window's hid and content are encoded here, not before.
    const auto report =
        UserReportQuery(Identity("Tessel"), "1", "brpt", "userreport", "PCI\\VEN_8086&DEV_1234", "stats|张三|a@b.c|");
    const auto reportPairs = ParseFormQuery(report.substr(report.find('?') + 1));
    // Pairs 0 to 2 are pid, type and action, as the collector URL in the server test shows, so hid
    // and content sit at indexes 3 and 4.
    ASSERT_EQ(reportPairs.size(), 7u);
    EXPECT_EQ(reportPairs[3], (std::pair<std::string, std::string>{"hid", "PCI\\VEN_8086&DEV_1234"}));
    EXPECT_EQ(reportPairs[4], (std::pair<std::string, std::string>{"content", "stats|张三|a@b.c|"}));
}

// "abzurx" holds "zur" as a run of letters and adds a second ping of type "zur". "zu r" breaks
// that run with a blank and adds nothing.
TEST(UsageStatistics, StartPingsFollowTheVendorExtension) {
    using Pings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(StartPings(Identity("Tessel")), (Pings{{"open", "p_run"}}));
    // The extension was lower-cased when it was read.
    EXPECT_EQ(StartPings(Identity("Tessel", "abzurx")), (Pings{{"open", "p_run"}, {"zur", "p_run"}}));
    EXPECT_EQ(StartPings(Identity("Tessel", "zu r")), (Pings{{"open", "p_run"}}));
}

TEST(UsageStatistics, UsageEventTypes) {
    // Each action is paired with the type UsageEventType must return. A failing check prints the
    // action.
    const std::pair<const char*, const char*> cases[] = {
        {"p_benchtab", "phone"},    {"p_bench", "phone"},   {"p_cancel", "phone"}, {"p_viewrank", "tessel"},
        {"p_benchLabel", "tessel"}, {"p_main", "open"},     {"p_wifio", "open"},   {"p_openphone", "open"},
        {"p_pk", "open"},           {"p_open2013", "open"}, {"p_bench2", "open"},
    };
    for (const auto& [action, type] : cases) EXPECT_EQ(UsageEventType(action), type) << action;
}

TEST(UsageStatistics, DiskReportIsTheEncipheredPlainText) {
    // The seven counters become p0 to p6 in this order.
    const DiskReportCounts counts{10, 2, 0, 0, 0, 1, 0};
    const MachineIdentity identity = Identity("Tessel");
    // The plain text is checked first. The query then carries it enciphered, Base64-encoded and
    // URL-encoded, because Base64's "+", "/" and "=" would otherwise be read as query syntax. The
    // same cipher text is expected in ReportCipherTest for this plain text and key.
    EXPECT_EQ(DiskReportPlainText(identity, counts),
              "pid=Tessel&p0=10&p1=2&p2=0&p3=0&p4=0&p5=1&p6=0&mid=0123456789ABCDEF0123456789ABCDEF");
    // The golden value, worked out with an independent Blowfish from the same plain text.
    EXPECT_EQ(
        DiskReportQuery(identity, counts, kReportKey),
        "/disk.php?p=" + UrlEncode("aANnSjrj4bPlz5eKedpe2+tWjBBOG5V+aIyvsX/4yn6T0qpcyC0CtwFdbZGLz7tqC2++AcMt2oCXVo"
                                   "vts9Yq16OEUIA6o9+lHMum2gCfmOivMkIbTlfkKg=="));

    // Counters beyond 32 bits are written in full.
    const DiskReportCounts huge{5'000'000'000ULL, 0, 0, 0, 0, 0, 18'446'744'073'709'551'615ULL};
    // 18446744073709551615 is the largest 64-bit unsigned value, so any narrowing to 32 bits would
    // show here.
    EXPECT_EQ(DiskReportPlainText(identity, huge),
              "pid=Tessel&p0=5000000000&p1=0&p2=0&p3=0&p4=0&p5=0&p6=18446744073709551615"
              "&mid=0123456789ABCDEF0123456789ABCDEF");
}

TEST(UsageStatistics, SendsToTheConfiguredServers) {
    std::vector<std::string> sent;
    // The Context is moved into UsageStatistics. send replaces the network, so every URL is
    // recorded in the order it goes out.
    UsageStatistics::Context context;
    context.identity = Identity("Tessel", "zur");
    context.programVersion = "1.0";
    context.statisticsServer = "http://stats.example:81/";
    context.statisticsCollector = "http://collector.example";
    context.reportKey = std::string(kReportKey);
    context.send = [&sent](const std::string& url) { sent.push_back(url); };
    UsageStatistics statistics(std::move(context));

    statistics.SendStartPings();
    // An empty hid is refused and sends nothing. That leaves four URLs in all: two start pings
    // (vendorEx "zur"), one user report and one disk report.
    EXPECT_FALSE(statistics.SendUserReport("brpt", "userreport", "", ""));
    EXPECT_TRUE(statistics.SendUserReport("brpt", "userreport", "PCI\\VEN_1", ""));
    statistics.SendDiskReport({1, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(sent.size(), 4u);
    // The server's trailing slash and the query's leading "/url2" are joined into a single slash.
    // The collector has no trailing slash and gets "/stat/".
    EXPECT_TRUE(sent[0].starts_with("http://stats.example:81/url2?pid=Tessel&type=open&action=p_run&")) << sent[0];
    EXPECT_TRUE(sent[1].starts_with("http://stats.example:81/url2?pid=Tessel&type=zur&action=p_run&")) << sent[1];
    EXPECT_TRUE(
        sent[2].starts_with("http://collector.example/stat/?pid=Tessel&type=brpt&action=userreport&hid=PCI%5CVEN_1&"))
        << sent[2];
    EXPECT_TRUE(sent[3].starts_with("http://stats.example:81/disk.php?p=")) << sent[3];
}

// The registry store is empty and the temporary folder holds no library. The identity falls back
// to vendorId "Tessel" with empty vendorEx and machineId.
TEST(MachineIdentity, DefaultsWithoutRegistryValuesOrLibrary) {
    test::TempDir dir;
    platform::RegistryStore store(dir.Path());
    RegistrySettings registry(store);
    const MachineIdentity identity = ReadMachineIdentity(&registry, dir.Path());
    EXPECT_EQ(identity.vendorId, "Tessel");
    EXPECT_EQ(identity.vendorEx, "");
    EXPECT_EQ(identity.machineId, "");  // no Orvexverify.dll in this folder

    // A second read picks up the written values. The extension "ZurChannel" comes back lower-cased
    // as "zurchannel".
    ASSERT_TRUE(registry.WriteString(RegistryValueId::VendorId, "OEM"));
    ASSERT_TRUE(registry.WriteString(RegistryValueId::VendorEx, "ZurChannel"));
    const MachineIdentity written = ReadMachineIdentity(&registry, dir.Path());
    EXPECT_EQ(written.vendorId, "OEM");
    EXPECT_EQ(written.vendorEx, "zurchannel");
}

}  // namespace
}  // namespace tessel
