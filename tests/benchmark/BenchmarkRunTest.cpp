/*
 * Drives a BenchmarkRun end to end against in-process fake processor, graphics and disk libraries,
 * and checks what it stores, reports and shows. A FakeLab holds both the behaviour the fakes
 * should have and what they saw, behind one mutex and condition variable, because the processor
 * and disk fakes are called on the run's worker threads. FakeLibraries hands out fakes bound to
 * that lab. The fixture wires a Context whose callbacks record into fields, then pumps the message
 * loop until setBusy(false) marks the run's end. Tests arrange the lab, call Start, and compare
 * stored settings, the recorded callbacks and the page's View.
 */
#include "benchmark/BenchmarkRun.h"
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// What the fake libraries do, and what they saw.
struct FakeLabFields {
    // Result per sub-test group, returned by FakeNBench::Run; a group not in the map yields 0,
    // because operator[] inserts a zero entry.
    std::map<int, long long> groupResults{{1, 6000}, {3, 4000}, {2, 3000}};
    // Groups in the order Run received them; the tests compare this with {1, 3, 2} to prove the
    // order of the whole run.
    std::vector<int> groups;
    std::vector<int> threadCounts;
    // Called inside FakeGraphics::Run before the result, so a test can act on the thread that runs
    // the graphics test.
    std::function<void()> duringGraphics;
    std::vector<int> diskModes;
    std::string drive;
    // Indexed by disk mode: entry 0 is returned for mode 0, the read measurement, and entry 1 for
    // mode 1, the write.
    std::array<double, 2> throughputs{400, 600};
    double fps = 2.5;
    GraphicsLoadError graphicsError = GraphicsLoadError::None;
    // 0 matches no group that Run is called with, so by default nothing blocks.
    int blockGroup = 0;  // this group waits for Terminate (then returns 0) or a release
    // Same 0 default: no group throws unless a test sets one.
    int throwGroup = 0;
    int graphicsResult = 0;
    int graphicsRuns = 0;
    int nbenchOpens = 0;
    int graphicsOpens = 0;
    int diskOpens = 0;
    bool nbenchLoads = true;
    bool nbenchCanRun = true;
    bool terminated = false;
    bool released = false;
    bool graphicsThrows = false;
    bool diskLoads = true;
    // When set, the mode 0 measurement waits until diskReleased, so a test can cancel during the
    // disk phase.
    bool blockDiskRead = false;
    bool diskReleased = false;
};

// The workers call the fakes on their own threads: the fields are read and written under the lock.
struct FakeLab : FakeLabFields {
    // Guards every field of FakeLabFields that a worker thread touches; changed is notified after
    // each such write.
    std::mutex mutex;
    std::condition_variable changed;

    // Assigns a default-built FakeLabFields over the base part only, so the mutex and condition
    // variable stay in place while every recorded value and setting returns to its default.
    void Reset() {
        std::lock_guard lock(mutex);
        static_cast<FakeLabFields&>(*this) = FakeLabFields{};
    }

    // Waits at most 20 s for the predicate under the lock and returns its value, so a hang fails
    // an ASSERT instead of stalling the suite.
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, predicate);
    }
};

// Fake processor library; its Run records each call under the lab's lock and can throw, block or
// return the configured result.
class FakeNBench : public NBenchLibrary {
public:
    explicit FakeNBench(FakeLab& lab) : m_lab(lab) {}
    bool CanRun() const override { return m_lab.nbenchCanRun; }
    // The progress callback is called before taking the lock, so code it runs can't deadlock on
    // the lab's mutex.
    long long Run(int group, int threadCount, const SubTestProgress& progress) override {
        progress(group == 2 ? 10 : group == 1 ? 0 : 3);
        std::unique_lock lock(m_lab.mutex);
        m_lab.groups.push_back(group);
        m_lab.threadCounts.push_back(threadCount);
        m_lab.changed.notify_all();
        if (group == m_lab.throwGroup) throw std::runtime_error("library failure");
        // A blocked group holds the lock only while waiting; wait_for releases it, which lets
        // Terminate or the test set the flags it waits on.
        if (group == m_lab.blockGroup) {
            m_lab.changed.wait_for(lock, 20s, [this] { return m_lab.terminated || m_lab.released; });
            if (m_lab.terminated) return 0;  // a stopped run writes 0
        }
        return m_lab.groupResults[group];
    }
    // Sets terminated under the lock and wakes a blocked Run, which then returns 0.
    void Terminate() override {
        std::lock_guard lock(m_lab.mutex);
        m_lab.terminated = true;
        m_lab.changed.notify_all();
    }

private:
    FakeLab& m_lab;
};

// Fake graphics library; it takes no lock, since the test's own code runs it and reads its
// counters from the same thread.
class FakeGraphics : public GraphicsLibrary {
public:
    explicit FakeGraphics(FakeLab& lab) : m_lab(lab) {}
    // Runs the hook first, then throws or returns graphicsResult; a nonzero result is what the
    // tests treat as a failed graphics run.
    int Run() override {
        ++m_lab.graphicsRuns;
        if (m_lab.duringGraphics) m_lab.duringGraphics();
        if (m_lab.graphicsThrows) throw std::runtime_error("no context");
        return m_lab.graphicsResult;
    }
    double FramesPerSecond() override { return m_lab.fps; }

private:
    FakeLab& m_lab;
};

// Fake disk library recording each mode and the drive it was asked to measure.
class FakeDisk : public DiskLibrary {
public:
    explicit FakeDisk(FakeLab& lab) : m_lab(lab) {}
    // Also asserts the block size the run passes, 1024 KiB, on every call.
    double Measure(int mode, const std::string& drive, int blockKiB) override {
        EXPECT_EQ(blockKiB, 1024);
        std::unique_lock lock(m_lab.mutex);
        m_lab.diskModes.push_back(mode);
        m_lab.drive = drive;
        m_lab.changed.notify_all();
        // Only the read (mode 0) can be held; the write never blocks.
        if (mode == 0 && m_lab.blockDiskRead) m_lab.changed.wait_for(lock, 20s, [this] { return m_lab.diskReleased; });
        return m_lab.throughputs[static_cast<std::size_t>(mode)];
    }

private:
    FakeLab& m_lab;
};

// Counts each open and returns null to simulate a library that fails to load.
class FakeLibraries : public BenchmarkLibraries {
public:
    explicit FakeLibraries(FakeLab& lab) : m_lab(lab) {}
    std::unique_ptr<NBenchLibrary> OpenNBench() override {
        ++m_lab.nbenchOpens;
        return m_lab.nbenchLoads ? std::make_unique<FakeNBench>(m_lab) : nullptr;
    }
    // The error out-parameter is always written; a fake is returned only when the configured error
    // is None.
    std::unique_ptr<GraphicsLibrary> OpenGraphics(GraphicsLoadError& error) override {
        ++m_lab.graphicsOpens;
        error = m_lab.graphicsError;
        return error == GraphicsLoadError::None ? std::make_unique<FakeGraphics>(m_lab) : nullptr;
    }
    std::unique_ptr<DiskLibrary> OpenDisk() override {
        ++m_lab.diskOpens;
        return m_lab.diskLoads ? std::make_unique<FakeDisk>(m_lab) : nullptr;
    }

private:
    FakeLab& m_lab;
};

// Scores are listed as total, processor, graphics, memory, disk, the same order StoreOldScores
// writes them.
const BenchmarkScores kOldScores{5000, 2000, 600, 1500, 900};
// The total is the sum of the others: 10000 + 1550 + 10800 + 15000 = 37350.
const BenchmarkScores kFakeScores{37350, 10000, 1550, 10800, 15000};

// Fixture whose recorder fields are filled by the Context callbacks and Hooks built below.
class BenchmarkRunTest : public ::testing::Test {
protected:
    // Points the settings file and data folder into a per-test temporary directory, so runs in
    // different tests never share stored scores.
    SettingsContext Settings() const {
        SettingsContext settings;
        settings.settingsFile = m_dir / "Kestrix.set";
        settings.defaultDataFolder = m_dir.Path();
        return settings;
    }

    // Builds a Context whose callbacks only record, with two processors and zero pauses so runs
    // finish without waiting.
    BenchmarkRun::Context MakeContext() {
        BenchmarkRun::Context context;
        context.loop = &m_loop;
        context.libraries = &m_libraries;
        context.settings = Settings();
        context.processorCount = 2;
        context.acLineStatus = [] { return platform::AcLineStatus::Online; };
        context.confirmNotice = [this] {
            ++m_confirmations;
            return m_confirm;
        };
        context.askQuestion = [this](const std::string& text) {
            m_questions.push_back(text);
            return m_answer;
        };
        context.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        // Returns whether power saving was on; the tests expect restartPowerSaving to be called
        // only after a run that reported true.
        context.stopPowerSaving = [this] { return m_powerSaveOn; };
        context.restartPowerSaving = [this] { ++m_restarts; };
        // Each false marks one finished run; RunEnds waits for m_runsEnded to become positive.
        context.setBusy = [this](bool busy) {
            m_busy.push_back(busy);
            if (!busy) ++m_runsEnded;
        };
        context.allowTemperatureAlarm = [this](bool allowed) { m_alarm.push_back(allowed); };
        context.sendScoreReport = [this](const ScoreReportRequest& request) {
            ++m_reports;
            m_requests.push_back(request);
        };
        context.timing.processorStartDelay = 0ms;
        context.timing.graphicsPaintTime = 0ms;
        return context;
    }

    // The refresh and describe hooks are always replaced with recorders, so a caller can supply
    // only other hooks, such as runAfter.
    void Create(BenchmarkRun::Context context, BenchmarkRun::Hooks hooks = {}) {
        hooks.refresh = [this] { ++m_refreshes; };
        hooks.describe = [this](ScoreKind, const std::string& text) { m_descriptions.push_back(text); };
        m_run = std::make_unique<BenchmarkRun>(std::move(context), std::move(hooks));
    }
    void Create() { Create(MakeContext()); }

    // Writes the old scores under the current score version; both processor keys get the same
    // value, which is why LastPKPCScore later reads back as "2000".
    void StoreOldScores() {
        SettingsStore store(Settings());
        store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion);
        store.WriteScore(SettingId::ComputerScore, kOldScores.total);
        store.WriteScore(SettingId::Score2000AndXP, kOldScores.processor);
        store.WriteScore(SettingId::LastPKPCScore, kOldScores.processor);
        store.WriteScore(SettingId::ThreeDTestResult, kOldScores.graphics);
        store.WriteScore(SettingId::MemoryScore, kOldScores.memory);
        store.WriteScore(SettingId::HardDiskScore, kOldScores.disk);
        store.WriteString(SettingId::TotalRankData, "old rank data");
    }
    // A new store over the same settings on each call, so the test sees what the run wrote rather
    // than anything held by the run.
    BenchmarkScores StoredScores() const {
        SettingsStore store(Settings());
        return ReadStoredScores(store);
    }
    std::string StoredString(SettingId id) const {
        SettingsStore store(Settings());
        return store.ReadString(id);
    }

    // Pumps the run's messages until `done`; false after a generous wait.
    template <typename Predicate>
    bool PumpUntil(Predicate done) {
        // Polls the predicate between 5 ms slices of message pumping, since the run reports
        // progress and its end through posted messages.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            m_loop.PumpFor(5ms);
        }
        return true;
    }
    bool RunEnds() {
        return PumpUntil([this] { return m_runsEnded > 0; });
    }

    // The run ended without a result: nothing stored changed, nothing reported, everything the
    // run switched off is back.
    void ExpectEndedWithoutResult() {
        // With StoreOldScores in place, every one of these checks compares against the values
        // written before Start.
        EXPECT_EQ(StoredScores(), kOldScores);
        EXPECT_EQ(StoredString(SettingId::TotalRankData), "old rank data");
        EXPECT_EQ(StoredString(SettingId::LastPKPCScore), "2000");
        EXPECT_EQ(m_reports, 0);
        // Exactly one restart, which needs m_powerSaveOn to have been true when the run began.
        EXPECT_EQ(m_restarts, 1);
        EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
        EXPECT_EQ(m_alarm, (std::vector<bool>{false, true}));
        EXPECT_TRUE(m_run->State().cancelled.load());
        EXPECT_FALSE(m_run->State().running.load());
        EXPECT_FALSE(m_run->State().finished.load());
        EXPECT_EQ(m_run->Scores(), kOldScores);
        const BenchmarkView view = m_run->View();
        EXPECT_EQ(view.mode, BenchmarkPageMode::Cancelled);
        EXPECT_TRUE(view.reBenchVisible);
        EXPECT_FALSE(view.navigationLocked);
    }

    // Declared before m_run, so the run is destroyed first and never outlives the loop, libraries
    // or directory it points to.
    test::TempDir m_dir;
    platform::MessageLoop m_loop;
    FakeLab m_lab;
    // Constructed after m_lab, whose reference it keeps.
    FakeLibraries m_libraries{m_lab};
    bool m_confirm = true;
    int m_confirmations = 0;
    bool m_answer = true;
    bool m_powerSaveOn = true;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_descriptions;
    std::vector<bool> m_busy;
    std::vector<bool> m_alarm;
    int m_runsEnded = 0;
    int m_restarts = 0;
    int m_reports = 0;
    std::vector<ScoreReportRequest> m_requests;
    int m_refreshes = 0;
    // Replaced by every Create call; the previous run is destroyed at that point.
    std::unique_ptr<BenchmarkRun> m_run;
};

// Blocking group 1 keeps the run inside its first measurement, so the test can look at the page
// and the stored values mid-run.
TEST_F(BenchmarkRunTest, StoredScoresStayUntilTheRunCompletes) {
    StoreOldScores();
    m_lab.blockGroup = 1;
    Create();
    EXPECT_EQ(m_run->View().mode, BenchmarkPageMode::Scored);
    m_run->Start();
    // The first recorded group proves the worker has reached the library.
    ASSERT_TRUE(m_lab.WaitFor([this] { return !m_lab.groups.empty(); }));
    // A run in progress leaves the stored scores alone.
    EXPECT_EQ(StoredScores(), kOldScores);
    EXPECT_EQ(StoredString(SettingId::TotalRankData), "old rank data");
    EXPECT_EQ(m_run->Scores(), kOldScores);
    EXPECT_EQ(m_run->View().mode, BenchmarkPageMode::Running);
    EXPECT_TRUE(m_run->View().navigationLocked);
    m_run->Start();  // ignored while the library measures
    {
        std::lock_guard lock(m_lab.mutex);
        m_lab.released = true;
        m_lab.changed.notify_all();
    }
    // Releasing group 1 lets the run go on through the remaining phases.
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(m_lab.groups, (std::vector<int>{1, 3, 2})) << "one run only";
    EXPECT_EQ(StoredScores(), kFakeScores);
}

// The full run stores the new scores, clears the old rank data, sends one report and restores
// everything it switched off.
TEST_F(BenchmarkRunTest, FullRunWithTheFakeLibraries) {
    StoreOldScores();
    Create();
    m_run->Start();
    ASSERT_TRUE(RunEnds());

    EXPECT_EQ(m_lab.groups, (std::vector<int>{1, 3, 2}));
    // Each processor call gets the two processors set in MakeContext.
    EXPECT_EQ(m_lab.threadCounts, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(m_lab.diskModes, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_lab.drive, "C:");
    // Two opens: the processor phase and the memory phase each open the library.
    EXPECT_EQ(m_lab.nbenchOpens, 2);
    EXPECT_EQ(m_run->RunScores(), kFakeScores);
    EXPECT_EQ(StoredScores(), kFakeScores);
    EXPECT_EQ(StoredString(SettingId::ScoreVersion), "New4");
    EXPECT_EQ(StoredString(SettingId::LastPKPCScore), "10000");
    EXPECT_EQ(StoredString(SettingId::TotalRankData), "") << "the old rank data belonged to the old total";
    EXPECT_EQ(m_run->Scores(), kFakeScores);
    EXPECT_EQ(m_reports, 1);
    ASSERT_EQ(m_requests.size(), 1U);
    EXPECT_EQ(m_requests[0].scores, kFakeScores);
    EXPECT_EQ(m_requests[0].rankType, kBenchmarkRankType);
    EXPECT_FALSE(m_requests[0].openRanking) << "after a run the rank data are fetched, no page opened";
    ASSERT_TRUE(m_requests[0].environment.has_value());
    EXPECT_TRUE(m_requests[0].environment->powerSaving) << "power saving was on when the run started";
    EXPECT_EQ(m_requests[0].environment->spreadPercent, 0.0) << "one processor measurement has no spread";
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_alarm, (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_run->State().finished.load());
    EXPECT_FALSE(m_run->State().cancelled.load());

    const BenchmarkView view = m_run->View();
    EXPECT_EQ(view.mode, BenchmarkPageMode::Scored);
    // The digits of the total 37350, one per entry.
    EXPECT_EQ(view.totalDigits, (std::vector<int>{3, 7, 3, 5, 0}));
    // Sub-test names and the disk modes reached the descriptions, and every one went back.
    auto seen = [this](std::string_view text) {
        return std::find(m_descriptions.begin(), m_descriptions.end(), text) != m_descriptions.end();
    };
    EXPECT_TRUE(seen("正在评估处理器(CPU)整数和浮点运算性能..."));
    EXPECT_TRUE(seen("正在评估处理器(CPU)，进行整形数字排序"));
    EXPECT_TRUE(seen("正在评估处理器(CPU)，进行傅立叶运算"));
    EXPECT_TRUE(seen("正在测试硬盘读取性能..."));
    EXPECT_TRUE(seen("正在测试硬盘写入性能..."));
    EXPECT_TRUE(seen(DefaultDescription(ScoreKind::Disk)));

    // Power saving that was off stays off after the next run.
    m_powerSaveOn = false;
    // Reset so RunEnds waits for the second run and not the first.
    m_runsEnded = 0;
    m_run->Start();
    ASSERT_TRUE(RunEnds());
    // Still 1: stopPowerSaving returned false this time, so nothing was restarted.
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_reports, 2);
}

// Cancelled in each phase: the stored scores stay, nothing is reported, power saving comes back.
class BenchmarkRunCancel : public BenchmarkRunTest, public ::testing::WithParamInterface<int> {};

// One case per phase; each arranges a hold in that phase, cancels there and then checks that
// nothing was stored.
TEST_P(BenchmarkRunCancel, KeepsTheStoredScores) {
    StoreOldScores();
    const int phase = GetParam();
    // Groups 1 and 2 are the first measurements of the processor and memory phases, so blocking
    // them holds the run in that phase.
    if (phase == kProcessorPhase) m_lab.blockGroup = 1;
    if (phase == kMemoryPhase) m_lab.blockGroup = 2;
    if (phase == kDiskPhase) m_lab.blockDiskRead = true;
    // The graphics test holds the GUI thread: only the exit's cancel mark reaches it.
    if (phase == kGraphicsPhase) m_lab.duringGraphics = [this] { m_run->Cancel(); };
    Create();
    m_run->Start();

    if (phase == kProcessorPhase || phase == kMemoryPhase) {
        // Pumps the loop rather than waiting on the lab, because the run's messages must be
        // processed while the worker sits in the library.
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard lock(m_lab.mutex);
            return !m_lab.groups.empty() && m_lab.groups.back() == m_lab.blockGroup;
        }));
        EXPECT_EQ(m_run->State().phase.load(), phase);
        m_run->Cancel();
        // The library finishes its measurement first: the page waits with "正在取消".
        const BenchmarkView waiting = m_run->View();
        // Checked only while the worker is still inside the library; if it has already left, the
        // page no longer has to wait.
        if (m_run->State().inLibrary.load()) {
            EXPECT_EQ(waiting.cancelCaption, "正在取消");
            EXPECT_TRUE(waiting.navigationLocked);
        }
        m_run->Cancel();  // a second click while waiting changes nothing
    }
    if (phase == kDiskPhase) {
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard lock(m_lab.mutex);
            return !m_lab.diskModes.empty();
        }));
        // Cancel before releasing the read, so the worker sees the mark when the read returns and
        // skips the write.
        m_run->Cancel();
        std::lock_guard lock(m_lab.mutex);
        m_lab.diskReleased = true;
        m_lab.changed.notify_all();
    }
    ASSERT_TRUE(RunEnds());
    ExpectEndedWithoutResult();
    EXPECT_TRUE(m_messages.empty());

    // Indexed by phase value; the expected groups are those of every phase started before the
    // cancel, and the memory and disk phases both stop at {1, 3, 2}.
    const std::vector<int> groupsByPhase[] = {{}, {1}, {1, 3}, {1, 3, 2}, {1, 3, 2}};
    EXPECT_EQ(m_lab.groups, groupsByPhase[phase]) << "nothing after the cancelled phase runs";
    if (phase == kProcessorPhase || phase == kMemoryPhase) {
        EXPECT_TRUE(m_lab.terminated);
    }
    if (phase == kDiskPhase) {
        EXPECT_EQ(m_lab.diskModes, std::vector<int>{0}) << "the write test is skipped";
    }
    // The disk library is opened only when the run reaches the disk phase.
    EXPECT_EQ(m_lab.diskOpens, phase == kDiskPhase ? 1 : 0);

    // A new run after the cancel starts from a clean state.
    m_lab.Reset();
    // Reset clears the holds and the recorded calls; the recorder vectors are cleared so the
    // second run's checks start empty.
    m_busy.clear();
    m_alarm.clear();
    m_runsEnded = 0;
    m_run->Start();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(StoredScores(), kFakeScores);
    EXPECT_FALSE(m_run->State().cancelled.load());
}

// The four phases share one fixture body; each value selects what the body holds and where it
// cancels.
INSTANTIATE_TEST_SUITE_P(EachPhase, BenchmarkRunCancel,
                         ::testing::Values(kProcessorPhase, kGraphicsPhase, kMemoryPhase, kDiskPhase));

// The run reads the power state from a sysfs-style tree of supply directories; the refused cases
// must stop before any library is opened.
TEST_F(BenchmarkRunTest, PowerSourceDecidesWhetherARunMayStart) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> supplies;
        bool runs;
    };
    // Each supply is a directory name paired with the files to write in it and their contents.
    const Case cases[] = {
        {"no supply at all: mains", {}, true},
        {"battery discharging",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"}}}},
         false},
        {"mains offline",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Full"}}}},
         false},
        {"battery of unknown state", {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}}, false},
        {"mains online",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
         true},
    };
    // Stored once, since no case ends with a result and so none changes the stored scores.
    StoreOldScores();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir sys;
        std::filesystem::create_directories(sys / "class/power_supply");
        for (const auto& [supply, files] : c.supplies) {
            std::filesystem::create_directories(sys.Path() / "class/power_supply" / supply);
            for (const auto& [file, value] : files) {
                test::WriteFile(sys.Path() / "class/power_supply" / supply / file, value + "\n");
            }
        }
        BenchmarkRun::Context context = MakeContext();
        // Cleared so the run has to read the power state from sysRoot instead of the injected
        // status.
        context.acLineStatus = nullptr;
        context.sysRoot = sys.Path();
        m_lab.Reset();
        m_lab.nbenchLoads = false;  // the run stops at the memory phase; the processor phase is what counts
        m_messages.clear();
        m_busy.clear();
        m_alarm.clear();
        m_restarts = 0;
        m_runsEnded = 0;
        Create(context);
        m_run->Start();
        ASSERT_TRUE(RunEnds());
        ExpectEndedWithoutResult();
        ASSERT_EQ(m_messages.size(), 1U);
        if (c.runs) {
            EXPECT_EQ(m_messages[0], bench_text::kMemoryFileDamaged);
            EXPECT_EQ(m_lab.nbenchOpens, 2);
        } else {
            EXPECT_EQ(m_messages[0], bench_text::kOnBattery);
            EXPECT_EQ(m_lab.nbenchOpens, 0) << "refused before any measurement";
        }
    }
}

TEST_F(BenchmarkRunTest, MissingOrFailingLibrariesEndTheRunWithoutAResult) {
    struct Case {
        const char* name;
        std::function<void(FakeLab&)> arrange;
        std::string message;
        int missingFile;
        std::vector<int> groups;
    };
    // Each case breaks one library, then names the message, the missing-file code and the groups
    // that still ran.
    const Case cases[] = {
        {"processor library missing",
         [](FakeLab& lab) { lab.nbenchLoads = false; },
         std::string(bench_text::kMemoryFileDamaged),
         kMemoryFunctionMissing,
         {}},
        {"measurement function missing",
         [](FakeLab& lab) { lab.nbenchCanRun = false; },
         std::string(bench_text::kMemoryFileDamaged),
         kMemoryFunctionMissing,
         {}},
        {"disk library missing",
         [](FakeLab& lab) { lab.diskLoads = false; },
         std::string(bench_text::kDiskFileDamaged),
         kDiskLibraryMissing,
         {1, 3, 2}},
        {"processor measurement raised", [](FakeLab& lab) { lab.throwGroup = 1; }, "", kNothingMissing, {1, 2}},
    };
    // The loop creates a new run per case, so state from the previous case can't leak into it.
    StoreOldScores();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lab.Reset();
        c.arrange(m_lab);
        m_messages.clear();
        m_busy.clear();
        m_alarm.clear();
        m_restarts = 0;
        m_runsEnded = 0;
        Create();
        m_run->Start();
        ASSERT_TRUE(RunEnds());
        ExpectEndedWithoutResult();
        EXPECT_EQ(m_messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(m_run->State().missingFile.load(), c.missingFile);
        EXPECT_EQ(m_lab.groups, c.groups);
    }
}

// A failed graphics test costs the graphics score only: its message is shown, graphics reads "未测",
// memory and disk are measured, and the total is stored without being reported or ranked.
TEST_F(BenchmarkRunTest, AFailedGraphicsTestStillCompletesTheRun) {
    // Failing graphics cases; each one still leaves the processor, memory and disk measurements to
    // run.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(FakeLab&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"graphics library not loaded", [](FakeLab& lab) { lab.graphicsError = GraphicsLoadError::NotLoaded; },
         std::string(bench_text::kGraphicsNotLoaded)},
        {"graphics function missing", [](FakeLab& lab) { lab.graphicsError = GraphicsLoadError::MissingFunction; },
         std::string(bench_text::kGraphicsFunctions)},
        {"graphics run failed", [](FakeLab& lab) { lab.graphicsResult = 1; }, "错误：由于系统原因显卡性能测试失败。"},
        {"graphics raised (no OpenGL context)", [](FakeLab& lab) { lab.graphicsThrows = true; },
         "错误：由于系统原因显卡性能测试失败。"},
        {"graphics frame rate not a number", [](FakeLab& lab) { lab.fps = kNaN; },
         "提示：显卡性能测试结果异常，得分无效。"},
        {"no graphics support", [](FakeLab& lab) { lab.fps = -0.602; },
         "错误：未检测到DirectX 9.0或您的显卡不支持!\r建议：请检查显卡驱动是否正常安装，显卡硬件加速是否开启。"},
    };
    // Graphics -1 means not measured; the total drops by 1550 to 35800.
    const BenchmarkScores withoutGraphics{35800, 10000, -1, 10800, 15000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-stored each iteration, because the previous case stored its own scores.
        StoreOldScores();
        m_lab.Reset();
        c.arrange(m_lab);
        m_messages.clear();
        m_requests.clear();
        m_reports = 0;
        m_runsEnded = 0;
        Create();
        m_run->Start();
        ASSERT_TRUE(RunEnds());
        EXPECT_EQ(m_messages, std::vector<std::string>{c.message});
        EXPECT_EQ(m_lab.groups, (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(m_lab.diskModes, (std::vector<int>{0, 1}));
        EXPECT_EQ(m_run->Scores(), withoutGraphics);
        EXPECT_EQ(StoredScores(), withoutGraphics);
        EXPECT_EQ(StoredString(SettingId::TotalRankData), "");
        EXPECT_TRUE(m_run->State().finished.load());
        EXPECT_FALSE(m_run->State().cancelled.load());
        EXPECT_EQ(m_reports, 0) << "a total without graphics is not reported";
        EXPECT_FALSE(m_run->ReportScores(true)) << "nor reported from the ranking link";
        EXPECT_EQ(m_reports, 0);

        const BenchmarkView view = m_run->View();
        EXPECT_EQ(view.mode, BenchmarkPageMode::Scored);
        EXPECT_TRUE(view.lacksGraphics);
        EXPECT_FALSE(view.medalLineVisible) << "not ranked";
        EXPECT_EQ(view.medalImage, "pc_none");
        EXPECT_FALSE(view.note.empty());
        EXPECT_EQ(view.badges[1].badge.text, "未测");
        EXPECT_TRUE(view.badges[1].visible);
        EXPECT_EQ(view.badges[2].badge.text, "10800分");
        // The digits of 35800.
        EXPECT_EQ(view.totalDigits, (std::vector<int>{3, 5, 8, 0, 0}));
    }
}

// A disk throughput of zero, or a read that is NaN, gives disk 0 and a total of 22350 = 37350 -
// 15000.
TEST_F(BenchmarkRunTest, NoDiskThroughputScoresZeroAndTheRunCompletes) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Taken by value, so each pair is copied into the lab's throughputs.
    for (const std::array<double, 2> throughputs : {std::array<double, 2>{0.0, 0.0}, {kNaN, 0.0}}) {
        StoreOldScores();
        m_lab.Reset();
        m_lab.throughputs = throughputs;
        m_reports = 0;
        m_runsEnded = 0;
        Create();
        m_run->Start();
        ASSERT_TRUE(RunEnds());
        const BenchmarkScores expected{22350, 10000, 1550, 10800, 0};
        EXPECT_EQ(m_run->Scores(), expected);
        EXPECT_EQ(StoredScores(), expected);
        EXPECT_TRUE(m_run->State().finished.load());
        EXPECT_TRUE(m_messages.empty());
        EXPECT_EQ(m_reports, 0) << "a disk score of 0 is not reported";
        const BenchmarkView view = m_run->View();
        EXPECT_EQ(view.mode, BenchmarkPageMode::Scored);
        EXPECT_FALSE(view.lacksGraphics);
        EXPECT_TRUE(view.medalLineVisible) << "the built-in table still gives a percentage";
        EXPECT_EQ(view.badges[3].badge.text, "0分");
    }
}

// Start first shows a notice, then asks whether to end running stress tests; declining either one
// leaves the run unstarted.
TEST_F(BenchmarkRunTest, StartAsksFirst) {
    StoreOldScores();
    std::vector<int> ended;
    BenchmarkRun::Context context = MakeContext();
    // Two processes reported, so each should be ended, in the order given.
    context.findStressTests = [] { return std::vector<int>{4242, 4343}; };
    context.endStressTest = [&](int pid) { ended.push_back(pid); };
    Create(context);

    // The notice declined: nothing happens.
    m_confirm = false;
    m_run->Start();
    EXPECT_EQ(m_confirmations, 1);
    EXPECT_TRUE(m_busy.empty());
    EXPECT_TRUE(m_questions.empty());

    // The stress test kept running: nothing happens.
    m_confirm = true;
    m_answer = false;
    m_run->Start();
    ASSERT_EQ(m_questions.size(), 1U);
    EXPECT_EQ(m_questions[0], bench_text::kEndStressTest);
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(m_busy.empty());
    EXPECT_EQ(m_lab.nbenchOpens, 0);

    // Ended: the run goes.
    m_answer = true;
    m_run->Start();
    // Ended in the order findStressTests returned them.
    EXPECT_EQ(ended, (std::vector<int>{4242, 4343}));
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(StoredScores(), kFakeScores);

    // With the notice switched off nobody is asked.
    SettingsStore(Settings()).WriteBool(SettingId::BenchmarkNotice, false);
    // The count stays at 3: three Start calls showed the notice, and the fourth, with the notice
    // off, did not.
    m_runsEnded = 0;
    m_run->Start();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(m_confirmations, 3);
}

// Stored scores count only under the current version, and rank data decide whether the total still
// needs reporting.
TEST_F(BenchmarkRunTest, StoredScoresAndRankData) {
    // Score keys under another version count as none.
    StoreOldScores();
    // A different version string, so all stored scores read as empty.
    SettingsStore(Settings()).WriteString(SettingId::ScoreVersion, "New3");
    Create();
    EXPECT_EQ(m_run->Scores(), BenchmarkScores{});
    EXPECT_EQ(m_run->View().mode, BenchmarkPageMode::NotMeasured);
    m_run->ReportIfUnranked();
    EXPECT_EQ(m_reports, 0);

    // A current total without rank data is reported; rank data that arrive later are read.
    StoreOldScores();
    SettingsStore(Settings()).WriteString(SettingId::TotalRankData, "");
    BenchmarkRun::Context context = MakeContext();
    // Only the exact text "1|30|70" parses; anything else counts as having no rank data.
    context.parseRankData = [](const std::string& text) -> std::optional<RankFigures> {
        if (text != "1|30|70") return std::nullopt;
        return RankFigures{1, 0, 30, 70};
    };
    Create(context);
    EXPECT_EQ(m_run->Scores(), kOldScores);
    EXPECT_EQ(m_run->View().percentile, 1) << "5000 is in the lowest percent of the table";
    m_run->ReportIfUnranked();
    EXPECT_EQ(m_reports, 1);

    SettingsStore(Settings()).WriteString(SettingId::TotalRankData, "1|30|70");
    const int refreshes = m_refreshes;
    // Tells the run that rank data of the benchmark's type were stored; one Pump delivers it.
    m_loop.PostMessage(m_run->Handle(), kRankDataStoredMessage, kBenchmarkRankType);
    m_loop.Pump();
    EXPECT_GT(m_refreshes, refreshes);
    EXPECT_EQ(m_run->RankText(), "1|30|70");
    EXPECT_EQ(m_run->View().percentile, 70);
    m_run->ReportIfUnranked();
    EXPECT_EQ(m_reports, 1);

    // A graphics value that does not decipher is "not measured", not 0.
    SettingsStore(Settings()).File().WriteString("Benchmark", "3DTestResult", "garbage");
    // A raw write that bypasses WriteScore, so the stored value is one the score reader can't turn
    // into a score.
    EXPECT_EQ(StoredScores().graphics, -1);
}

// The processor pause waits on the injected clock, and the graphics pause goes through the page's
// runAfter hook.
TEST_F(BenchmarkRunTest, ThePausesRunOnTheClockAndThePagesTimer) {
    StoreOldScores();
    ManualClock clock;
    BenchmarkRun::Context context = MakeContext();
    context.clock = &clock;
    context.timing.processorStartDelay = 1000ms;
    context.timing.graphicsPaintTime = 1500ms;
    // The page's timer: the test decides when the paint time is over.
    std::vector<std::chrono::milliseconds> delays;
    std::function<void()> graphicsTest;
    BenchmarkRun::Hooks hooks;
    // Records the delay and keeps the continuation without running it, so the test decides when
    // the graphics test starts.
    hooks.runAfter = [&](std::chrono::milliseconds delay, std::function<void()> next) {
        delays.push_back(delay);
        graphicsTest = std::move(next);
    };
    Create(std::move(context), std::move(hooks));
    m_run->Start();

    // The processor worker pauses a second on the run's clock before it measures.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    // Nothing measured before the clock has advanced the full second.
    EXPECT_TRUE(m_lab.groups.empty());
    clock.Advance(999ms);
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s)) << "a millisecond is still to wait";
    EXPECT_TRUE(m_lab.groups.empty());
    clock.Advance(1ms);
    ASSERT_TRUE(m_lab.WaitFor([this] { return m_lab.groups.size() >= 2; }));

    // The graphics test waits for the page to have painted; a cancel meanwhile still counts, and
    // the library is never run.
    ASSERT_TRUE(PumpUntil([&] { return graphicsTest != nullptr; }));
    // The single runAfter delay is the configured paint time.
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{1500ms});
    EXPECT_EQ(m_lab.graphicsRuns, 0);
    m_run->Cancel();
    // Running the continuation after Cancel must end the run without calling the graphics library.
    graphicsTest();
    EXPECT_EQ(m_lab.graphicsRuns, 0);
    ASSERT_TRUE(RunEnds());
    ExpectEndedWithoutResult();
}

// Destroying the run while the worker is blocked in group 1 must end the worker through Terminate.
TEST_F(BenchmarkRunTest, DestroyingThePageMidRunStopsTheWorker) {
    m_lab.blockGroup = 1;
    Create();
    m_run->Start();
    ASSERT_TRUE(m_lab.WaitFor([this] { return !m_lab.groups.empty(); }));
    m_run.reset();  // cancels, asks the library to stop and waits for the worker
    EXPECT_TRUE(m_lab.terminated);
    // Pumping after the reset delivers whatever the worker posted last, now that no run exists to
    // receive it.
    m_loop.Pump();  // the worker's last message finds no window
}

}  // namespace
}  // namespace tessel
