/*
 * Each test builds a TFramePerformance from a Context whose callbacks record into the fixture's
 * vectors and counters instead of acting on the system, then clicks buttons or emits signals and
 * checks widget text, properties and the recorded calls. The page does its work through a
 * platform::MessageLoop the fixture owns. RunUntil therefore alternates pumping that loop and Qt's
 * event queue until a condition holds. Runs load the real benchmark libraries from the build
 * folder, with their fixed run times scaled down through an environment variable. One test answers
 * score reports and rank requests from a loopback HTTP server.
 */
#include "benchmark/gui/TFramePerformance.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <QCheckBox>
#include <QMouseEvent>

#include "benchmark/ScoreCipher.h"
#include "net/LoopbackHttpServer.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"
#include "tools/gui/TFormLCDColorTest.h"
#include "tools/gui/TFormTest.h"
#include "ui/TKXBaseControl.h"
#include "ui/TKXSwitchButton.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The server enciphers its rank reply with this key and the reporter gets the same key, so the
// page can decipher what the server sends.
constexpr std::string_view kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

class TFramePerformanceGui : public test::QtApplicationSuite {
protected:
    // Settings go to the per-test temporary folder, so stored scores never leak between tests. The
    // AC line always reads as online. setBusy counts only the false calls, so m_runsEnded counts
    // finished runs. A zero processor start delay and a 100 ms graphics paint time keep runs
    // short. An empty disk list leaves the disk check with nothing to scan.
    TFramePerformance::Context MakeContext() {
        TFramePerformance::Context context;
        context.loop = &m_loop;
        context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.checkCompanionFile = [this](const std::filesystem::path& path) {
            m_checked.push_back(path.filename().string());
        };
        context.lockNavigation = [this](bool locked) { m_locks.push_back(locked); };
        context.run.settings.settingsFile = m_dir / "Kestrix.set";
        context.run.acLineStatus = [] { return platform::AcLineStatus::Online; };
        context.run.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        context.run.setBusy = [this](bool busy) {
            if (!busy) ++m_runsEnded;
        };
        context.run.sendScoreReport = [this](const ScoreReportRequest&) { ++m_reports; };
        context.run.timing.processorStartDelay = 0ms;
        context.run.timing.graphicsPaintTime = 100ms;
        context.diskCheck.listDisks = [] { return std::vector<TDISKINFO>{}; };
        return context;
    }

    // Runs the page's messages and Qt's events until `done`; false after a generous wait.
    template <typename Predicate>
    bool RunUntil(Predicate done) {
        // The deadline turns a hang into a false return, which the callers' ASSERT_TRUE reports as
        // a failure.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Both queues must turn: the run posts its progress to m_loop, while widget updates
            // and signals need Qt's events; pumping only one would stall the other.
            m_loop.PumpFor(5ms);
            QApplication::processEvents();
        }
        return true;
    }

    static void Save(TFramePerformance& page, const char* name) {
        // Screenshots are written only when TESSEL_SCREENSHOT_DIR is set, so ordinary runs leave
        // no files.
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            page.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    // The libraries' fixed run times shrink to a fiftieth.
    test::ScopedEnv m_scale{"KESTRIX_BENCH_SECONDS_SCALE", "0.02"};
    test::TempDir m_dir;
    // The context stores this loop's address, so the loop must outlive every page; pages are
    // locals of the test body and die first.
    platform::MessageLoop m_loop;
    // Tests use a page of the test's own with its own browser. They check what the buying guide
    // shows while loading, once loaded and after a failure, the retry, and where new windows go.
    std::vector<std::string> m_checked;
    std::vector<bool> m_locks;
    std::vector<std::string> m_messages;
    int m_runsEnded = 0;
    int m_reports = 0;
};

TEST_F(TFramePerformanceGui, AFullRunWithTheRealLibrariesShowsTheScore) {
    TFramePerformance page(MakeContext());
    page.show();
    // The companion libraries are checked once each, in this order, as the page is built.
    EXPECT_EQ(m_checked, (std::vector<std::string>{"Kestrix_Bench.dll", "TSLBenchmark.dll", "VavivUzirid.dll"}));
    auto* title = page.findChild<QLabel*>("lblTitle");
    auto* total = page.findChild<QLabel*>("imgTotal");
    auto* medal = page.findChild<QLabel*>("imgMedal");
    ASSERT_TRUE(title && total && medal);
    EXPECT_EQ(title->text(), QString::fromUtf8("您还没有对本机进行过性能测试，赶快测一下吧！"));
    EXPECT_EQ(medal->property("picture").toString(), "pc_none");
    EXPECT_FALSE(medal->pixmap().isNull()) << "the skin's pictures are compiled in";
    EXPECT_EQ(page.CurrentTab(), TFramePerformance::Tab::Benchmark);
    for (const char* name : {"TabPhoneToolClick", "TabPerformanceTool", "TabDiskCheck"}) {
        // The three other tabs show NormalOn, while the current tab, TabPerformance, shows
        // NormalDown.
        EXPECT_EQ(page.findChild<TKXSwitchButton*>(name)->State(), TKXSwitchButton::NormalOn) << name;
    }
    EXPECT_EQ(page.findChild<TKXSwitchButton*>("TabPerformance")->State(), TKXSwitchButton::NormalDown);
    Save(page, "benchmark-not-measured");

    emit page.findChild<TKXStandardButton*>("btnBench")->clicked();
    bool savedRunning = false;
    ASSERT_TRUE(RunUntil([&] {
        // The mid-run checks fire once, the first time the run is inside the memory phase;
        // savedRunning stops them repeating on every pump.
        if (!savedRunning && page.Run().State().phase.load() == kMemoryPhase && page.Run().State().running.load()) {
            EXPECT_EQ(title->text(), QString::fromUtf8("正在进行性能测试，请耐心等候测试结束..."));
            EXPECT_TRUE(page.findChild<TKXStandardButton*>("btnCancel")->isVisible());
            EXPECT_EQ(page.findChild<QLabel*>("imgBadge2")->property("badgeText").toString(),
                      QString::fromUtf8("测试中"));
            EXPECT_TRUE(medal->property("picture").toString().startsWith("benching"));
            Save(page, "benchmark-running");
            savedRunning = true;
        }
        return m_runsEnded > 0;
    }));
    EXPECT_TRUE(savedRunning);
    // The streamed front() is evaluated only when the assertion fails, so it never touches an
    // empty vector.
    ASSERT_TRUE(m_messages.empty()) << m_messages.front();

    const BenchmarkScores scores = page.Run().Scores();
    ASSERT_TRUE(AllMeasured(scores)) << scores.total;
    EXPECT_EQ(title->text(), QString::fromUtf8("电脑综合性能得分为："));
    EXPECT_EQ(total->property("total").toInt(), scores.total);
    // Each digit of the total is 28 pixels wide; for example a total of 37350 has five digits and
    // gives a 140 pixel picture.
    EXPECT_EQ(total->pixmap().width(), 28 * static_cast<int>(DigitsOf(scores.total).size()));
    const BenchmarkView view = page.Run().View();
    EXPECT_EQ(medal->property("picture").toString(), QString::fromStdString(view.medalImage));
    EXPECT_TRUE(view.medalImage == "pc_copper" || view.medalImage == "pc_silver" || view.medalImage == "pc_gold");
    EXPECT_TRUE(page.findChild<QLabel*>("lblMedal")->text().contains(QString::fromStdString(view.medalLine)));
    EXPECT_TRUE(page.findChild<QLabel*>("lblPercent")->text().contains(QString::fromStdString(view.percentText)));
    EXPECT_EQ(page.findChild<QLabel*>("imgBadge0")->property("badgeText").toString(),
              QString::number(scores.processor) + QString::fromUtf8("分"));
    EXPECT_EQ(page.findChild<QLabel*>("imgBadge3")->property("badgeText").toString(),
              QString::number(scores.disk) + QString::fromUtf8("分"));
    EXPECT_TRUE(page.findChild<TKXStandardButton*>("btnReBench")->isVisible());
    // Navigation is locked at the start and unlocked at the end, exactly once each.
    EXPECT_EQ(m_locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_reports, 1);
    // A fresh store on the same file reads the scores back, proving the run persisted them rather
    // than only showing them.
    SettingsContext settings;
    settings.settingsFile = m_dir / "Kestrix.set";
    SettingsStore store(settings);
    EXPECT_EQ(ReadStoredScores(store), scores);
    Save(page, "benchmark-scored");
}

// A screen test asks to end a running stress test first, and tells the taskbar display it starts
// and ends around the full-screen window.
TEST_F(TFramePerformanceGui, ScreenTestsEndAStressTestWhenAskedAndTellTheTaskbarDisplay) {
    TFramePerformance::Context context = MakeContext();
    std::vector<int> ended;
    std::vector<std::string> questions;
    std::vector<std::int64_t> phases;
    // One stress test, process 4242, is always reported as running; askQuestion answers yes only
    // to its first question.
    context.run.findStressTests = [] { return std::vector<int>{4242}; };
    context.run.endStressTest = [&](int pid) { ended.push_back(pid); };
    context.run.askQuestion = [&](const std::string& text) {
        questions.push_back(text);
        return questions.size() == 1;  // yes the first time, no the second
    };
    context.screenTestPhase = [&](std::int64_t phase) { phases.push_back(phase); };
    TFramePerformance page(std::move(context));
    emit page.findChild<TKXSwitchButton*>("TabPerformanceTool")->clicked();
    EXPECT_EQ(page.CurrentTab(), TFramePerformance::Tab::Tools);

    page.findChild<QPushButton*>("btnColorTest")->click();
    EXPECT_EQ(questions.back(), "检测到正在进行温度压力测试。温度压力测试会影响显示器质量测试，是否结束温度压力测试？");
    EXPECT_EQ(ended, std::vector<int>{4242});
    auto* quality = page.findChild<TFormLCDColorTest*>();
    ASSERT_NE(quality, nullptr);
    // Opening the full-screen test reports phase 2; closing it reports 1, but only after events
    // are processed, hence the processEvents call.
    EXPECT_EQ(phases, std::vector<std::int64_t>{2});
    quality->close();
    QApplication::processEvents();
    EXPECT_EQ(phases, (std::vector<std::int64_t>{2, 1}));

    // Answered no: the stress test runs on and the test opens all the same.
    page.findChild<QPushButton*>("btnLCDTest")->click();
    EXPECT_EQ(questions.back(), "检测到正在进行温度压力测试。温度压力测试会影响显示器坏点测试，是否结束温度压力测试？");
    // Answered no: no second process is ended, yet the pixel test still opens.
    EXPECT_EQ(ended.size(), 1u);
    auto* pixels = page.findChild<TFormTest*>();
    ASSERT_NE(pixels, nullptr);
    pixels->close();
    QApplication::processEvents();
    EXPECT_EQ(phases, (std::vector<std::int64_t>{2, 1, 2, 1}));
}

TEST_F(TFramePerformanceGui, CancelWaitsForTheLibraryThenOffersARetry) {
    TFramePerformance page(MakeContext());
    page.show();
    emit page.findChild<TKXStandardButton*>("btnBench")->clicked();
    // Cancelling only once the run is inside a library shows that cancel waits for the library
    // call to return before the run ends.
    ASSERT_TRUE(RunUntil([&] { return page.Run().State().inLibrary.load(); }));
    auto* cancel = page.findChild<TKXStandardButton*>("btnCancel");
    emit cancel->clicked();
    Save(page, "benchmark-cancelling");
    ASSERT_TRUE(RunUntil([&] { return m_runsEnded > 0; }));
    EXPECT_EQ(page.findChild<QLabel*>("lblTitle")->text(), QString::fromUtf8("您取消了本次硬件性能测试！"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(page.findChild<TKXStandardButton*>("btnReBench")->isVisible());
    EXPECT_TRUE(page.findChild<QLabel*>("lblDescription")->text().contains(QString::fromUtf8("重新测试")));
    EXPECT_EQ(m_reports, 0);
    EXPECT_EQ(m_locks, (std::vector<bool>{true, false}));
    // A cancelled run stores nothing, so Scores stays at its default value.
    EXPECT_EQ(page.Run().Scores(), BenchmarkScores{}) << "nothing was stored";
    Save(page, "benchmark-cancelled");
}

// Without OpenGL the graphics library cannot run: the run goes on and completes without graphics.
TEST_F(TFramePerformanceGui, AFailedGraphicsTestShowsNotMeasuredAndTheRunCompletes) {
    TFramePerformance::Context context = MakeContext();
    context.loadLibrary = [folder = std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR),
                           loader = CompanionBenchmarkLibraries::FolderLoader(TESSEL_PROGRAM_BUILD_DIR)](
                              std::string_view name) -> std::unique_ptr<platform::SharedLibrary> {
        // Only the graphics library fails to load; the others come from the build folder as usual.
        if (name == kGraphicsLibraryName) return nullptr;
        return loader(name);
    };
    TFramePerformance page(std::move(context));
    page.show();
    emit page.findChild<TKXStandardButton*>("btnBench")->clicked();
    ASSERT_TRUE(RunUntil([&] { return m_runsEnded > 0; }));
    EXPECT_EQ(m_messages, std::vector<std::string>{std::string(bench_text::kGraphicsNotLoaded)});
    const BenchmarkScores scores = page.Run().Scores();
    EXPECT_EQ(scores.graphics, -1);
    EXPECT_GT(scores.memory, 0);
    EXPECT_GT(scores.disk, 0);
    // The total sums the three measured scores; graphics, held at -1, is left out.
    EXPECT_EQ(scores.total, scores.processor + scores.memory + scores.disk);
    EXPECT_EQ(page.findChild<QLabel*>("lblTitle")->text(), QString::fromUtf8("电脑综合性能得分为："));
    EXPECT_EQ(page.findChild<QLabel*>("imgBadge1")->property("badgeText").toString(), QString::fromUtf8("未测"));
    EXPECT_TRUE(page.findChild<QLabel*>("imgBadge1")->isVisible());
    EXPECT_FALSE(page.findChild<QLabel*>("lblMedal")->isVisible()) << "not ranked";
    EXPECT_TRUE(page.findChild<QLabel*>("lblPercent")->text().contains(QString::fromUtf8("显卡未测")));
    EXPECT_EQ(page.findChild<QLabel*>("imgMedal")->property("picture").toString(), "pc_none");
    EXPECT_EQ(m_reports, 0) << "a total without graphics is not reported";
    Save(page, "benchmark-graphics-not-measured");
}

// Stored scores without rank data: agreeing on the page sends the report, and the rank data the
// service answers give the page its percentage and medal.
TEST_F(TFramePerformanceGui, ConsentSendsTheReportAndTheRankReachesThePage) {
    // Rank data are enciphered here with the shared key, the way the service would send them.
    const std::string rankBody = EncipherScoreText("1,3,9000,0,0,10,90", kReportKey).value();
    std::atomic<int> posts{0};
    test::LoopbackHttpServer server([&](const test::RawRequest& request, test::ServerConnection& connection) {
        // Report posts to score_all4.php get "OK"; every other path gets the rank data.
        const std::string body = request.Path() == "/score_all4.php" ? "OK" : rankBody;
        // The third report is answered only once the page has gone.
        if (request.Path() == "/score_all4.php" && ++posts == 3) connection.Hold();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    });
    SettingsContext settings;
    settings.settingsFile = m_dir / "Kestrix.set";
    {
        SettingsStore store(settings);
        store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion);
        store.WriteScore(SettingId::ComputerScore, 37350);
        store.WriteScore(SettingId::Score2000AndXP, 10000);
        store.WriteScore(SettingId::ThreeDTestResult, 1550);
        store.WriteScore(SettingId::MemoryScore, 10800);
        store.WriteScore(SettingId::HardDiskScore, 15000);
    }
    // A real TCommManager on the fixture's loop carries the report; its task count is checked
    // after the page goes.
    TCommManager::Context commContext;
    commContext.loop = &m_loop;
    commContext.statusFolder = m_dir / "StatsFiles";
    TCommManager comm(std::move(commContext));
    TFramePerformance::Context context = MakeContext();
    context.ranking.reporter.comm = &comm;
    context.ranking.reporter.scoreServer = server.Url("/");
    context.ranking.reporter.reportKey = std::string(kReportKey);
    context.ranking.reporter.version = "1.0.0.1";
    std::vector<std::string> opened;
    context.ranking.reporter.openUrl = [&opened](const std::string& url) { opened.push_back(url); };
    int rankingPings = 0;
    context.openRanking = [&rankingPings] { ++rankingPings; };
    auto page = std::make_unique<TFramePerformance>(std::move(context));
    page->show();
    auto* consent = page->findChild<QCheckBox*>("chkScoreConsent");
    ASSERT_NE(consent, nullptr);
    EXPECT_FALSE(consent->isChecked());
    EXPECT_EQ(consent->text(), QString::fromUtf8("同意上传本机的测试得分和主要硬件信息，用于电脑性能排名"));
    auto* percent = page->findChild<QLabel*>("lblPercent");
    // Before any rank data arrive, the percentage comes from the page's built-in table.
    EXPECT_TRUE(percent->text().contains("67%")) << "the built-in table before any rank data";
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent before the user agrees";

    // The ranking link without consent sends nothing either.
    emit page->findChild<QLabel*>("lblMedal")->linkActivated("rank");
    // Without consent the ranking link shows one message and opens nothing.
    EXPECT_EQ(m_messages.size(), 1U);
    EXPECT_TRUE(opened.empty());

    // Agreeing elsewhere (the hardware page's configuration picture) ticks the line and acts as
    // its click does.
    page->Agree();
    EXPECT_TRUE(consent->isChecked());
    // Agreeing sends one report, and the rank reply turns the percentage to 90% and the medal to
    // gold.
    ASSERT_TRUE(RunUntil([&] { return percent->text().contains("90%"); }));
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(page->findChild<QLabel*>("imgMedal")->property("picture").toString(), "pc_gold");
    EXPECT_EQ(m_reports, 2) << "asked at start-up (refused without consent) and again on agreeing";
    Save(*page, "benchmark-ranked-consent");

    // The medal opens the ranking page after a report.
    auto* medal = page->findChild<QLabel*>("imgMedal");
    // The medal is a QLabel with no click(), so a synthetic left-button release at (5, 5) stands
    // in for the click.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), medal->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(medal, &click);
    ASSERT_TRUE(RunUntil([&] { return !opened.empty(); }));
    EXPECT_NE(opened[0].find("/service/hotscore4.php?id="), std::string::npos);
    EXPECT_EQ(rankingPings, 1);

    // A page that goes while its report is answered: the answer reaches no one.
    emit page->findChild<QLabel*>("lblMedal")->linkActivated("rank");
    // The third report is held by the server, so the page can be destroyed while the request is
    // still open.
    ASSERT_TRUE(RunUntil([&] { return posts.load() == 3; }));
    page.reset();
    // Destroying the page removes the reporter's task from the comm manager.
    EXPECT_EQ(comm.Count(), 0U) << "the reporter took its task along";
    server.ReleaseHeld();
    m_loop.PumpFor(20ms);
    QApplication::processEvents();
    // Released after the page has gone, the held answer opens nothing more; opened keeps its
    // single entry.
    EXPECT_EQ(opened.size(), 1U);
}

TEST_F(TFramePerformanceGui, TheDiskCheckTabIsOpenedFromOutside) {
    TFramePerformance page(MakeContext());
    page.OpenDiskCheck();
    EXPECT_EQ(page.CurrentTab(), TFramePerformance::Tab::DiskCheck);
    // Opening the disk check from outside switches the stack to pnlDiskCheck and presses its tab
    // as well.
    EXPECT_EQ(page.findChild<QStackedWidget*>()->currentWidget()->objectName(), "pnlDiskCheck");
    EXPECT_NE(page.findChild<TFrmDiskCheck*>(), nullptr);
    EXPECT_EQ(page.findChild<TKXSwitchButton*>("TabDiskCheck")->State(), TKXSwitchButton::NormalDown);
}

TEST_F(TFramePerformanceGui, ThePhoneTabOpensWithItsPing) {
    TFramePerformance::Context context = MakeContext();
    std::vector<std::string> pings;
    context.usagePing = [&pings](const std::string& event) { pings.push_back(event); };
    context.phone.phonePresent = [] { return false; };
    TFramePerformance page(std::move(context));
    emit page.findChild<TKXSwitchButton*>("TabPhoneToolClick")->clicked();
    EXPECT_EQ(page.CurrentTab(), TFramePerformance::Tab::Phone);
    // Entering the phone tab sends one usage ping.
    EXPECT_EQ(pings, std::vector<std::string>{"p_benchtab"});
    ASSERT_NE(page.PhoneBench(), nullptr);
    EXPECT_EQ(page.PhoneBench()->State(), TFramePhoneBench::TabState::NoPhone);
    // isVisibleTo is used because the page is never shown, so plain isVisible would be false here.
    EXPECT_TRUE(page.findChild<QWidget*>("pnlConnectDesc")->isVisibleTo(page.PhoneBench()));
    emit page.findChild<TKXSwitchButton*>("TabPerformance")->clicked();
    EXPECT_EQ(page.CurrentTab(), TFramePerformance::Tab::Benchmark);
    // Leaving the phone tab sends no further ping.
    EXPECT_EQ(pings.size(), 1u);
}

}  // namespace
}  // namespace tessel
