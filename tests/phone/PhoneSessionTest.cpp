/*
 * Tests the pieces that deal with processes, ports, the clock and the USB tree: the console reader
 * that runs adb and decides when output is finished, the phone client's port discovery and
 * requests, the processor and screen comparison texts and their minimum wait, and detection of a
 * debugging interface. ManualClock and ScaledClock let waits of tens of seconds be checked exactly
 * without sleeping. ScriptedConsole releases each chunk of output only when the clock reaches its
 * time.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/Clock.h"
#include "phone/PKComparison.h"
#include "phone/TCommandLine.h"
#include "phone/TPhoneClient.h"
#include "phone/UsbPhonePresence.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using std::chrono::milliseconds;

// Output that appears at set times on the clock: each chunk becomes readable once its time has
// come, and the output ends at `endAt` when given.
class ScriptedConsole final : public platform::ConsoleProcess {
public:
    // at is measured from the console's construction; chunks must be listed in time order, since
    // only the next one is checked.
    struct Chunk {
        milliseconds at;
        std::string bytes;
    };
    ScriptedConsole(Clock& clock, std::vector<Chunk> chunks, std::optional<milliseconds> endAt)
        : m_clock(clock), m_start(clock.Now()), m_chunks(std::move(chunks)), m_endAt(endAt) {}

    // Each call gives at most one due chunk, in order. The end is reported only in a call that
    // gives no bytes, after every chunk is out and endAt has passed; without endAt the output
    // never ends.
    platform::ConsoleRead ReadAvailable() override {
        platform::ConsoleRead read;
        const auto now = m_clock.Now() - m_start;
        if (m_next < m_chunks.size() && m_chunks[m_next].at <= now) {
            read.bytes = m_chunks[m_next++].bytes;
            return read;
        }
        read.ended = m_next == m_chunks.size() && m_endAt && *m_endAt <= now;
        return read;
    }

private:
    Clock& m_clock;
    Clock::TimePoint m_start;
    std::vector<Chunk> m_chunks;
    std::size_t m_next = 0;
    std::optional<milliseconds> m_endAt;
};

// Output ending in a prompt (">", "$" or "#", with trailing blanks ignored) ends the read 500 ms
// after the last output. In the third case, "a$" at 0, "b" at 400 and "c>" at 1000 give 1500.
// Without a prompt the read waits out about 30 s of silence (35500 when the last byte came at
// 5000). When the program ends, the read stops at once.
TEST(TCommandLine, ReadRules) {
    struct Case {
        const char* name;
        std::vector<ScriptedConsole::Chunk> chunks;
        std::optional<milliseconds> endAt;
        std::string text;
        milliseconds elapsed;  // on the manual clock, when the read returned
    };
    const Case cases[] = {
        {"drive prompt then silence",
         {{milliseconds(0), "adb devices\r\nC:\\Tessel>"}},
         std::nullopt,
         "adb devices\r\nC:\\Tessel>",
         milliseconds(500)},
        {"shell prompt with trailing blanks",
         {{milliseconds(1000), "root@phone:/ # \r\n"}},
         std::nullopt,
         "root@phone:/ # \r\n",
         milliseconds(1500)},
        {"prompt followed by more output",
         {{milliseconds(0), "a$"}, {milliseconds(400), "b"}, {milliseconds(1000), "c>"}},
         std::nullopt,
         "a$bc>",
         milliseconds(1500)},
        {"output without a prompt until 30 s of silence",
         {{milliseconds(0), "x"}, {milliseconds(5000), "y"}},
         std::nullopt,
         "xy",
         milliseconds(35500)},
        {"blank chunk is no prompt", {{milliseconds(0), "  \r\n"}}, std::nullopt, "  \r\n", milliseconds(30500)},
        {"the program ends its output",
         {{milliseconds(0), "List of devices attached\n"}},
         milliseconds(1000),
         "List of devices attached\n",
         milliseconds(1000)},
        {"nothing ever", {}, std::nullopt, "", milliseconds(30500)},
    };
    for (const Case& c : cases) {
        // elapsed is read off this clock, so the reader's waits must move it.
        ManualClock clock(true);
        TCommandLine console(clock, [&](const std::vector<std::string>&) {
            return platform::ConsoleStart{std::make_unique<ScriptedConsole>(clock, c.chunks, c.endAt), {}};
        });
        std::string seen;
        // onOutput sees each chunk as it arrives; together they must equal the returned text.
        console.onOutput = [&](std::string_view chunk) { seen += chunk; };
        const auto start = clock.Now();
        EXPECT_EQ(console.Run({"adb", "devices"}), c.text) << c.name;
        EXPECT_EQ(seen, c.text) << c.name;
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(clock.Now() - start), c.elapsed) << c.name;
    }
}

// When the start fails, its error text is kept, and a later read returns at once, empty and
// without waiting.
TEST(TCommandLine, FailedStartReadsNothing) {
    ManualClock clock(true);
    TCommandLine console(clock, [](const std::vector<std::string>&) {
        return platform::ConsoleStart{nullptr, "cannot start adb: No such file or directory"};
    });
    EXPECT_FALSE(console.Start({"adb", "devices"}));
    EXPECT_EQ(console.StartError(), "cannot start adb: No such file or directory");
    EXPECT_EQ(console.ReadUntilPrompt(), "");
    EXPECT_EQ(clock.TotalWaited(), milliseconds(0));
}

TEST(TCommandLine, RealProgramOutput) {
    // A real child writes in real time: the polls run on a fast real clock.
    ScaledClock clock(DefaultClock(), 100.0);
    TCommandLine console(clock);
    // A real child: the read ends with its output, and a missing program fails to start.
    EXPECT_EQ(console.Run({"printf", "one\\ntwo\\n"}), "one\ntwo\n");
    EXPECT_FALSE(console.Start({"/nonexistent/adb", "devices"}));
    EXPECT_NE(console.StartError().find("/nonexistent/adb"), std::string::npos);
}

// VERSION is sent to ports upward from 6666, and the first answer that parses as a positive
// version wins. 6667 answering 0 is passed over, and 6670 wins before 6672. With no answer the
// port falls back to 6666, no more than 11 ports are asked, and 6677 is never reached.
TEST(TPhoneClient, PortDiscovery) {
    struct Case {
        const char* name;
        std::map<std::uint16_t, std::string> servers;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"none answers", {}, 6666},
        {"a server on 6668", {{6668, "25\r\n"}}, 6668},
        {"the first positive answer wins", {{6667, "0\r\n"}, {6670, "26\r\n"}, {6672, "25\r\n"}}, 6670},
        {"beyond the range", {{6677, "25\r\n"}}, 6666},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> asked;
        TPhoneClient client([&](std::uint16_t port, std::string_view line) -> std::optional<std::string> {
            asked.push_back(port);
            EXPECT_EQ(line, "VERSION");
            const auto found = c.servers.find(port);
            if (found == c.servers.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(client.DiscoverPort(), c.port) << c.name;
        EXPECT_EQ(client.Port(), c.port) << c.name;
        EXPECT_LE(asked.size(), 11u) << c.name;
    }
}

TEST(TPhoneClient, ClosedClientAnswersNothing) {
    int calls = 0;
    TPhoneClient client([&](std::uint16_t, std::string_view) -> std::optional<std::string> {
        ++calls;
        return "IDLE\r\n";
    });
    // The answer comes back with its line ending trimmed.
    EXPECT_EQ(client.Request("BENCHING"), "IDLE");
    client.Close();
    EXPECT_EQ(client.Request("BENCHING"), "");
    // After Close a request returns empty without reaching the transport, so the count stays 1.
    EXPECT_EQ(calls, 1);
}

TEST(PKComparison, ProcessorSentences) {
    struct Case {
        std::int64_t phone, computer;
        const char* text;
        bool behind, ahead;
    };
    // 1200 of 4800 is 25.0% and behind, and 6000 of 4800 is 125.0% and ahead. Equal scores give
    // their own sentence with neither flag, and a zero or negative score on either side gives no
    // text.
    const Case cases[] = {
        {1200, 4800, "已达到电脑CPU性能的25.0%", true, false},
        {4800, 4800, "和电脑CPU性能一样", false, false},
        {6000, 4800, "是电脑CPU性能的125.0%", false, true},
        {0, 4800, "", false, false},
        {1200, 0, "", false, false},
        {1200, -1, "", false, false},
    };
    for (const Case& c : cases) {
        const ProcessorComparison comparison = CompareProcessors(c.phone, c.computer);
        EXPECT_EQ(comparison.text, c.text) << c.phone << " " << c.computer;
        EXPECT_EQ(comparison.behind, c.behind) << c.phone;
        EXPECT_EQ(comparison.ahead, c.ahead) << c.phone;
    }
}

TEST(PKComparison, AreaSentences) {
    struct Case {
        int w, h, W, H;
        const char* text;
    };
    // 480x800 is 384000 of 1310720 pixels, 29.3%, worded as "reached". 100% or more uses the other
    // wording: 2560x1600 over 1920x1080 is 197.5%.
    const Case cases[] = {
        {480, 800, 1280, 1024, "已达到显示器屏幕面积的29.3%"},
        {1280, 1024, 1280, 1024, "是显示器屏幕面积的100.0%"},
        {2560, 1600, 1920, 1080, "是显示器屏幕面积的197.5%"},
        {480, 800, 0, 0, ""},  // headless: no screen to compare with
        {0, 0, 1280, 1024, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareScreenAreas(c.w, c.h, c.W, c.H), c.text) << c.w << "x" << c.h;
}

// The result is due only when both sides are done and at least 12 s have passed. MinimumTimeLeft
// counts down to that point: 1 ms remains at 11999 ms.
TEST(PKComparison, ResultWaitsForBothSidesAndTwelveSeconds) {
    ManualClock clock;
    PKComparison comparison(clock);
    EXPECT_FALSE(comparison.ResultDue());
    comparison.PhoneReady(true, true);  // both scores known at once
    EXPECT_EQ(comparison.Step(), 3);
    EXPECT_FALSE(comparison.ResultDue());
    clock.Advance(milliseconds(11999));
    EXPECT_FALSE(comparison.ResultDue());
    EXPECT_EQ(comparison.MinimumTimeLeft(), milliseconds(1));
    clock.Advance(milliseconds(1));
    EXPECT_TRUE(comparison.ResultDue());

    // PhoneAbsent drops back to step 1 and clears the result.
    comparison.PhoneAbsent();
    EXPECT_EQ(comparison.Step(), 1);
    EXPECT_FALSE(comparison.ResultDue());
    comparison.PhoneReady(false, true);
    clock.Advance(milliseconds(20000));
    EXPECT_FALSE(comparison.ResultDue());  // the phone side is still measuring
    comparison.SetPhoneDone();
    // The 12 s had already passed during the 20 s wait, so finishing the phone side makes the
    // result due at once.
    EXPECT_TRUE(comparison.ResultDue());
}

// The tree mirrors sysfs under root/bus/usb/devices. Only an interface with class ff, subclass 42
// and protocol 01 counts. The files end in a newline, so the reader must tolerate it.
TEST(UsbPhonePresence, DebugInterface) {
    test::TempDir root;
    auto write = [&](const std::string& interface, const char* cls, const char* sub, const char* protocol) {
        const auto folder = root.Path() / "bus/usb/devices" / interface;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "bInterfaceClass") << cls << "\n";
        std::ofstream(folder / "bInterfaceSubClass") << sub << "\n";
        std::ofstream(folder / "bInterfaceProtocol") << protocol << "\n";
    };
    EXPECT_FALSE(UsbDebugInterfacePresent(root.Path()));
    write("1-1:1.0", "08", "06", "50");  // a memory stick
    write("1-2:1.0", "ff", "42", "03");  // fastboot, not debugging
    EXPECT_FALSE(UsbDebugInterfacePresent(root.Path()));
    write("1-2:1.1", "ff", "42", "01");
    EXPECT_TRUE(UsbDebugInterfacePresent(root.Path()));
}

}  // namespace
}  // namespace tessel
