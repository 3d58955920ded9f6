// The ranking service on both of the stand-in's stores: the same tests on an SQLite file and on a
// private PostgreSQL cluster (started once for the suite by the server's own programs; skipped
// with a message where they are not installed). Reports are posted and queried through the route
// table, and end to end through the "tessel-webservice" program started with --db: once with a
// plain client, once with the program's own reporter and rank reader.
#include <gtest/gtest.h>

#include <httplib.h>
#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <memory>

#include "ScoreReportFixture.h"
#include "WebServiceProcess.h"
#include "benchmark/BenchmarkMessages.h"
#include "benchmark/BenchmarkRanking.h"
#include "net/FormEncoding.h"
#include "platform/MessageLoop.h"
#include "support/PostgresCluster.h"
#include "support/TestSupport.h"
#include "webservice/RankRoutes.h"
#include "webservice/ScoreRules.h"
#include "webservice/WebServiceStore.h"

namespace tessel::webservice {
namespace {

using test::ReportFields;

enum class Backend { Sqlite, Postgres };

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class RankingTest : public testing::TestWithParam<Backend> {
protected:
    static void TearDownTestSuite() { s_cluster.reset(); }

    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            m_location = (m_dir / "store.db").string();
        } else {
            if (!s_cluster) {
                s_cluster = std::make_unique<test::PostgresCluster>();
                s_clusterProblem = s_cluster->Start();
            }
            if (!s_clusterProblem.empty()) GTEST_SKIP() << s_clusterProblem;
            // Each test has a database of its own.
            const std::string database = "ranking_" + std::to_string(++s_databases);
            std::unique_ptr<PGconn, void (*)(PGconn*)> admin(PQconnectdb(s_cluster->Address().c_str()), PQfinish);
            ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
            std::unique_ptr<PGresult, void (*)(PGresult*)> created(
                PQexec(admin.get(), ("CREATE DATABASE " + database).c_str()), PQclear);
            ASSERT_EQ(PQresultStatus(created.get()), PGRES_COMMAND_OK) << PQerrorMessage(admin.get());
            m_location = s_cluster->Address(database);
        }
        m_store = WebServiceStore::OpenLocation(m_location);
        ASSERT_TRUE(m_store) << m_location;
        m_context = std::make_unique<RouteContext>(RouteContext{*m_store, test::kReportKey, {}});
        RegisterRankRoutes(m_routes, *m_context);
    }

    WebResponse Post(const ReportFields& fields) { return PostBody(test::Encipher(test::ReportXml(fields))); }
    WebResponse PostBody(const std::string& body) {
        WebRequest request;
        request.method = "POST";
        request.path = kScoreReportPath;
        request.body = body;
        return m_routes.Answer(request);
    }
    WebResponse Get(const std::string& path, const std::string& query) {
        WebRequest request;
        request.method = "GET";
        request.path = path;
        request.query = query;
        request.target = path + "?" + query;
        return m_routes.Answer(request);
    }
    static std::string RankQuery(const std::string& macid, int type, std::int64_t score) {
        return "id=" + UrlEncode(test::Encipher(macid)) + "&version=1.0.0.1&type=" + std::to_string(type) +
               "&score=" + UrlEncode(test::Encipher(std::to_string(score)));
    }
    // The deciphered rank text for `score` asked by `macid`.
    std::string Rank(const std::string& macid, int type, std::int64_t score) {
        const auto response = Get(kRankQueryPath, RankQuery(macid, type, score));
        if (response.status != 200) return "status " + std::to_string(response.status) + ": " + response.body;
        return test::Decipher(response.body);
    }
    // A trusted machine `macid` of type 3 with `total`, on `cpu`.
    void PostTotal(const std::string& macid, std::int64_t total, const std::string& cpu = "Ryzen 5 7600") {
        ReportFields fields;
        fields.macid = macid;
        fields.total = std::to_string(total);
        fields.cpu = cpu;
        fields.environment->cpuModel = cpu;
        ASSERT_EQ(Post(fields).status, 200) << macid;
    }

    static inline std::unique_ptr<test::PostgresCluster> s_cluster;
    static inline std::string s_clusterProblem;
    static inline std::atomic<int> s_databases{0};

    test::TempDir m_dir;
    std::string m_location;
    std::unique_ptr<WebServiceStore> m_store;
    std::unique_ptr<RouteContext> m_context;
    RouteTable m_routes;
};

TEST_P(RankingTest, ValidReportIsStoredWithItsHardwareAndEnvironment) {
    ReportFields fields;
    fields.type = "1";
    fields.cpu = "AMD Ryzen 7 7840U w/ Radeon 780M Graphics";
    const auto response = Post(fields);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "OK");

    const auto kept = m_store->ScoreHistory("112394521950");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].report.type, 1);
    EXPECT_EQ(kept[0].rankedScore, 2000);
    EXPECT_EQ(kept[0].report.total, 5000);
    EXPECT_EQ(kept[0].report.disk, 800);
    EXPECT_EQ(kept[0].report.cpu, "AMD Ryzen 7 7840U w/ Radeon 780M Graphics");
    EXPECT_EQ(kept[0].report.hardDisk, "Samsung 980 1 TB");
    EXPECT_EQ(kept[0].flags, 0u);
    ASSERT_TRUE(kept[0].report.environment);
    EXPECT_EQ(kept[0].report.environment->kernel, "6.1.0-18-amd64");
    EXPECT_EQ(kept[0].report.environment->memorySpeed, 3200);
    EXPECT_EQ(kept[0].report.environment->spreadTenths, 25);
    EXPECT_EQ(kept[0].receivedAt.size(), 19u);
}

TEST_P(RankingTest, InvalidReportsAreRefusedAndNothingIsStored) {
    std::string bombXml = test::ReportXml(ReportFields{});
    bombXml.replace(bombXml.find("<userdata>"), 0,
                    R"(<!DOCTYPE userdata [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)");
    bombXml.replace(bombXml.find("<cpu>") + 5, 0, "&b;");
    ReportFields outOfRange;
    outOfRange.graphics = "10000001";
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"malformed Base64", "@@not*base64@@"},
        {"bad XML", test::Encipher("<userdata><basehw>")},
        {"entity bomb", test::Encipher(bombXml)},
        {"score out of range", test::Encipher(test::ReportXml(outOfRange))},
    };
    for (const auto& c : cases) {
        const auto response = PostBody(c.body);
        EXPECT_EQ(response.status, 400) << c.what;
        EXPECT_FALSE(response.body.empty()) << c.what;  // a short reason
    }
    EXPECT_TRUE(m_store->ScoreHistory("112394521950").empty());
    EXPECT_TRUE(m_store->TopScores(3, 20).empty());
    EXPECT_TRUE(m_store->FlaggedScores(3, 20).empty());
}

TEST_P(RankingTest, RankCountsTrustedLatestScoresOfTheTypeWithTiesNeither) {
    PostTotal("1", 1000);
    PostTotal("2", 2000);
    PostTotal("3", 2000);
    PostTotal("4", 3000);
    PostTotal("5", 4000);
    PostTotal("6", 4999);
    ReportFields battery;  // flagged: not counted although it is far above
    battery.macid = "7";
    battery.total = "10000";
    battery.environment->power = "battery";
    ASSERT_EQ(Post(battery).status, 200);
    ReportFields processor;  // another type: not counted for type 3
    processor.macid = "8";
    processor.type = "1";
    ASSERT_EQ(Post(processor).status, 200);

    struct Case {
        std::int64_t score;
        const char* rank;
    };
    const Case cases[] = {
        {2000, "1,3,2000,0,0,3,1"},  // ties (2, 3) neither above nor below
        {3000, "1,3,3000,0,0,2,3"}, {2500, "1,3,2500,0,0,3,3"}, {1999, "1,3,1999,0,0,5,1"},
        {4998, "1,3,4998,0,0,1,5"}, {500, "1,3,500,0,0,6,0"},   {60000, "1,3,60000,0,0,0,6"},
    };
    for (const auto& c : cases) EXPECT_EQ(Rank("99", 3, c.score), c.rank) << c.score;
    EXPECT_EQ(Rank("99", 1, 1500), "1,1,1500,0,0,1,0");
    // A machine is not compared with itself: "5" asks with a newer score than its stored 4000.
    EXPECT_EQ(Rank("5", 3, 3500), "1,3,3500,0,0,1,4");
    // A newer report replaces the machine's older one in the ranking, the history stays.
    PostTotal("1", 5500);
    EXPECT_EQ(Rank("99", 3, 2500), "1,3,2500,0,0,4,2");
    EXPECT_EQ(Rank("99", 3, 999), "1,3,999,0,0,6,0");
    // A trusted machine whose newer run is flagged leaves the ranking.
    ReportFields spread;
    spread.macid = "4";
    spread.total = "3000";
    spread.environment->spread = "15.0";
    ASSERT_EQ(Post(spread).status, 200);
    EXPECT_EQ(Rank("99", 3, 2500), "1,3,2500,0,0,3,2");
    EXPECT_EQ(m_store->ScoreHistory("1").size(), 2u);
}

TEST_P(RankingTest, EmptyRankingAndTheOnlyMachineAnswerAnEvenPlace) {
    EXPECT_EQ(Rank("42", 3, 5000), "1,3,5000,0,0,1,1");
    PostTotal("42", 5000);
    EXPECT_EQ(Rank("42", 3, 5000), "1,3,5000,0,0,1,1");
    EXPECT_EQ(Rank("42", 3, 6000), "1,3,6000,0,0,1,1");  // its own older score is not counted
}

TEST_P(RankingTest, BadRankQueriesAreRefused) {
    const std::string id = "id=" + UrlEncode(test::Encipher("42"));
    const std::string score = "&score=" + UrlEncode(test::Encipher("5000"));
    const std::string queries[] = {
        "version=1&type=3" + score,                                                   // no id
        "id=%40%40%40&version=1&type=3" + score,                                      // not Base64
        "id=" + UrlEncode(test::Encipher("00:1A:2B")) + "&version=1&type=3" + score,  // not decimal
        id + "&version=1&type=3",                                                     // no score
        id + "&version=1&type=3&score=" + UrlEncode(test::Encipher("-5")),            // negative
        id + "&version=1&type=3&score=" + UrlEncode(test::Encipher("0")),             // zero
        id + "&version=1&type=3&score=" + UrlEncode(test::Encipher("50 points")),     // not a number
        id + "&version=1&type=4" + score,                                             // no such type
    };
    for (const auto& query : queries) EXPECT_EQ(Get(kRankQueryPath, query).status, 400) << query;
    EXPECT_EQ(Get(kRankQueryPath, id + "&version=1&type=3" + score).status, 200);
    // A score sent without percent-encoding is read too ("+" arrives as a blank).
    EXPECT_EQ(Get(kRankQueryPath, id + "&version=1&type=3&score=" + test::Encipher("5000")).status, 200);
}

TEST_P(RankingTest, OutliersAreFlaggedAndKeptOutOfThePercentile) {
    // Five trusted machines of one processor model around 10000.
    const std::int64_t model[] = {10000, 10100, 9900, 10050, 9950};
    for (std::size_t i = 0; i < std::size(model); ++i) PostTotal("10" + std::to_string(i), model[i], "Core i5-12400");
    const auto post = [this](const std::string& macid, const std::function<void(ReportFields&)>& change) {
        ReportFields fields;
        fields.macid = macid;
        fields.total = "11000";
        fields.environment->cpuModel = "Core i5-12400";
        change(fields);
        ASSERT_EQ(Post(fields).status, 200) << macid;
    };
    post("201", [](ReportFields& f) { f.total = "30000"; });                 // far above its model
    post("202", [](ReportFields& f) { f.environment->power = "battery"; });  // on battery
    post("203", [](ReportFields& f) { f.environment->spread = "12.5"; });    // spread above 10 %
    post("204", [](ReportFields& f) { f.environment.reset(); });             // unverified
    post("205", [](ReportFields& f) { f.total = "11500"; });                 // within: trusted

    struct Expected {
        const char* macid;
        unsigned flags;
    };
    const Expected expected[] = {{"201", kScoreFarFromModel},
                                 {"202", kScoreOnBattery},
                                 {"203", kScoreHighSpread},
                                 {"204", kScoreUnverified},
                                 {"205", 0}};
    for (const auto& e : expected) {
        const auto latest = m_store->LatestScore(3, e.macid);
        ASSERT_TRUE(latest) << e.macid;
        EXPECT_EQ(latest->flags, e.flags) << e.macid;
    }
    // Only the six trusted scores count: 11500 is above 10500, the five of the model below.
    EXPECT_EQ(Rank("99", 3, 10500), "1,3,10500,0,0,1,5");
    EXPECT_EQ(Rank("99", 3, 20000), "1,3,20000,0,0,0,6");
    EXPECT_EQ(m_store->FlaggedScores(3, 20).size(), 4u);
}

TEST_P(RankingTest, RankingPageShowsTheTopYourPlaceAndFlagReasons) {
    PostTotal("1", 9000, "Ryzen 9 7950X");
    PostTotal("2", 7000, "<script>alert(1)</script>");
    PostTotal("3", 5000, "Core i5-12400");
    ReportFields battery;
    battery.macid = "4";
    battery.total = "12000";
    battery.cpu = "Core i9-13900HX";
    battery.environment->power = "battery";
    ASSERT_EQ(Post(battery).status, 200);

    const auto page = Get(kRankingPagePath, "id=" + UrlEncode(test::Encipher("3")) + "&version=1&type=3");
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(page.headers.size(), 1u);
    EXPECT_EQ(page.headers[0].second, "text/html; charset=utf-8");
    const std::string& html = page.body;
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The top list, highest first, without the flagged one.
    const auto first = html.find("Ryzen 9 7950X");
    const auto second = html.find("&lt;script&gt;alert(1)&lt;/script&gt;");
    const auto third = html.find("Core i5-12400");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // "Your" place: third of three, beating none of the two others (clamped to 1 %).
    EXPECT_NE(html.find("第 3 名，超过了 1% 的电脑"), std::string::npos) << html;
    // The flagged report with its reason in words.
    EXPECT_NE(html.find("Core i9-13900HX"), std::string::npos);
    EXPECT_NE(html.find("使用电池供电时测试"), std::string::npos);

    // The flagged machine's own page tells it why it is not ranked.
    const auto flagged = Get(kRankingPagePath, "id=" + UrlEncode(test::Encipher("4")) + "&type=3");
    EXPECT_NE(flagged.body.find("本机的成绩未计入排名"), std::string::npos);
    EXPECT_EQ(Get(kRankingPagePath, "type=7").status, 400);
}

TEST_P(RankingTest, ProgramServesReportAndRankEndToEnd) {
    m_store.reset();  // the program opens the store itself
    test::WebServiceProcess service(m_location);
    ASSERT_GT(service.Port(), 0) << service.FirstLine();
    httplib::Client client("127.0.0.1", service.Port());
    ReportFields fields;
    fields.macid = "112394521950";
    fields.total = "6000";
    const auto posted = client.Post(kScoreReportPath, test::Encipher(test::ReportXml(fields)), "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    fields.macid = "7";
    fields.total = "4000";
    ASSERT_EQ(client.Post(kScoreReportPath, test::Encipher(test::ReportXml(fields)), "text/plain")->status, 200);
    const auto rank = client.Get(std::string(kRankQueryPath) + "?" + RankQuery("112394521950", 3, 6000));
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->status, 200);
    EXPECT_EQ(test::Decipher(rank->body), "1,3,6000,0,0,0,1");
    EXPECT_EQ(service.Terminate(), 0);
}

// The hardware page's report (type 5) is taken even before a benchmark has run, and its ranking
// page shows the configuration picture, an SVG of the main parts with every text escaped.
TEST_P(RankingTest, ConfigurationReportGivesItsPicture) {
    ReportFields fields;
    fields.macid = "31";
    fields.type = "5";
    fields.total = "0";
    fields.processor = "0";
    fields.graphics = "0";
    fields.memory = "0";
    fields.disk = "0";
    fields.cpu = "Core i7 <b>&";
    ASSERT_EQ(Post(fields).status, 200);
    fields.type = "3";
    EXPECT_EQ(Post(fields).status, 400) << "a benchmark report still needs its score";

    const std::string id = UrlEncode(test::Encipher("31"));
    const auto page = Get(kRankingPagePath, "id=" + id + "&type=5");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("本机配置图"), std::string::npos);
    EXPECT_NE(page.body.find("http://127.0.0.1" + std::string(kConfigurationPicturePath) + "?id=" + id),
              std::string::npos)
        << "an absolute address, for use on other sites";

    const auto picture = Get(kConfigurationPicturePath, "id=" + id);
    ASSERT_EQ(picture.status, 200);
    EXPECT_EQ(picture.headers.at(0).second, "image/svg+xml");
    EXPECT_EQ(picture.body.rfind("<svg ", 0), 0u);
    EXPECT_NE(picture.body.find("Core i7 &lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(picture.body.find("Samsung 980 1 TB"), std::string::npos);
    EXPECT_EQ(Get(kConfigurationPicturePath, "id=" + UrlEncode(test::Encipher("32"))).status, 404);
    EXPECT_EQ(Get(kConfigurationPicturePath, "id=garbage").status, 400);
}

// The program's side against the service: the benchmark page's report is posted, validated and
// stored with its environment, and the rank data it asks for next reach the page and give the
// percentile among the other machines.
TEST_P(RankingTest, TheProgramsReportIsRankedAmongTheOthers) {
    m_store.reset();
    test::WebServiceProcess service(m_location);
    ASSERT_GT(service.Port(), 0) << service.FirstLine();
    httplib::Client client("127.0.0.1", service.Port());
    // Three other machines: one above the program's total, two below.
    for (const auto& [macid, total] : {std::pair{"21", "90000"}, {"22", "20000"}, {"23", "10000"}}) {
        ReportFields fields;
        fields.macid = macid;
        fields.total = total;
        ASSERT_EQ(client.Post(kScoreReportPath, test::Encipher(test::ReportXml(fields)), "text/plain")->status, 200);
    }

    std::filesystem::create_directories(m_dir / "sys/class/net/eth0/device");
    test::WriteFile(m_dir / "sys/class/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
    test::WriteFile(m_dir / "sys/class/net/eth0/ifindex", "2\n");
    platform::MessageLoop loop;
    std::vector<int> rankMessages;
    const platform::WindowHandle page = loop.CreateWindow([&rankMessages](platform::WindowMessage& message) {
        if (message.message == kRankDataStoredMessage) rankMessages.push_back(static_cast<int>(message.wParam));
        return std::int64_t{0};
    });
    TCommManager::Context comm;
    comm.loop = &loop;
    comm.statusFolder = m_dir / "StatsFiles";
    TCommManager manager(std::move(comm));

    SettingsContext settings;
    settings.settingsFile = m_dir / "Kestrix.set";
    settings.defaultDataFolder = m_dir.Path();
    SettingsStore(settings).WriteBool(SettingId::ScoreReportConsent, true);
    BenchmarkRanking::Context context;
    context.reporter.comm = &manager;
    context.reporter.scoreServer = service.Base();
    context.reporter.reportKey = std::string(test::kReportKey);
    context.reporter.version = "1.0.0.1";
    context.reporter.sysRoot = m_dir / "sys";
    context.settings = settings;
    context.loop = &loop;
    context.page = page;
    context.machineFacts = [] {
        MachineReportFacts facts;
        facts.processor = "AMD Ryzen 5 7600 六核处理器";
        facts.machineIdentifier = "0123456789ABCDEF0123456789ABCDEF";
        return facts;
    };
    context.procRoot = m_dir / "proc";
    context.sysRoot = m_dir / "sys";
    auto ranking = std::make_unique<BenchmarkRanking>(std::move(context));

    ReportEnvironment environment;
    environment.cpuModel = "AMD Ryzen 5 7600 6-Core Processor";
    environment.cores = 12;
    environment.memoryMiB = 32768;
    environment.kernel = "6.1.0-18-amd64";
    environment.governor = "schedutil";
    environment.power = "ac";
    environment.spreadPercent = 1.5;
    const BenchmarkScores scores{37350, 10000, 1550, 10800, 15000};
    ASSERT_EQ(ranking->Report(scores, kBenchmarkRankType, false, environment), BenchmarkRanking::ReportOutcome::Sent);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rankMessages.empty() && std::chrono::steady_clock::now() < deadline) {
        loop.PumpFor(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rankMessages, std::vector<int>{kBenchmarkRankType});
    const auto total = ranking->TotalRank();
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(total->serverScore, 37350);
    EXPECT_EQ(total->aboveCount, 1);
    EXPECT_EQ(total->beatenCount, 2);
    const auto figures = ranking->StoredFigures(SettingsStore(settings).ReadString(SettingId::TotalRankData));
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(Percentile(kBenchmarkRankType, *figures, scores.total), 66);
    ranking.reset();
    loop.DestroyWindow(page);
    EXPECT_EQ(service.Terminate(), 0);

    // Kept as the service read it: the machine's id, its hardware in UTF-8 and its environment,
    // trusted.
    auto store = WebServiceStore::OpenLocation(m_location);
    ASSERT_TRUE(store);
    const auto kept = store->LatestScore(kBenchmarkRankType, "112394521950");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->rankedScore, 37350);
    EXPECT_EQ(kept->flags, 0u);
    EXPECT_EQ(kept->report.cpu, "AMD Ryzen 5 7600 六核处理器");
    ASSERT_TRUE(kept->report.environment.has_value());
    EXPECT_EQ(kept->report.environment->cpuModel, "AMD Ryzen 5 7600 6-Core Processor");
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace tessel::webservice
