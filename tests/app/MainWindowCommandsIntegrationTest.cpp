// The main window's cross-process commands, posted through the window directory to the session's
// main window and carried out through the window's actions.
#include "app/MainWindowCommands.h"

#include <gtest/gtest.h>

#include "app/InstanceHandOver.h"
#include "app/ProductInfo.h"
#include "app/ProgramSession.h"
#include "monitor/TGlobalData.h"
#include "settings/SettingsStore.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// A window that writes down what it was asked to do.
class RecordingActions final : public MainWindowActions {
public:
    void RestoreWindow() override { done.emplace_back("restore"); }
    void RaiseWindow() override { done.emplace_back("raise"); }
    bool SelectPage(MainPage page) override {
        done.push_back("select " + std::to_string(static_cast<int>(page)));
        return true;
    }
    void ExitProgram() override { done.emplace_back("exit"); }
    void RunMemoryOptimization() override { done.emplace_back("memory"); }
    bool RequestAwayMode() override {
        done.emplace_back("away");
        return true;
    }
    void PowerSavingStopped() override { done.emplace_back("stopped"); }
    void OpenUrl(const std::string& address) override { done.push_back("open " + address); }
    void ToggleTaskbarDisplay() override { done.emplace_back("band"); }
    void ToggleMonitor() override { done.emplace_back("monitor"); }
    void ToggleMonitorTopmost() override { done.emplace_back("topmost"); }
    void OpenOptionsDialog() override { done.emplace_back("options"); }
    std::vector<std::string> done;
};

class MainWindowCommandsIntegration : public ::testing::Test {
protected:
    MainWindowCommandsIntegration() {
        ProgramSession::Setup setup = test::SessionSetup(m_directory, m_dir.Path(), m_dir.Path(), m_state);
        setup.trimWorkingSet = [] {};
        m_session = std::make_unique<ProgramSession>(std::move(setup));
        m_commands = std::make_unique<MainWindowCommands>(*m_session, m_actions, std::nullopt);
        m_session->SetCommandHandler([this](platform::WindowMessage& message) {
            if (message.message == kSentinel) {
                m_sentinelSeen = true;
                return std::int64_t{0};
            }
            return m_commands->Handle(message);
        });
    }
    // Posts as another process would and returns what the window was asked to do: messages reach
    // the window in posting order, so once a sentinel posted after it arrived, the command is done.
    std::vector<std::string> Post(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam = 0) {
        m_actions.done.clear();
        m_sentinelSeen = false;
        EXPECT_TRUE(m_directory.PostMessage(m_session->MainWindow(), message, wParam, lParam));
        EXPECT_TRUE(m_directory.PostMessage(m_session->MainWindow(), kSentinel, 0, 0));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_sentinelSeen && std::chrono::steady_clock::now() < limit) {
            m_loop.PumpFor(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(m_sentinelSeen);
        return m_actions.done;
    }

    static constexpr std::uint32_t kSentinel = platform::WM_USER + 0x3FF;
    bool m_sentinelSeen = false;

    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    // The session's state (the session owns it).
    GlobalState* m_state = nullptr;
    platform::MessageLoop m_loop;
    platform::WindowDirectory m_directory{m_loop};
    RecordingActions m_actions;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindowCommands> m_commands;
};

TEST_F(MainWindowCommandsIntegration, BlockCommandsAreCarriedOutAndUnknownOnesIgnored) {
    ASSERT_NE(m_session->SharedBlock(), nullptr);
    using Done = std::vector<std::string>;
    struct Case {
        std::uint64_t command;
        std::int64_t lParam;
        Done done;
    };
    const std::string power = "select " + std::to_string(static_cast<int>(MainPage::PowerSave));
    const Case cases[] = {
        {0, 0, {}},
        {2, 0, {}},
        {8, 0, {"band"}},
        {16, 0, {"monitor"}},
        {17, 0, {"topmost"}},
        {19, 0, {}},  // not before the first detection
        {99, 0, {}},
        {1, 0, {"restore"}},
        {1, 1, {"raise"}},
        {4, 0, {"open " + std::string(kProductSiteUrl)}},
        {5, 0, {"open " + std::string(kForumUrl)}},
        {10, 0, {"exit"}},
        {13, 0, {"memory"}},
        {14, 0, {"restore", power, "away"}},
        {15, 0, {"restore", power}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post(kBlockCommandMessage, c.command, c.lParam), c.done) << "command " << c.command;
    }
    m_state->detectionComplete = true;
    EXPECT_EQ(Post(kBlockCommandMessage, 19), (Done{"restore", "options"}));
    // Away mode and the options are refused while a benchmark or a disk check runs.
    m_state->busy = true;
    EXPECT_EQ(Post(kBlockCommandMessage, 14), Done{});
    EXPECT_EQ(Post(kBlockCommandMessage, 19), Done{});
}

TEST_F(MainWindowCommandsIntegration, TheSensorChosenInTheBlockBecomesTheTaskbarSensor) {
    TGlobalData& block = *m_session->SharedBlock();
    SettingsStore settings(m_session->Settings());
    block.SetTaskbarSensorKind(8);
    EXPECT_TRUE(Post(kBlockCommandMessage, 3).empty());
    EXPECT_EQ(settings.ReadString(SettingId::SensorInTaskbarType), "电池温度");

    // Quietly with no sensor chosen: nothing is written.
    block.SetTaskbarSensorKind(0);
    EXPECT_TRUE(Post(kBlockCommandMessage, 18).empty());
    EXPECT_EQ(settings.ReadString(SettingId::SensorInTaskbarType), "电池温度");
    block.SetTaskbarSensorKind(2);
    Post(kBlockCommandMessage, 18);
    EXPECT_EQ(settings.ReadString(SettingId::SensorInTaskbarType), "CPU温度");
}

TEST_F(MainWindowCommandsIntegration, ADetectionSetsTheConfiguredTaskbarSensorOrChoosesOne) {
    SettingsStore settings(m_session->Settings());
    ASSERT_TRUE(settings.WriteString(SettingId::SensorInTaskbarType, "显卡温度"));
    EXPECT_EQ(m_session->ApplyTaskbarSensor(), 3);
    EXPECT_EQ(m_session->SharedBlock()->TaskbarSensorKind(), 3);
    // A name that is none of the eight: the machine's default (no battery, no temperatures yet).
    ASSERT_TRUE(settings.WriteString(SettingId::SensorInTaskbarType, "风扇转速"));
    EXPECT_EQ(m_session->ApplyTaskbarSensor(), 6);
    EXPECT_EQ(settings.ReadString(SettingId::SensorInTaskbarType), "物理内存使用率");
}

TEST_F(MainWindowCommandsIntegration, ASecondInstancesPageWaitsForTheFirstDetection) {
    const std::string power = "select " + std::to_string(static_cast<int>(MainPage::PowerSave));
    EXPECT_EQ(Post(kRestoreMainWindowMessage, 0), std::vector<std::string>{"restore"});
    // Before the detection: remembered, not opened.
    EXPECT_TRUE(Post(kOpenPageMessage, static_cast<std::uint64_t>(StartPage::PowerSave)).empty());
    EXPECT_EQ(m_commands->StartPageRequest(), StartPage::PowerSave);
    m_actions.done.clear();
    m_commands->OpenStartPage();
    EXPECT_EQ(m_actions.done, std::vector<std::string>{power});
    // Afterwards at once; a page number out of range changes nothing.
    m_state->detectionComplete = true;
    EXPECT_EQ(Post(kOpenPageMessage, static_cast<std::uint64_t>(StartPage::Benchmark)),
              std::vector<std::string>{"select " + std::to_string(static_cast<int>(MainPage::Performance))});
    EXPECT_TRUE(Post(kOpenPageMessage, 99).empty());
    EXPECT_EQ(m_commands->StartPageRequest(), StartPage::Benchmark);
    // "/page=p_gjgj" asks for the new-computer tab.
    EXPECT_EQ(Post(kOpenPageMessage, static_cast<std::uint64_t>(StartPage::ComputerBuy)),
              std::vector<std::string>{"select " + std::to_string(static_cast<int>(MainPage::ComputerBuy))});
}

}  // namespace
}  // namespace tessel
