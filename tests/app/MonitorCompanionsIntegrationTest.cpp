// The floating monitor and the band server against the program session, with the service playing
// the hot machine: they show what the program writes into the shared block, and their menu
// commands reach the main window through it.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <unistd.h>

#include "app/MainWindowCommands.h"
#include "app/ProgramSession.h"
#include "monitor/TGlobalData.h"
#include "platform/Process.h"
#include "settings/SettingsStore.h"
#include "support/ReplayService.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
namespace L = GlobalDataLayout;

// One bound for every wait here: pumping the loop, waiting for a child to exit and the band
// server's retries.
constexpr auto kPatience = 30s;

// Session windows that do nothing except record failure messages; the progress window never owns
// the records.
class QuietWindows final : public SessionWindows {
public:
    void ShowFailureAndClose(const std::string& message) override { failures.push_back(message); }
    void SetUiEnabled(bool) override {}
    bool ProgressWindowOwnsRecords() const override { return false; }
    void RunProgressWindow() override {}
    void ShowInformation(const std::string&) override {}
    void HideAfterSplash() override {}
    void ShowDetectionResults() override {}
    void OpenStartPage() override {}
    void RedrawCategory(Category) override {}
    void HandleProgressRecord(const THardwareEnvelope&) override {}
    void OnSensorReport(const SensorReport&) override {}
    std::vector<std::string> failures;
};

// The main window's actions, written down.
class RecordingActions final : public MainWindowActions {
public:
    // Each companion command lands here in arrival order, so the tests can compare whole
    // sequences.
    void RestoreWindow() override { done.emplace_back("restore"); }
    void RaiseWindow() override { done.emplace_back("raise"); }
    bool SelectPage(MainPage) override { return true; }
    void ExitProgram() override { done.emplace_back("exit"); }
    void RunMemoryOptimization() override { done.emplace_back("memory"); }
    bool RequestAwayMode() override { return false; }
    void PowerSavingStopped() override {}
    void OpenUrl(const std::string&) override {}
    void ToggleTaskbarDisplay() override { done.emplace_back("band"); }
    void ToggleMonitor() override { done.emplace_back("monitor"); }
    void ToggleMonitorTopmost() override { done.emplace_back("topmost"); }
    void OpenOptionsDialog() override { done.emplace_back("options"); }
    std::vector<std::string> done;
};

// Looks only in /usr/bin and requires the file to be executable.
bool Installed(const char* program) {
    return ::access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0;
}

class MonitorCompanionsIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty string means the replay service started with the hot.json data.
        ASSERT_EQ(m_service.Start("hot.json"), "");
        ProgramSession::Setup setup = test::SessionSetup(m_directory, m_dir.Path(), TESSEL_PROGRAM_BUILD_DIR, m_state);
        // Full screen is always reported off and trimming the working set does nothing, so the
        // session does not depend on the desktop.
        setup.fullScreenActive = [] { return false; };
        setup.trimWorkingSet = [] {};
        m_session = std::make_unique<ProgramSession>(std::move(setup));
        m_session->SetWindows(&m_windows);
        m_commands = std::make_unique<MainWindowCommands>(*m_session, m_actions, std::nullopt);
        // Window messages arriving through the session are handed to MainWindowCommands, which
        // turns them into calls on m_actions.
        m_session->SetCommandHandler([this](platform::WindowMessage& message) { return m_commands->Handle(message); });
        // The taskbar sensor type is written before ApplyTaskbarSensor reads it; that call must
        // then return 2.
        ASSERT_TRUE(SettingsStore(m_session->Settings()).WriteString(SettingId::SensorInTaskbarType, "CPU温度"));

        // The detection, then the first hot sample in the block, as the main window sees them.
        m_session->StartDetection();
        ASSERT_TRUE(PumpUntil([&] { return m_state->detectionComplete.load(); })) << "no detection";
        // The block is marked ready before the taskbar sensor is applied and the sample is polled
        // for.
        m_session->SharedBlock()->SetDataReady();
        ASSERT_EQ(m_session->ApplyTaskbarSensor(), 2);
        ASSERT_TRUE(PumpUntil([&] { return Block().Int(L::kCpuTemperature) > 80; })) << "no hot sample";
    }
    void TearDown() override {
        for (auto& child : m_children) {
            // Signal fails for a child that has already exited; only those still running are
            // killed and reaped.
            if (child->Signal(SIGKILL)) child->Wait(kPatience);
        }
        // The session is detached from the windows before the fixture's members are destroyed.
        if (m_session) m_session->SetWindows(nullptr);
    }

    const GlobalDataView& Block() { return m_session->SharedBlock()->View(); }

    // Runs the program's message loop in 20 ms slices, testing `done` after each, and gives up
    // with false after kPatience.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            m_loop.PumpFor(20ms);
            if (done()) return true;
        }
        return false;
    }

    // A companion of the program folder, started as the program starts it.
    platform::ChildProcess* Start(const char* name, const std::string& choices, const std::string& display = {}) {
        platform::SpawnOptions options;
        options.environment.push_back({"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"});
        options.environment.push_back({"TESSEL_COMPANION_CHOOSE", choices});
        if (!display.empty()) {
            options.environment.push_back({"DISPLAY", display});
            options.environment.push_back(
                {"LSAN_OPTIONS", "suppressions=" TESSEL_SOURCE_DIR "/tests/companions/band/system-leaks.supp"});
        }
        auto started = platform::Spawn({std::string(TESSEL_PROGRAM_BUILD_DIR) + "/" + name}, options);
        if (!started) {
            ADD_FAILURE() << started.message;
            return nullptr;
        }
        // The fixture owns every started child, so TearDown kills any still running.
        m_children.push_back(std::move(started.child));
        return m_children.back().get();
    }

    // The caption of the companion window published at `offset` of the block, once it matches.
    std::string CaptionOnceItMatches(std::size_t offset, const std::regex& pattern) {
        std::string caption;
        PumpUntil([&] {
            // A zero handle in the block gives an empty caption; otherwise the caption comes from
            // the window directory.
            const auto window = static_cast<platform::WindowHandle>(Block().Int(offset));
            const auto entry = window ? m_directory.Window(window) : std::nullopt;
            caption = entry ? entry->caption : std::string();
            return std::regex_search(caption, pattern);
        });
        // When nothing matched before the deadline this returns the last caption seen, so the
        // caller's failure shows it.
        return caption;
    }

    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    // Null here; SetUp reads detectionComplete through it after test::SessionSetup has run.
    GlobalState* m_state = nullptr;
    test::ReplayService m_service;
    platform::MessageLoop m_loop;
    // Built on m_loop, which is why the loop is declared before it.
    platform::WindowDirectory m_directory{m_loop};
    QuietWindows m_windows;
    RecordingActions m_actions;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindowCommands> m_commands;
    std::vector<std::unique_ptr<platform::ChildProcess>> m_children;
};

TEST_F(MonitorCompanionsIntegration, TheFloatingMonitorShowsTheProgramsValuesAndCommandsIt) {
    // Two choices separated by |, which are expected to arrive in this order as "memory" then
    // "restore".
    platform::ChildProcess* monitor = Start("KestrixMon.exe", "一键优化内存|显示 Tessel");
    ASSERT_TRUE(monitor);

    // Its commands reach the main window's actions through the block.
    ASSERT_TRUE(PumpUntil([&] { return m_actions.done.size() >= 2; })) << "no command arrived";
    EXPECT_EQ(m_actions.done, (std::vector<std::string>{"memory", "restore"}));

    // It shows the loads and the three hot parts the program wrote, each marked hot.
    const std::regex hot(
        "CPU \\d+% \\| 内存 \\d+% \\| CPU温度 \\d+ ℃ \\(过热\\) \\| 显卡温度 \\d+ ℃ \\(过热\\)"
        " \\| 主硬盘温度 \\d+ ℃ \\(过热\\)");
    const std::string caption = CaptionOnceItMatches(L::kMonitorWindow, hot);
    EXPECT_TRUE(std::regex_search(caption, hot)) << caption;
    // The monitor marks itself shown in the block.
    EXPECT_EQ(Block().Byte(L::kMonitorShown), 1);

    // The program's command 29 closes it.
    const auto window = static_cast<platform::WindowHandle>(Block().Int(L::kMonitorWindow));
    // The monitor must exit successfully and clear its window slot in the block.
    ASSERT_TRUE(m_directory.PostMessage(window, kBlockCommandMessage, kMonitorCloseCommand, 0));
    const auto status = monitor->Wait(kPatience);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->Succeeded());
    EXPECT_EQ(Block().Int(L::kMonitorWindow), 0);
}

TEST_F(MonitorCompanionsIntegration, TheBandIconShowsTheHotProcessorInRed) {
    // Skips unless both tools are executable in /usr/bin.
    if (!Installed("Xvfb") || !Installed("trayer")) GTEST_SKIP() << "needs Xvfb and the trayer tray host";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.Started() && !display.Name().empty()) << "Xvfb did not start";
    auto tray = test::StartTrayHost(display.Name());
    ASSERT_TRUE(tray) << tray.message;
    m_children.push_back(std::move(tray.child));

    // A server that found no tray yet (the host is still starting) ends with 3 and is started again.
    platform::ChildProcess* band = nullptr;
    // Each attempt pumps until the icon is shown or the server has exited; after an exit it sleeps
    // 200 ms and starts a new server, while the exited one stays in m_children.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        band = Start("Kestrix7", "显示 Tessel", display.Name());
        ASSERT_TRUE(band);
        // Wait(0ms) only checks whether the server has exited, without blocking.
        PumpUntil([&] { return Block().Byte(L::kBandShown) == 1 || band->Wait(0ms).has_value(); });
        if (Block().Byte(L::kBandShown) == 1) break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(Block().Byte(L::kBandShown), 1) << "the band server never showed its icon";

    // The whole caption must be the server name, a temperature and the red marker.
    const std::regex red("^Kestrix7: \\d+℃ 红$");
    const std::string caption = CaptionOnceItMatches(L::kBandWindow, red);
    EXPECT_TRUE(std::regex_search(caption, red)) << caption;
    ASSERT_TRUE(PumpUntil([&] { return !m_actions.done.empty(); }));
    // The single choice arrives as the one "restore" action.
    EXPECT_EQ(m_actions.done, std::vector<std::string>{"restore"});

    // On SIGTERM the server must exit successfully and clear its shown byte.
    ASSERT_TRUE(band->Signal(SIGTERM));
    const auto status = band->Wait(kPatience);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->Succeeded());
    EXPECT_EQ(Block().Byte(L::kBandShown), 0);
}

}  // namespace
}  // namespace tessel
