// The main window's own duties: the shared block it publishes, the commands that arrive through
// it, the settings it writes at exit or at the session end, and the order it shuts down in.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include "app/InstanceHandOver.h"
#include "app/gui/PageHost.h"
#include "app/gui/TFormMain.h"
#include "app/gui/TMessageForm.h"
#include "base/Log.h"
#include "benchmark/StressTestProcesses.h"
#include "core/GlobalState.h"
#include "monitor/gui/TFrameTemperature.h"
#include "monitor/gui/TPopupNotifier.h"
#include "optimizer/gui/TFrame_Opti.h"
#include "platform/FileMapping.h"
#include "platform/Pipe.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "powersave/PowerSaveLink.h"
#include "settings/SettingsStore.h"
#include "support/QtTestApplication.h"
#include "support/ReplayService.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"
#include "ui/QtMessagePump.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
namespace L = GlobalDataLayout;

class TFormMainGui : public test::QtApplicationSuite {
protected:
    SettingsContext SettingsFile() {
        SettingsContext context;
        context.settingsFile = m_dir / "Kestrix.set";
        context.defaultDataFolder = m_dir.Path();
        return context;
    }
    std::unique_ptr<ProgramSession> Session(platform::WindowDirectory& directory) {
        return std::make_unique<ProgramSession>(
            test::SessionSetup(directory, m_dir.Path(), TESSEL_PROGRAM_BUILD_DIR, m_state));
    }
    SettingsStore Settings() { return SettingsStore(SettingsFile()); }
    void StartService(const std::string& script) { ASSERT_EQ(m_service.Start(script), ""); }
    static std::int32_t Int(const platform::FileMapping& block, std::size_t offset) {
        std::int32_t value;
        std::memcpy(&value, block.View().data() + offset, 4);
        return value;
    }
    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    // The session's state (the session owns it).
    GlobalState* m_state = nullptr;
    test::ReplayService m_service;
};

TEST_F(TFormMainGui, PublishesItselfInTheSharedBlockAndWithdrawsLast) {
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    std::unique_ptr<platform::FileMapping> block;
    {
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        ASSERT_NE(form.SharedBlock(), nullptr);
        block = platform::FileMapping::Open(L::kName, L::kSize);
        ASSERT_TRUE(block);
        EXPECT_EQ(Int(*block, L::kMainWindow), static_cast<std::int32_t>(form.Handle()));
        EXPECT_EQ(Int(*block, L::kThresholds), 80);  // the CPU warning threshold's default
        EXPECT_EQ(Int(*block, L::kCpuTemperature), -1);
        m_state->SetMinimizedToTray(true);
        EXPECT_EQ(block->View()[L::kMinimizedToTray], 1);
        form.close();
        EXPECT_EQ(form.ShutdownSteps(),
                  (std::vector<std::string>{"drivers", "wifi hotspot", "disk health", "service link", "benchmark",
                                            "power saving", "sensor thread", "pop-ups", "shared block"}));
    }
    EXPECT_EQ(Int(*block, L::kMainWindow), 0);
    EXPECT_EQ(Int(*block, L::kCpuTemperature), -1);
}

TEST_F(TFormMainGui, CommandsThroughTheBlockAreCarriedOutAndUnknownOnesIgnored) {
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = Session(directory);
    TFormMain form(*session, std::nullopt);
    form.show();

    // An unknown command and the taskbar commands of displays this program does not have: nothing.
    for (const std::uint64_t command : {0u, 2u, 3u, 99u})
        directory.PostMessage(form.Handle(), kBlockCommandMessage, command);
    // One-click memory optimisation: on this machine it says what it could or could not do.
    directory.PostMessage(form.Handle(), kBlockCommandMessage, 13);
    ASSERT_TRUE(PumpUntil([&] { return !form.LastMemoryOptimization().empty(); }));
    EXPECT_NE(form.LastMemoryOptimization().find("物理内存"), std::string::npos);
    EXPECT_TRUE(form.isVisible());

    // The power page, from the tray menu.
    directory.PostMessage(form.Handle(), kBlockCommandMessage, 15);
    ASSERT_TRUE(PumpUntil([&] { return form.Pages().Current() == static_cast<int>(MainPage::PowerSave); }));

    // Exit: even with close-to-tray on, the window closes and shuts down.
    m_state->closeToTray = true;
    directory.PostMessage(form.Handle(), kBlockCommandMessage, 10);
    ASSERT_TRUE(PumpUntil([&] { return !form.ShutdownSteps().empty(); }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(m_state->closeToTray);
}

TEST_F(TFormMainGui, ExitFromTheNotificationAreaEndsTheApplication) {
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = Session(directory);
    TFormMain form(*session, std::nullopt);
    form.show();
    // Hidden as close-to-tray hides it: no window of the program is visible any more.
    m_state->closeToTray = true;
    form.hide();
    ASSERT_FALSE(form.isVisible());

    // The exit command arrives while the application runs its loop; the loop must end with the
    // shutdown. A loop still running after 20 s ends with another code, and the test fails.
    QTimer::singleShot(0, [&] { directory.PostMessage(form.Handle(), kBlockCommandMessage, 10); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(form.ShutdownSteps().back(), "shared block");
    EXPECT_FALSE(m_state->closeToTray);
}

TEST_F(TFormMainGui, SettingsAreWrittenAtExitButNotAgainAfterTheSessionEnded) {
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    {
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        form.Settings().showBand = true;
        form.PowerSaving().Status().Update([](PowerSaveValues& values) { values.totalSaved = 1.5; });
        form.close();
    }
    EXPECT_TRUE(Settings().ReadBool(SettingId::ShowBand));
    EXPECT_DOUBLE_EQ(Settings().ReadFloat(SettingId::TotalSavePower), 1.5);

    {
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        EXPECT_TRUE(form.Settings().showBand);  // read back at creation
        form.Settings().showBand = false;
        form.EndSession();
        EXPECT_FALSE(Settings().ReadBool(SettingId::ShowBand));
        EXPECT_FALSE(m_state->closeToTray);
        // Whatever changes afterwards (another program, the user) is not overwritten at exit.
        ASSERT_TRUE(Settings().WriteBool(SettingId::ShowBand, true));
        form.Settings().showBand = false;
        form.close();
    }
    EXPECT_TRUE(Settings().ReadBool(SettingId::ShowBand));
}

// A folder whose stored bytes are not valid text cannot be written back at exit: it alone is left
// as it is, and every other value, the power-save group after it included, is still saved.
TEST_F(TFormMainGui, AValueThatCannotBeWrittenBackDoesNotStopTheOthers) {
    const std::string badFolder = "SavePath=/data/\x81\x30\x81";
    test::WriteFile(m_dir / "Kestrix.set", "[Driver]\r\n" + badFolder + "\r\n");
    std::vector<std::string> warnings;
    log::SetSink([&](std::string_view line) { warnings.emplace_back(line); });
    {
        QtMessagePump pump;
        platform::WindowDirectory directory(pump.Loop());
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        form.Settings().showBand = true;
        form.PowerSaving().Status().Update([](PowerSaveValues& values) { values.totalSaved = 2.5; });
        form.close();
    }
    log::SetSink({});
    EXPECT_TRUE(Settings().ReadBool(SettingId::ShowBand));
    EXPECT_DOUBLE_EQ(Settings().ReadFloat(SettingId::TotalSavePower), 2.5);
    EXPECT_NE(test::ReadFile(m_dir / "Kestrix.set").find(badFolder), std::string::npos);
    const auto logged = std::count_if(warnings.begin(), warnings.end(), [](const std::string& line) {
        return line.find("[Driver] SavePath cannot be written back") != std::string::npos;
    });
    EXPECT_EQ(logged, 1);
}

TEST_F(TFormMainGui, SensorSamplesReachTheBlockAtTheirOffsets) {
    // The service plays the "hot" machine: every part runs above its threshold.
    ASSERT_NO_FATAL_FAILURE(StartService("hot.json"));
    {
        QtMessagePump pump;
        platform::WindowDirectory directory(pump.Loop());
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        form.StartDetection();
        auto block = platform::FileMapping::Open(L::kName, L::kSize);
        ASSERT_TRUE(block);
        ASSERT_TRUE(PumpUntil([&] { return m_state->detectionComplete && Int(*block, L::kCpuTemperature) > 0; }));
        EXPECT_EQ(block->View()[L::kDataReady], 1);
        // The block holds the same sample the stores hold (it may have moved on by one sample since).
        ASSERT_TRUE(PumpUntil([&] {
            const auto snapshot = form.Stores().Snapshot();
            return Int(*block, L::kCpuTemperature) == snapshot->values[0] &&
                   Int(*block, L::kCpuUsage) == snapshot->cpuUsage;
        }));
        EXPECT_GE(Int(*block, L::kCpuTemperature), 96);
        EXPECT_GE(Int(*block, L::kGraphicsTemperature), 88);
        EXPECT_GE(Int(*block, L::kDiskTemperature), 62);
        EXPECT_GE(Int(*block, L::kBoardTemperature), 55);
        EXPECT_GE(Int(*block, L::kMemoryLoad), 85);
        EXPECT_EQ(Int(*block, L::kCpuUsage), 100);
        // The tray text: the tip without its first character, the status lines after it.
        const std::string trayText(reinterpret_cast<const char*>(block->View().data() + L::kTrayText));
        EXPECT_EQ(trayText.rfind("essel\r", 0), 0u) << trayText;
        EXPECT_NE(trayText.find("CPU"), std::string::npos) << trayText;
        // The parts above their thresholds raised their pop-ups (CPU, graphics, disk; the board
        // stays below 75).
        EXPECT_TRUE(PumpUntil([&] { return form.Popups().Popup(0).isVisible(); }));
        EXPECT_TRUE(form.Popups().Popup(1).isVisible());
        EXPECT_TRUE(form.Popups().Popup(2).isVisible());
        EXPECT_FALSE(form.Popups().Popup(3).isVisible());
        // The temperature page charts the history the stores keep.
        ASSERT_TRUE(form.Pages().Select(static_cast<int>(MainPage::Temperature)));
        auto* page = dynamic_cast<TFrameTemperature*>(form.Pages().Page(static_cast<int>(MainPage::Temperature)));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return !page->ChartLines().empty(); }));
        // Its status names the hot parts: the thresholds came from the settings.
        auto* sentence = page->findChild<QLabel*>("lblStatus");
        ASSERT_NE(sentence, nullptr);
        EXPECT_EQ(sentence->text().toStdString(), "发现多个硬件温度过高，请检查散热器或风扇是否正常！");
        Settings().WriteBool(SettingId::AutoExitService, true);
        form.close();
    }
    EXPECT_TRUE(m_service.Process()->Wait(10s));
}

TEST_F(TFormMainGui, ASecondInstancesPageOpensWhenTheFirstDetectionIsDone) {
    ASSERT_NO_FATAL_FAILURE(StartService("desktop.json"));
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = Session(directory);
    TFormMain form(*session, std::nullopt);
    const int power = static_cast<int>(MainPage::PowerSave);
    const int hardware = static_cast<int>(MainPage::Hardware);

    // Before the detection: remembered, not opened.
    directory.PostMessage(form.Handle(), kOpenPageMessage, static_cast<std::uint64_t>(StartPage::PowerSave));
    ASSERT_TRUE(PumpUntil([&] { return form.StartPageRequest() == StartPage::PowerSave; }));
    EXPECT_EQ(form.Pages().Current(), hardware);
    form.StartDetection();
    ASSERT_TRUE(PumpUntil([&] { return form.Pages().Current() == power; }));
    EXPECT_TRUE(m_state->detectionComplete);

    // Afterwards: at once.
    ASSERT_TRUE(form.Pages().Select(hardware));
    directory.PostMessage(form.Handle(), kOpenPageMessage, static_cast<std::uint64_t>(StartPage::PowerSave));
    ASSERT_TRUE(PumpUntil([&] { return form.Pages().Current() == power; }));
    form.close();
}

TEST_F(TFormMainGui, TheProgramsOwnStressTestEndsWithIt) {
    // The stress program of the program folder, loading the processors until it is told to end.
    auto stress = platform::Spawn(
        {(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Display3D.exe").string(), "2", "--seconds", "120"});
    ASSERT_TRUE(stress) << stress.message;
    ASSERT_TRUE(
        PumpUntil([&] { return !FindOwnStressTests(TESSEL_PROGRAM_BUILD_DIR, platform::CurrentUserId()).empty(); }));
    {
        QtMessagePump pump;
        platform::WindowDirectory directory(pump.Loop());
        auto session = Session(directory);
        TFormMain form(*session, std::nullopt);
        form.show();
        form.close();
    }
    const auto ended = stress.child->Wait(30s);
    ASSERT_TRUE(ended) << "Display3D.exe was left running";
    EXPECT_EQ(ended->kind, platform::ExitStatus::Kind::Exited);
}

// The optimizer works on copies: the registry, the sysctls and the user's configuration; GIO
// keeps the desktop's settings in a file under the temp config, never in the user's dconf.
struct OptimizerSandbox {
    explicit OptimizerSandbox(const std::filesystem::path& folder)
        : registry("TESSEL_REGISTRY_DIR", (folder / "registry").string()),
          sysctls("TESSEL_SYSCTL_ROOT", (folder / "sys").string()),
          config("XDG_CONFIG_HOME", (folder / "config").string()),
          settings("GSETTINGS_BACKEND", "keyfile") {}
    test::ScopedEnv registry;
    test::ScopedEnv sysctls;
    test::ScopedEnv config;
    test::ScopedEnv settings;
};

TEST_F(TFormMainGui, TheOptimizerTabDetectsWhenItIsActivated) {
    const OptimizerSandbox sandbox(m_dir.Path());
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = Session(directory);
    TFormMain form(*session, std::nullopt);
    const int optimizer = static_cast<int>(MainPage::Optimizer);
    ASSERT_TRUE(form.Pages().Select(optimizer));
    auto* page = dynamic_cast<TFrame_Opti*>(form.Pages().Page(optimizer));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->Tree()->topLevelItemCount() > 0 && !page->Running(); }));
    EXPECT_EQ(page->Tree()->topLevelItem(0)->text(0).toStdString(), "系统稳定与速度优化");
    EXPECT_NE(page->StatusText().toStdString().find("个可优化项"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "config" / "systemd"));  // detection wrote nothing
    form.close();
}

// The pass is asked for and the restart question comes at close, both without blocking the loop.
TEST_F(TFormMainGui, AfterAPassThatNeedsARestartTheCloseAsksFirst) {
    const OptimizerSandbox sandbox(m_dir.Path());
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = Session(directory);
    auto form = std::make_unique<TFormMain>(*session, std::nullopt);
    form->show();
    const int optimizer = static_cast<int>(MainPage::Optimizer);
    ASSERT_TRUE(form->Pages().Select(optimizer));
    auto* page = dynamic_cast<TFrame_Opti*>(form->Pages().Page(optimizer));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->Tree()->topLevelItemCount() > 0 && !page->Running(); }));
    auto openQuestion = [&]() -> TMessageForm* {
        for (auto* box : form->findChildren<TMessageForm*>()) {
            if (box->isVisible()) return box;
        }
        return nullptr;
    };
    auto questionText = [](TMessageForm* box) { return box->findChild<QLabel*>("lblText")->text().toStdString(); };

    page->lblSelectAllClick();
    page->btnOneClickOptiClick();  // returns at once: the question is open, the loop runs on
    TMessageForm* question = openQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(questionText(question), "即将优化您选择的项目，未选择的项目将还原到系统默认值。确定吗？");
    EXPECT_TRUE(m_state->modalDialog);
    question->accept();
    ASSERT_TRUE(PumpUntil([&] { return !page->Running() && page->Tree()->topLevelItemCount() > 0; }));
    EXPECT_FALSE(m_state->modalDialog);
    EXPECT_EQ(page->Tree()->topLevelItem(2)->text(1).toStdString(), "已优化");

    // The close waits for the answer; "取消" closes without a restart.
    form->close();
    ASSERT_TRUE(PumpUntil([&] { return openQuestion() != nullptr; }));
    EXPECT_EQ(questionText(openQuestion()), "使用优化系统后需要重新启动电脑以使其生效，现在就重启吗？");
    EXPECT_TRUE(form->isVisible());
    openQuestion()->reject();
    ASSERT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
    form.reset();
}

}  // namespace
}  // namespace tessel
