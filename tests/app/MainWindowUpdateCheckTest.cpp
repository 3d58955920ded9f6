// The main window's reaction to each update status, the automatic check's once-per-run rule and
// the restart message.
#include <gtest/gtest.h>

#include <fstream>

#include "app/MainWindowUpdateCheck.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

class MainWindowUpdateCheckTest : public ::testing::Test {
protected:
    UpdateCheckContext Context() {
        UpdateCheckContext context;
        // Because no update library sits in the empty temporary folder, any check started from
        // this context cannot run, which is why the automatic-check test sees the label enabled
        // again at once.
        context.programFolder = m_folder.Path();  // no update library: checks report nothing
        context.programVersion = "2.0.0.0";
        // Work meant for the GUI thread is only queued in m_posted and never run by these tests,
        // so everything they check must happen synchronously inside the call.
        context.postToGui = [this](std::function<void()> call) { m_posted.push_back(std::move(call)); };
        context.postToWindow = [this](std::uint32_t message) { m_messages.push_back(message); };
        context.showStatus = [this](const std::string& text) { m_statuses.push_back(text); };
        context.enableCheckLabel = [this](bool enabled) { m_labelEnabled = enabled; };
        context.usagePing = [this](const std::string& kind, const std::string& action) {
            m_pings.push_back(kind + "/" + action);
        };
        context.clock = &m_clock;
        return context;
    }

    test::TempDir m_folder;
    ManualClock m_clock;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::uint32_t> m_messages;
    std::vector<std::string> m_statuses;
    std::vector<std::string> m_pings;
    // Optional, so a test can tell "enableCheckLabel was never called" (nullopt) from "called with
    // false".
    std::optional<bool> m_labelEnabled;
};

TEST_F(MainWindowUpdateCheckTest, EachStatusTypeHasItsReaction) {
    struct Case {
        std::vector<std::string> statuses;
        std::vector<std::uint32_t> messages;
        int type;
        bool labelEnabled;
    };
    // Each row gives the expected status lines, the window messages posted, the status type passed
    // to OnResult and the label state afterwards; type 8 is the only row that leaves the label
    // disabled, and types 2, 5, 6 and 7 each post one message.
    const Case cases[] = {
        {{"t", "已经是最新版本"}, {}, 1, true},
        {{"t"}, {0x467}, 2, true},
        {{"t"}, {0x468}, 5, true},
        {{"t"}, {0x469}, 6, true},
        {{"t"}, {0x46F}, 7, true},
        {{"t"}, {}, 8, false},
        {{"t"}, {}, 3, true},
        {{"t"}, {}, -1, true},
    };
    for (const auto& c : cases) {
        MainWindowUpdateCheck check(Context());
        // The fixture's recorders are shared by all rows, so they are emptied before each row's
        // call.
        m_statuses.clear();
        m_messages.clear();
        m_labelEnabled.reset();
        // Moving the clock 5 s per row gives each row a distinct Now(), so the LastResultTime
        // check proves this OnResult stamped it.
        m_clock.Advance(std::chrono::seconds(5));
        check.OnResult("t", c.type);
        EXPECT_EQ(m_statuses, c.statuses) << c.type;
        EXPECT_EQ(m_messages, c.messages) << c.type;
        EXPECT_EQ(m_labelEnabled, c.labelEnabled) << c.type;
        EXPECT_EQ(check.LastResultTime(), m_clock.Now()) << c.type;
    }
}

TEST_F(MainWindowUpdateCheckTest, TheAutomaticCheckRunsOncePerRunWhenSwitchedOn) {
    MainWindowUpdateCheck check(Context());
    // With the switch off, nothing is marked done and the label is never touched.
    check.OnDetectionComplete(false);
    EXPECT_FALSE(check.AutomaticCheckDone());
    EXPECT_FALSE(m_labelEnabled.has_value());
    check.OnDetectionComplete(true);
    EXPECT_TRUE(check.AutomaticCheckDone());
    // Without the update library the check cannot run, so the label is enabled again at once.
    EXPECT_EQ(m_labelEnabled, true);
    m_labelEnabled.reset();
    // A second switched-on completion finds the check already done and leaves the label alone.
    check.OnDetectionComplete(true);
    EXPECT_FALSE(m_labelEnabled.has_value());
}

TEST_F(MainWindowUpdateCheckTest, TheRestartMessagePingsAndAsksOnlyWithAStagedUpdate) {
    MainWindowUpdateCheck check(Context());
    EXPECT_EQ(check.OnRestartMessage(), RestartDecision::NothingStaged);
    std::filesystem::create_directories(m_folder / "Update");
    std::ofstream(m_folder / "Update" / "update.dat") << "staged";
    EXPECT_EQ(check.OnRestartMessage(), RestartDecision::Ask);
    // Both calls pinged, including the one with nothing staged.
    EXPECT_EQ(m_pings, (std::vector<std::string>{"update/main", "update/main"}));
}

TEST_F(MainWindowUpdateCheckTest, WithoutAPingHookTheRestartMessageStillWorks) {
    auto context = Context();
    context.usagePing = nullptr;
    MainWindowUpdateCheck check(std::move(context));
    EXPECT_EQ(check.OnRestartMessage(), RestartDecision::NothingStaged);
}

}  // namespace
}  // namespace tessel
