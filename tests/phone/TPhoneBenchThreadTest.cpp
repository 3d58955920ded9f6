/*
 * Runs TPhoneBenchThread end to end against ScriptedPhone, which answers both the adb starter and
 * the port transport. Each case sets the phone's version, whether its copy of the program matches,
 * and a script of BENCHING answers. RunBench blocks until the end handler fires. The test then
 * checks the recorded adb commands and requests, the time waited and the handler calls. The
 * ManualClock makes the 15-minute deadline checkable without real waiting.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "phone/TPhoneBenchThread.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using std::chrono::milliseconds;

// A phone behind a pretend debug bridge and a pretend forwarded port: the bridge's commands
// answer at once, and the benchmark on the phone follows a script of "BENCHING" answers.
struct ScriptedPhone {
    // Answered to VERSION once launched; a push resets it to 25.
    std::int64_t version = 25;
    // Decides whether sha256sum reports kHash or a missing file.
    bool copyCurrent = true;
    std::vector<std::string> benching;  // answers after "BENCH"; the last one repeats
    bool launched = false;
    bool benchStarted = false;
    // Counts the BENCHING answers taken after BENCH and picks the next scripted answer.
    std::size_t benchingAsked = 0;
    std::vector<std::string> adb;       // the bridge's commands, arguments joined
    std::vector<std::string> requests;  // the commands sent to the phone

    // Equal to what fileHash returns for the local build, so a present copy counts as current.
    static constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

    // arguments[0] is the program and is skipped; the rest are joined with single spaces. For
    // example {"adb","shell","getprop","ro.product.cpu.abi"} becomes "shell getprop
    // ro.product.cpu.abi". An unknown command gets empty output.
    std::string Adb(const std::vector<std::string>& arguments) {
        std::string joined;
        for (std::size_t i = 1; i < arguments.size(); ++i) joined += (i > 1 ? " " : "") + arguments[i];
        adb.push_back(joined);
        if (joined == "devices") return "List of devices attached\nSERIAL1\tdevice\n\n";
        if (joined == "shell getprop ro.product.cpu.abi") return "x86_64\n";
        if (joined.starts_with("shell sha256sum ")) {
            return copyCurrent ? std::string(kHash) + "  /data/local/tmp/TesselPhoneBench\n"
                               : "sha256sum: /data/local/tmp/TesselPhoneBench: No such file or directory\n";
        }
        if (joined.starts_with("push ")) {
            copyCurrent = true;
            version = 25;  // ours is current
            return "1 file pushed\n";
        }
        if (joined.starts_with("shell /data/local/tmp/TesselPhoneBench --serve")) {
            launched = true;
            return "STARTED 6666\n";
        }
        return {};
    }

    std::optional<std::string> Request(std::string_view line) {
        requests.emplace_back(line);
        // Until the serve command has run, nothing answers, as with a port no server listens on.
        if (!launched) return std::nullopt;
        if (line == "VERSION") return std::to_string(version) + "\r\n";
        if (line == "STARTED") return "OK\r\n";
        if (line == "TERMINATE") {
            // After TERMINATE, later requests get no answer until the program is launched again.
            launched = false;
            return "OK\r\n";
        }
        if (line == "BENCH") {
            benchStarted = true;
            return "OK\r\n";
        }
        if (line == "BENCHING") {
            if (!benchStarted) return "IDLE\r\n";
            // Past the end the last answer repeats: with {"BUSY","IDLE"} the fourth ask still gets
            // IDLE. benching must hold at least one answer once BENCH is sent. An empty entry
            // means no answer at all.
            const std::string& answer = benching[std::min(benchingAsked++, benching.size() - 1)];
            if (answer.empty()) return std::nullopt;
            return answer + "\r\n";
        }
        if (line == "INFORMATION")
            return R"({"model":"X","screen":"720x1280"})"
                   "\r\n";
        if (line == "PROGRESS" || line == "SCORE")
            return R"({"int":100,"float":200})"
                   "\r\n";
        return "ERROR\r\n";
    }

    std::size_t Count(std::string_view request) const {
        return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), request));
    }
    bool Pushed() const {
        return std::any_of(adb.begin(), adb.end(), [](const std::string& c) { return c.starts_with("push "); });
    }
};

class OneShotOutput final : public platform::ConsoleProcess {
public:
    explicit OneShotOutput(std::string text) : m_text(std::move(text)) {}
    // The first read returns all the text together with the end; later reads return empty and
    // ended.
    platform::ConsoleRead ReadAvailable() override { return {std::exchange(m_text, {}), true}; }

private:
    std::string m_text;
};

struct Outcome {
    std::string finalScore;
    bool ended = false;
    std::vector<std::string> statuses;
};

// Every adb command goes through phone.Adb, and every port request goes through phone.Request.
// Only the last status title and the final score record are kept.
Outcome RunBench(ScriptedPhone& phone, ManualClock& clock, const std::filesystem::path& folder) {
    PhoneContext context;
    context.programFolder = folder;
    context.clock = &clock;
    context.starter = [&phone](const std::vector<std::string>& arguments) {
        return platform::ConsoleStart{std::make_unique<OneShotOutput>(phone.Adb(arguments)), {}};
    };
    context.transport = [&phone](std::uint16_t, std::string_view line) { return phone.Request(line); };
    context.fileHash = [](const std::filesystem::path&) { return std::optional<std::string>(ScriptedPhone::kHash); };
    Outcome outcome;
    TPhoneBenchThread::Handlers handlers;
    handlers.status = [&](const std::string& title, const std::string&) { outcome.statuses.push_back(title); };
    handlers.finalScore = [&](const std::string& record) { outcome.finalScore = record; };
    // end may fire only once, since a second set_value would throw.
    std::promise<void> ended;
    handlers.end = [&] {
        outcome.ended = true;
        ended.set_value();
    };
    TPhoneBenchThread bench(context, std::move(handlers));
    // Destroying the worker would cancel it: the whole sequence runs first.
    ended.get_future().wait();
    return outcome;
}

TEST(TPhoneBenchThread, SequenceRulesAndLimits) {
    struct Case {
        const char* name;
        std::int64_t version;
        bool copyCurrent;
        std::vector<std::string> benching;
        bool pushed;
        std::size_t benchingAfterBench;  // "BENCHING" answers used after "BENCH"
        bool hitsDeadline;
    };
    // Version 24 or a missing copy forces a push. An IDLE before any BUSY ends the loop after
    // kIdleBeforeBusyLimit looks, and a run of empty answers after BUSY ends it after
    // kEmptyAnswerLimit. A phone that stays BUSY is stopped by the deadline, so its wait lies
    // between 15 and 16 minutes.
    const Case cases[] = {
        {"a current copy of version 25 runs as it is", 25, true, {"BUSY", "BUSY", "IDLE"}, false, 3, false},
        {"version 24 is replaced", 24, true, {"BUSY", "IDLE"}, true, 2, false},
        {"a missing copy is installed", 25, false, {"BUSY", "IDLE"}, true, 2, false},
        {"a phone that finished before the first look",
         25,
         true,
         {"IDLE"},
         false,
         TPhoneBenchThread::kIdleBeforeBusyLimit,
         false},
        {"a phone side that stops answering",
         25,
         true,
         {"BUSY", ""},
         false,
         1 + TPhoneBenchThread::kEmptyAnswerLimit,
         false},
        {"a phone that is busy for ever", 25, true, {"BUSY"}, false, 0, true},
    };
    test::TempDir folder;
    // The file's content is irrelevant, since fileHash always answers kHash; only its presence
    // makes the phone supported.
    std::ofstream(folder.Path() / "TesselPhoneBench") << "build";
    for (const Case& c : cases) {
        ScriptedPhone phone;
        phone.version = c.version;
        phone.copyCurrent = c.copyCurrent;
        phone.benching = c.benching;
        ManualClock clock(true);
        const Outcome outcome = RunBench(phone, clock, folder.Path());
        EXPECT_TRUE(outcome.ended) << c.name;
        EXPECT_EQ(phone.Pushed(), c.pushed) << c.name;
        // BENCH is sent exactly once whatever path the sequence took.
        EXPECT_EQ(phone.Count("BENCH"), 1u) << c.name;
        if (c.hitsDeadline) {
            EXPECT_GE(clock.TotalWaited(), std::chrono::minutes(15)) << c.name;
            EXPECT_LT(clock.TotalWaited(), std::chrono::minutes(16)) << c.name;
        } else {
            EXPECT_EQ(phone.benchingAsked, c.benchingAfterBench) << c.name;
        }
        // However the loop ended, the final scores are fetched and reported.
        EXPECT_EQ(outcome.finalScore, R"({"int":100,"float":200})") << c.name;
        EXPECT_EQ(outcome.statuses.back(), "正在进行手机性能测试，请耐心等候测试结束...") << c.name;
    }
}

TEST(TPhoneBenchThread, UnsupportedPhoneEndsWithoutBench) {
    test::TempDir folder;  // no build for the phone in the program folder
    ScriptedPhone phone;
    ManualClock clock(true);
    const Outcome outcome = RunBench(phone, clock, folder.Path());
    // The end handler still fires, but no push, BENCH or final score happens.
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(phone.Count("BENCH"), 0u);
    EXPECT_FALSE(phone.Pushed());
    EXPECT_TRUE(outcome.finalScore.empty()) << "nothing answers on the phone";
}

}  // namespace
}  // namespace tessel
