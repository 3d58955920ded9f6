/*
 * Runs the phone benchmark workers end to end against FakePhone, which stands behind a fake debug
 * bridge and serves the benchmark on ports of its own. Seen gathers what a worker's handlers
 * report, under a mutex, and lets the test thread wait on a condition with a time limit. Each
 * worker lives in its own block, so it is destroyed before the checks read what it reported. The
 * tests cover the scan for a ready phone and a whole run with push, hash check and scores. They
 * also cover cancelling mid-run, the comparison preparation, and the arm64 build answering the
 * line protocol directly.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "phone/FakePhone.h"
#include "phone/PhoneBenchItems.h"
#include "phone/TPhoneBenchThread.h"
#include "phone/TPhoneInstallAPK.h"
#include "phone/TPhoneScanThread.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// What the handlers of a worker saw, for the test thread to wait on.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ended = false;
    std::optional<bool> found;
    std::vector<std::string> statuses;
    std::vector<std::string> information;
    std::vector<std::string> progress;
    std::string finalScore;

    // Applies the change under the lock and notifies only after releasing it, so woken waiters do
    // not block straight away on the mutex.
    void Note(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
    // done is evaluated under the lock. The call returns false if the limit passes with done still
    // false.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

// The handlers capture seen by reference, so seen must outlive the worker. The status handler
// keeps only the title.
TPhoneBenchThread::Handlers Record(Seen& seen) {
    TPhoneBenchThread::Handlers handlers;
    handlers.status = [&](const std::string& title, const std::string&) {
        seen.Note([&] { seen.statuses.push_back(title); });
    };
    handlers.start = [&] { seen.Note([&] { seen.started = true; }); };
    handlers.end = [&] { seen.Note([&] { seen.ended = true; }); };
    handlers.information = [&](const std::string& record) { seen.Note([&] { seen.information.push_back(record); }); };
    handlers.progress = [&](const std::string& record) { seen.Note([&] { seen.progress.push_back(record); }); };
    handlers.finalScore = [&](const std::string& record) { seen.Note([&] { seen.finalScore = record; }); };
    return handlers;
}

// Waits run ten times as fast as they read, so the 500 ms reads and 1 s pauses cost little.
class PhoneBenchIntegration : public ::testing::Test {
protected:
    ScaledClock m_clock{DefaultClock(), 10.0};
};

TEST_F(PhoneBenchIntegration, ScanFindsAReadyPhoneOnly) {
    test::FakePhone phone;
    // An unready plug writes an empty device list, so the scan must report nothing found.
    for (const bool ready : {true, false}) {
        phone.Plug(ready);
        Seen seen;
        {
            TPhoneScanThread scan(phone.Context(m_clock),
                                  {[&] { seen.Note([&] { seen.started = true; }); },
                                   [&](bool found) { seen.Note([&] { seen.found = found; }); },
                                   [&] { seen.Note([&] { seen.ended = true; }); }},
                                  3);
            // An ASSERT here leaves the test before the worker's block closes.
            ASSERT_TRUE(seen.WaitUntil([&] { return seen.ended; }));
        }
        EXPECT_TRUE(seen.started);
        EXPECT_EQ(seen.found, ready);
    }
}

TEST_F(PhoneBenchIntegration, WholeBenchOnThePhone) {
    test::FakePhone phone;
    Seen seen;
    {
        TPhoneBenchThread bench(phone.Context(m_clock), Record(seen));
        ASSERT_TRUE(seen.WaitUntil([&] { return seen.ended; }));
    }
    // The program was pushed (it was missing), verified and started with the bench's port.
    const std::string log = phone.Log();
    EXPECT_NE(log.find("push "), std::string::npos) << log;
    // The bench must be started on the port FakePhone derived from the process id.
    EXPECT_NE(log.find("shell /data/local/tmp/TesselPhoneBench --serve " + std::to_string(phone.FirstPort())),
              std::string::npos)
        << log;
    // The phone's copy must hash like the build Arm64 chose.
    EXPECT_EQ(test::FileSha256(phone.PhoneFile()),
              test::FileSha256(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) /
                               (phone.Arm64() ? "TesselPhoneBench.arm64" : "TesselPhoneBench")));
    EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), "正在安装Tessel安卓版"), seen.statuses.end());
    EXPECT_EQ(seen.statuses.back(), "正在进行手机性能测试，请耐心等候测试结束...");

    ASSERT_FALSE(seen.information.empty());
    const auto information = ParsePhoneInformation(seen.information.back());
    ASSERT_TRUE(information);
    // The fake's size and density are reported with a "dpi" suffix.
    EXPECT_EQ(information->screen, "720x1280 320dpi");
    EXPECT_FALSE(information->mem.empty());

    // The final record: the measured items have scores, the ones a native program cannot measure
    // stay unrated, and the total adds them up.
    const auto scores = ParsePhoneScores(seen.finalScore);
    ASSERT_TRUE(scores) << seen.finalScore;
    EXPECT_EQ(scores->id, -1) << "a finished run names no running test";
    PhoneBenchItems items;
    items.Apply(*scores);
    for (const char* key : {"int", "float", "mem", "rom", "db", "screen"}) {
        EXPECT_GT(scores->Value(key), 0) << key << " in " << seen.finalScore;
    }
    // Items at indexes 3 to 5 of the item list show the unrated text after Apply.
    for (const std::size_t i : {std::size_t{3}, std::size_t{4}, std::size_t{5}}) {
        EXPECT_EQ(PhoneItemScoreText(items.Items()[i]), "未评测") << items.Items()[i].key;
    }
    EXPECT_EQ(PhoneTotal(*scores), scores->Value("int") + scores->Value("float") + scores->Value("mem") +
                                       scores->Value("rom") + scores->Value("db") + scores->Value("screen"));

    // A second run finds the phone's copy current: nothing is pushed again.
    Seen again;
    {
        TPhoneBenchThread bench(phone.Context(m_clock), Record(again));
        ASSERT_TRUE(again.WaitUntil([&] { return again.ended; }));
    }
    // Only the log written after the first run is kept, using the first log's length as the
    // offset.
    const std::string second = phone.Log().substr(log.size());
    EXPECT_EQ(second.find("push "), std::string::npos) << second;
    EXPECT_TRUE(ParsePhoneScores(again.finalScore));
}

TEST_F(PhoneBenchIntegration, CancelMidRunStopsThePhone) {
    test::FakePhone phone;
    Seen seen;
    {
        TPhoneBenchThread bench(phone.Context(m_clock), Record(seen));
        // The phone goes away while its benchmark runs.
        ASSERT_TRUE(seen.WaitUntil([&] { return !seen.information.empty(); }));
        phone.Plug(false);
        bench.Cancel();
        ASSERT_TRUE(seen.WaitUntil([&] { return seen.ended; }));
    }
    // A cancelled run never reports a final score.
    EXPECT_TRUE(seen.finalScore.empty());
    // The benchmark on the phone was told to end: no port answers any more.
    for (int i = 0; i < TPhoneClient::kPortCount; ++i) {
        // Each of the bench's ports is probed; a refused or unanswered request means the server
        // has stopped.
        EXPECT_FALSE(
            platform::RequestLoopbackLine(static_cast<std::uint16_t>(phone.FirstPort() + i), "VERSION", 300ms));
    }
}

TEST_F(PhoneBenchIntegration, ComparisonPhoneSide) {
    test::FakePhone phone;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PhonePreparationResult> result;
    {
        // The result arrives on the worker's thread, so it is stored under the mutex before the
        // test thread is woken.
        TPhoneInstallAPK preparation(phone.Context(m_clock), true, [&](const PhonePreparationResult& done) {
            std::lock_guard lock(mutex);
            result = done;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 120s, [&] { return result.has_value(); }));
    }
    EXPECT_TRUE(result->ready);
    EXPECT_GT(result->processorScore, 0);
    EXPECT_EQ(result->screenWidth, 720);
    EXPECT_EQ(result->screenHeight, 1280);
}

// Skips unless both qemu-aarch64 and the arm64 build are present.
TEST(PhoneBenchArm64, AnswersTheProtocolUnderQemu) {
    if (!test::Arm64PhoneAvailable()) {
        GTEST_SKIP() << "qemu-aarch64 or TesselPhoneBench.arm64 is missing: the arm64 build cannot run here";
    }
    test::FakePhone phone(true);
    ScaledClock clock(DefaultClock(), 100.0);
    TCommandLine console(clock);
    const auto fakeAdb = test::PeerProgram("fake_adb").string();
    const std::string arm64 = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/TesselPhoneBench.arm64";
    // The fake bridge is called directly, bypassing the workers, so only the protocol itself is
    // tested.
    console.Run({fakeAdb, "push", arm64, std::string(kPhoneBenchPath)});
    console.Run({fakeAdb, "shell", "chmod", "755", std::string(kPhoneBenchPath)});
    const std::string started =
        console.Run({fakeAdb, "shell", std::string(kPhoneBenchPath), "--serve", std::to_string(phone.FirstPort())});
    ASSERT_TRUE(started.starts_with("STARTED ")) << started;
    // Skips the 8 characters of "STARTED " to read the port the server reports.
    const auto port = static_cast<std::uint16_t>(std::stoi(started.substr(8)));
    // A request that gets no answer yields an empty string instead of throwing.
    auto request = [&](std::string_view command) {
        return std::string(TrimAnswerLine(platform::RequestLoopbackLine(port, command, 5s).value_or("")));
    };
    EXPECT_EQ(ParsePhoneVersion(request("VERSION")), 25);
    EXPECT_EQ(request("STARTED"), "OK");
    EXPECT_EQ(request("BENCHING"), "IDLE");
    const auto information = ParsePhoneInformation(request("INFORMATION"));
    ASSERT_TRUE(information);
    EXPECT_EQ(information->screen, "720x1280 320dpi");
    // An unknown command is answered with ERROR.
    EXPECT_EQ(request("NONSENSE"), "ERROR");
    EXPECT_EQ(request("TERMINATE"), "OK");
}

}  // namespace
}  // namespace tessel
