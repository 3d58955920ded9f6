/*
 * Runs BenchmarkRanking against a loopback HTTP server that stands for the score service: score
 * posts go to /score_all4.php and rank queries to /service/Scnew_all4.php. The fixture builds a
 * sys tree with one network interface, a page window that records kRankDataStoredMessage, and a
 * TCommManager. Create writes consent to the settings file and builds the ranking with injected
 * machine facts, sensor sums and callbacks. Tests pump the message loop until a callback or
 * message arrives, then inspect the requests the server received, the stored settings and the
 * opened URLs.
 */
#include "benchmark/BenchmarkRanking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "benchmark/BenchmarkMessages.h"
#include "benchmark/ScoreCipher.h"
#include "net/FormEncoding.h"
#include "net/LoopbackHttpServer.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::RawRequest;
using test::ServerConnection;

// One key enciphers the server's rank body and deciphers the posted report and the query values.
constexpr std::string_view kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";
// The first score is the total, the sum of the other four: 10000 + 1550 + 10800 + 15000 = 37350.
// The third is graphics and the fifth is disk.
const BenchmarkScores kScores{37350, 10000, 1550, 10800, 15000};

// Content-Length and Connection: close let the client read exactly the body. Any status other than
// 200 gets the reason "Error".
void Reply(ServerConnection& connection, int status, const std::string& body) {
    connection.Send("HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// Parses the part after '?' and returns the first value whose name matches, or an empty string if
// none does.
std::string QueryValue(const std::string& target, const std::string& name) {
    for (const auto& [key, value] : ParseFormQuery(target.substr(target.find('?') + 1))) {
        if (key == name) return value;
    }
    return {};
}

// The score service in small: it takes reports and answers rank queries with enciphered rank data.
class BenchmarkRankingTest : public ::testing::Test {
protected:
    // The window handler records each rank message's wParam and whether it ran on the test thread.
    BenchmarkRankingTest() {
        std::filesystem::create_directories(m_dir / "sys/class/net/eth0/device");
        test::WriteFile(m_dir / "sys/class/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
        test::WriteFile(m_dir / "sys/class/net/eth0/ifindex", "2\n");
        m_page = m_loop.CreateWindow([this](platform::WindowMessage& message) {
            if (message.message == kRankDataStoredMessage) {
                m_rankMessages.push_back(static_cast<int>(message.wParam));
                m_messageOnTestThread = std::this_thread::get_id() == m_testThread;
            }
            return std::int64_t{0};
        });
        TCommManager::Context comm;
        comm.loop = &m_loop;
        comm.statusFolder = m_dir / "StatsFiles";
        m_comm = std::make_unique<TCommManager>(std::move(comm));
    }

    // The ranking goes first, since it holds the comm manager and posts to the page. The window is
    // destroyed only after everything that could post to it.
    ~BenchmarkRankingTest() override {
        m_ranking.reset();
        m_comm.reset();
        m_server.reset();
        m_loop.DestroyWindow(m_page);
    }

    SettingsContext Settings() const {
        SettingsContext settings;
        settings.settingsFile = m_dir / "Kestrix.set";
        settings.defaultDataFolder = m_dir.Path();
        return settings;
    }

    // Consent is written to the settings file before construction, so the ranking reads it from
    // there.
    void Create(bool consent) {
        SettingsStore(Settings()).WriteBool(SettingId::ScoreReportConsent, consent);
        BenchmarkRanking::Context context;
        context.reporter.comm = m_comm.get();
        context.reporter.scoreServer = m_server->Url("/");
        context.reporter.reportKey = std::string(kReportKey);
        context.reporter.version = "1.0.0.1";
        context.reporter.sysRoot = m_dir / "sys";
        context.reporter.openUrl = [this](const std::string& url) { m_opened.push_back(url); };
        context.reporter.onError = [this] { ++m_errors; };
        context.settings = Settings();
        context.loop = &m_loop;
        context.page = m_page;
        context.machineFacts = [] {
            MachineReportFacts facts;
            facts.processor = "英特尔 Core i7";
            facts.machineIdentifier = "0123456789ABCDEF0123456789ABCDEF";
            return facts;
        };
        context.sensorSums = [] {
            SensorSums sums{};
            sums[0] = {4500, 100};
            return sums;
        };
        context.procRoot = m_dir / "proc";
        context.sysRoot = m_dir / "sys";
        m_ranking = std::make_unique<BenchmarkRanking>(std::move(context));
    }

    // The rank query leaves a note a test can wait for, and it can be held until the server
    // releases it. Any other path gets a 404.
    void Route(const RawRequest& request, ServerConnection& connection) {
        if (request.Path() == "/score_all4.php") {
            Reply(connection, m_postStatus, "OK");
        } else if (request.Path() == "/service/Scnew_all4.php") {
            m_server->Note("rank query");
            if (m_holdRankQuery) connection.Hold();
            Reply(connection, 200, m_rankBody);
        } else {
            Reply(connection, 404, "missing");
        }
    }

    // Pumps in 5 ms slices so posted messages are handled on this thread. It returns false if the
    // condition is still unmet after 20 s.
    template <typename Predicate>
    bool PumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            m_loop.PumpFor(5ms);
        }
        return true;
    }

    std::vector<RawRequest> RequestsTo(std::string_view path) {
        std::vector<RawRequest> found;
        for (const RawRequest& request : m_server->Requests()) {
            if (request.Path() == path) found.push_back(request);
        }
        return found;
    }

    std::string StoredRankText() const { return SettingsStore(Settings()).ReadString(SettingId::TotalRankData); }

    test::TempDir m_dir;
    platform::MessageLoop m_loop;
    std::thread::id m_testThread = std::this_thread::get_id();
    platform::WindowHandle m_page = 0;
    std::vector<int> m_rankMessages;
    bool m_messageOnTestThread = false;
    std::vector<std::string> m_opened;
    int m_errors = 0;
    int m_postStatus = 200;
    std::atomic<bool> m_holdRankQuery{false};
    // The test later reads 5000 from this body as the server score and gets 70 as the percentile.
    std::string m_rankBody = EncipherScoreText("1,3,5000,0,0,30,70", kReportKey).value();
    std::unique_ptr<LoopbackHttpServer> m_server = std::make_unique<LoopbackHttpServer>(
        [this](const RawRequest& request, ServerConnection& connection) { Route(request, connection); });
    std::unique_ptr<TCommManager> m_comm;
    std::unique_ptr<BenchmarkRanking> m_ranking;
};

TEST_F(BenchmarkRankingTest, AReportFetchesRankDataThatReachThePageOnItsThread) {
    Create(true);
    ReportEnvironment environment;
    environment.cpuModel = "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
    environment.spreadPercent = 2.5;
    // Passing false means a normal report: post the scores, then query the rank data.
    ASSERT_EQ(m_ranking->Report(kScores, kBenchmarkRankType, false, environment),
              BenchmarkRanking::ReportOutcome::Sent);
    const auto taskId = m_ranking->Reporter().TaskId();
    ASSERT_TRUE(taskId.has_value());
    // While the post is in flight, the comm manager holds a task under the reporter's id.
    EXPECT_NE(m_comm->Task(*taskId), nullptr) << "the post is queued under the reporter's id";

    ASSERT_TRUE(PumpUntil([this] { return !m_rankMessages.empty(); }));
    EXPECT_EQ(m_rankMessages, std::vector<int>{kBenchmarkRankType});
    EXPECT_TRUE(m_messageOnTestThread) << "the page takes the rank data up on its own thread";
    // Once answered, the task id is cleared and the comm manager is empty.
    EXPECT_FALSE(m_ranking->Reporter().TaskId().has_value()) << "the answered post left the task list";
    EXPECT_EQ(m_comm->Count(), 0U);

    // The post: the enciphered report, which deciphers to the document with its environment.
    const auto posts = RequestsTo("/score_all4.php");
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].method, "POST");
    // The post body must decipher to exactly the report the reporter last built.
    const auto report = DecipherScoreText(posts[0].body, kReportKey);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, m_ranking->Reporter().LastReport());
    // The sensor sums {4500, 100} must appear as a cputemp of 45.
    for (const char* part : {"encoding=\"utf-8\"", "<macid>112394521950</macid>", "<cpu>英特尔 Core i7</cpu>",
                             "<score>37350</score>", "<displayscore>1550</displayscore>", "<cputemp>45</cputemp>",
                             "<type>3</type>", "<mid>0123456789ABCDEF0123456789ABCDEF</mid>",
                             "<cpumodel>Intel(R) Core(TM) i7-1165G7 @ 2.80GHz</cpumodel>", "<spread>2.5</spread>"}) {
        EXPECT_NE(report->find(part), std::string::npos) << part;
    }

    // The query: every value percent-encoded, the id and score deciphering to the machine's.
    const auto queries = RequestsTo("/service/Scnew_all4.php");
    ASSERT_EQ(queries.size(), 1U);
    const std::string& target = queries[0].target;
    std::string_view query = std::string_view(target).substr(target.find('?') + 1);
    // Each value may hold only letters, digits and '%'. So the cipher's Base64 "+", "/" and "="
    // and the dots of the version must all be percent-encoded.
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        const std::string_view value = pair.substr(pair.find('=') + 1);
        EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
                  std::string_view::npos)
            << pair;
    }
    EXPECT_EQ(DecipherScoreText(QueryValue(target, "id"), kReportKey), std::optional<std::string>("112394521950"));
    EXPECT_EQ(DecipherScoreText(QueryValue(target, "score"), kReportKey), std::optional<std::string>("37350"));
    EXPECT_EQ(QueryValue(target, "version"), "1.0.0.1");
    EXPECT_EQ(QueryValue(target, "type"), "3");

    // Stored as received; the figures give 70 percent.
    EXPECT_EQ(StoredRankText(), m_rankBody);
    const auto total = m_ranking->TotalRank();
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(total->serverScore, 5000);
    EXPECT_EQ(total->machineId, m_ranking->Reporter().EncipheredId());
    const auto figures = m_ranking->StoredFigures(StoredRankText());
    ASSERT_TRUE(figures.has_value());
    // The stored figures place the total of 37350 at 70 percent.
    EXPECT_EQ(Percentile(kBenchmarkRankType, *figures, kScores.total), 70);
    EXPECT_TRUE(m_opened.empty());

    // The ranking link: the report goes again and the ranking page opens, no rank query.
    ASSERT_EQ(m_ranking->Report(kScores, kBenchmarkRankType, true, std::nullopt),
              BenchmarkRanking::ReportOutcome::Sent);
    ASSERT_TRUE(PumpUntil([this] { return !m_opened.empty(); }));
    // The link carries the percent-encoded enciphered id, and the version's dots appear as %2E.
    EXPECT_EQ(m_opened[0],
              m_server->Url("/service/hotscore4.php?id=" + PercentEncode(m_ranking->Reporter().EncipheredId()) +
                            "&version=1%2E0%2E0%2E1&type=3"));
    EXPECT_EQ(RequestsTo("/service/Scnew_all4.php").size(), 1U);
    EXPECT_EQ(m_errors, 0);
}

TEST_F(BenchmarkRankingTest, NothingIsSentWithoutConsentOrWithUnmeasuredGraphics) {
    struct Case {
        const char* name;
        bool consent;
        BenchmarkScores scores;
        BenchmarkRanking::ReportOutcome outcome;
    };
    const Case cases[] = {
        {"no consent", false, kScores, BenchmarkRanking::ReportOutcome::NoConsent},
        {"graphics 未测", true, {35800, 10000, -1, 10800, 15000}, BenchmarkRanking::ReportOutcome::NotReportable},
        {"disk 0", true, {22350, 10000, 1550, 10800, 0}, BenchmarkRanking::ReportOutcome::NotReportable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh ranking, and Create rewrites consent first.
        Create(c.consent);
        EXPECT_EQ(m_ranking->Report(c.scores, kBenchmarkRankType, false, std::nullopt), c.outcome);
        EXPECT_FALSE(m_ranking->Reporter().TaskId().has_value());
        EXPECT_EQ(m_comm->Count(), 0U) << "no post queued";
        // No rank reader was started either.
        EXPECT_EQ(m_ranking->RunningReaders(), 0U);
    }
    EXPECT_TRUE(m_server->Requests().empty());
    // Stored rank data count only with consent: without it the page keeps the built-in table.
    m_ranking->SetConsent(false);
    EXPECT_FALSE(m_ranking->StoredFigures(m_rankBody).has_value());
    EXPECT_FALSE(SettingsStore(Settings()).ReadBool(SettingId::ScoreReportConsent));
    m_ranking->SetConsent(true);
    EXPECT_TRUE(m_ranking->StoredFigures(m_rankBody).has_value());
    EXPECT_TRUE(SettingsStore(Settings()).ReadBool(SettingId::ScoreReportConsent)) << "the consent is remembered";
}

TEST_F(BenchmarkRankingTest, FailedPostsAndUnreadableRankDataChangeNothing) {
    // Earlier rank data must survive a failed post and every rejected body.
    SettingsStore(Settings()).WriteString(SettingId::TotalRankData, "earlier");
    // The post fails with status 500. That must call onError once and never lead to a rank query.
    m_postStatus = 500;
    Create(true);
    ASSERT_EQ(m_ranking->Report(kScores, kBenchmarkRankType, false, std::nullopt),
              BenchmarkRanking::ReportOutcome::Sent);
    ASSERT_TRUE(PumpUntil([this] { return m_errors == 1; }));
    EXPECT_TRUE(RequestsTo("/service/Scnew_all4.php").empty());

    // The second body has 0 where the good body has 5000, and the third has a negative field. Both
    // are rejected, along with text that is not enciphered.
    for (const std::string& body :
         {std::string("not enciphered"), EncipherScoreText("1,3,0,0,0,30,70", kReportKey).value(),
          EncipherScoreText("1,3,5000,0,0,-30,70", kReportKey).value()}) {
        m_rankBody = body;
        m_ranking->RequestRankData(kBenchmarkRankType);
        ASSERT_TRUE(PumpUntil([this] { return m_ranking->RunningReaders() == 0; }));
        // One more pump delivers any message already posted before the checks run.
        m_loop.Pump();
        EXPECT_TRUE(m_rankMessages.empty()) << body;
        EXPECT_EQ(StoredRankText(), "earlier");
        EXPECT_FALSE(m_ranking->TotalRank().has_value());
    }
}

TEST_F(BenchmarkRankingTest, TheRankingGoesWhileAReaderWaits) {
    Create(true);
    // The server keeps the rank query waiting, so the reader stays blocked in its request.
    m_holdRankQuery = true;
    m_ranking->RequestRankData(kBenchmarkRankType);
    // Waiting for the note makes sure the request has reached the server before the ranking is
    // destroyed.
    ASSERT_TRUE(m_server->WaitForNote("rank query"));
    EXPECT_EQ(m_ranking->RunningReaders(), 1U);
    m_ranking.reset();  // cancels and joins the reader
    // The held reply is released only after the reader is gone, so it reaches no one.
    m_server->ReleaseHeld();
    m_loop.Pump();
    EXPECT_TRUE(m_rankMessages.empty());
    // The cancelled reader stored nothing, so the setting reads as empty.
    EXPECT_EQ(StoredRankText(), "");
}

}  // namespace
}  // namespace tessel
