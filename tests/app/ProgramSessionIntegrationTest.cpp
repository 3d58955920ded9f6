// The program session without a single widget, against the hardware service playing a script: the
// detection completes, a hot sample becomes a snapshot, warning requests and the shared block's
// values, and the session's end runs the shutdown in its order.
#include <gtest/gtest.h>

#include <cstring>

#include "app/ProgramSession.h"
#include "app/StartupArguments.h"
#include "drivers/DriverHelperProtocol.h"
#include "platform/AdminRights.h"
#include "platform/FileMapping.h"
#include "platform/LogonStart.h"
#include "platform/Pipe.h"
#include "platform/Process.h"
#include "support/ReplayService.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
namespace L = GlobalDataLayout;

// Windows that remember what the session asked of them.
class RecordingWindows final : public SessionWindows {
public:
    void ShowFailureAndClose(const std::string& message) override { failures.push_back(message); }
    void SetUiEnabled(bool enabled) override { uiEnabled = enabled; }
    bool ProgressWindowOwnsRecords() const override { return false; }
    void RunProgressWindow() override { ++progressRuns; }
    void ShowInformation(const std::string& text) override { information.push_back(text); }
    void HideAfterSplash() override {}
    void ShowDetectionResults() override { ++detectionResults; }
    void OpenStartPage() override {}
    void RedrawCategory(Category) override {}
    void HandleProgressRecord(const THardwareEnvelope&) override {}
    void OnSensorReport(const SensorReport& report) override { reports.push_back(report); }

    std::vector<std::string> failures;
    std::vector<std::string> information;
    std::vector<SensorReport> reports;
    bool uiEnabled = true;
    int progressRuns = 0;
    int detectionResults = 0;
};

class ProgramSessionIntegration : public ::testing::Test {
protected:
    void StartService(const std::string& script) { ASSERT_EQ(m_service.Start(script), ""); }
    ProgramSession::Setup Setup(platform::WindowDirectory& directory) {
        ProgramSession::Setup setup = test::SessionSetup(directory, m_dir.Path(), TESSEL_PROGRAM_BUILD_DIR, m_state);
        setup.fullScreenActive = [] { return false; };
        setup.trimWorkingSet = [] {};
        setup.onShutdownStep = [this](std::string_view step) { m_steps.emplace_back(step); };
        return setup;
    }
    // Pumps the loop (in real time, bounded) until `done`.
    static bool PumpUntil(platform::MessageLoop& loop, const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < limit) loop.PumpFor(10ms);
        return done();
    }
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
    std::vector<std::string> m_steps;
};

TEST_F(ProgramSessionIntegration, AHotMachineIsDetectedWarnedOfAndPublishedThenShutDownInOrder) {
    // The service plays the "hot" machine: CPU, graphics and disk above their thresholds.
    ASSERT_NO_FATAL_FAILURE(StartService("hot.json"));
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    RecordingWindows windows;
    {
        ProgramSession session(Setup(directory));
        session.SetWindows(&windows);
        auto block = platform::FileMapping::Open(L::kName, L::kSize);
        ASSERT_TRUE(block);
        EXPECT_EQ(Int(*block, L::kMainWindow), static_cast<std::int32_t>(session.MainWindow()));
        EXPECT_EQ(Int(*block, L::kThresholds + 8), 55) << "the disk threshold's default";

        session.StartDetection();
        ASSERT_TRUE(PumpUntil(loop, [&] { return m_state->detectionComplete.load(); }));
        EXPECT_EQ(windows.detectionResults, 1);
        EXPECT_TRUE(windows.failures.empty());
        EXPECT_EQ(session.Stores().SummaryParams().computerName.Text(), "workstation");

        // The first sample after the detection: a snapshot judged by the settings' thresholds.
        ASSERT_TRUE(PumpUntil(loop, [&] {
            return std::ranges::any_of(windows.reports, [](const SensorReport& report) {
                return report.update == SensorUpdate::Sample && !report.warnings.empty();
            });
        }));
        const auto hot = std::ranges::find_if(windows.reports, [](const SensorReport& report) {
            return report.update == SensorUpdate::Sample && !report.warnings.empty();
        });
        const SensorSnapshot& snapshot = *hot->snapshot;
        EXPECT_GE(snapshot.Value(WarningSensor::Cpu), 96);
        EXPECT_EQ(snapshot.thresholds, DefaultSensorThresholds());
        EXPECT_EQ(snapshot.HotSensors(),
                  (std::vector<WarningSensor>{WarningSensor::Cpu, WarningSensor::Graphics, WarningSensor::Disk}));
        // One pop-up request per hot part, named by its window.
        std::vector<std::string> windowsAsked;
        for (const PopupRequest& request : hot->warnings) {
            EXPECT_EQ(request.kind, kTemperatureWarningKind);
            windowsAsked.push_back(request.titleOrSlot);
        }
        EXPECT_EQ(windowsAsked, (std::vector<std::string>{"0", "1", "2"}));
        // And one desktop notification per hot part, once: later samples of the same heat add none.
        std::vector<std::string> alertTitles;
        for (const SensorReport& report : windows.reports) {
            for (const AlertText& alert : report.alerts) alertTitles.push_back(alert.title);
        }
        EXPECT_EQ(alertTitles,
                  (std::vector<std::string>{"Tessel提醒你 - CPU温度过高！", "Tessel提醒你 - 显卡温度过高！",
                                            "Tessel提醒你 - 硬盘温度过高！"}));
        EXPECT_EQ(hot->trayTip.rfind("Tessel\rCPU温度: ", 0), 0U) << hot->trayTip;

        // The shared block holds the latest sample's raw values and the tray text.
        const auto latest = session.Stores().Snapshot();
        EXPECT_EQ(Int(*block, L::kCpuTemperature), latest->values[SensorIndex::CpuTemperature]);
        EXPECT_EQ(Int(*block, L::kDiskTemperature), latest->values[SensorIndex::DiskTemperature]);
        EXPECT_EQ(Int(*block, L::kBoardTemperature), latest->RawValue(DescriptorOf(WarningSensor::Board)));
        const std::string trayText(reinterpret_cast<const char*>(block->View().data() + L::kTrayText));
        EXPECT_EQ(trayText.rfind("essel\r", 0), 0U) << trayText;

        // The taskbar sensor bar learns that a warning was raised.
        EXPECT_TRUE(session.Warnings().TakeWarningRaised());
        session.SetWindows(nullptr);
    }
    EXPECT_EQ(m_steps, (std::vector<std::string>{"drivers", "wifi hotspot", "disk health", "service link", "benchmark",
                                                 "power saving", "sensor thread", "pop-ups", "shared block"}));
    // The block is released: the window withdrawn, the sensors reading "no value".
    auto block = platform::FileMapping::Open(L::kName, L::kSize);
    if (block) {
        EXPECT_EQ(Int(*block, L::kMainWindow), 0);
        EXPECT_EQ(Int(*block, L::kCpuTemperature), -1);
    }
}

TEST_F(ProgramSessionIntegration, AServiceThatCannotStartEndsTheProgramWithItsMessage) {
    // No service runs and none can be started: the link reports it, and the program ends.
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    RecordingWindows windows;
    ManualClock clock;
    ProgramSession::Setup setup = Setup(directory);
    setup.startService = [](const std::filesystem::path&) { return false; };
    setup.clock = &clock;
    ProgramSession session(std::move(setup));
    session.SetWindows(&windows);
    // The program's log is opened at start-up, on the program folder.
    EXPECT_EQ(session.Logger().Path(), std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Kestrix.log");
    m_state->closeToTray = true;
    const auto start = clock.Now();
    session.StartDetection();
    // The test is the clock: each time someone waits, half a second passes.
    ASSERT_TRUE(PumpUntil(loop, [&] {
        if (clock.Waiters() > 0) clock.Advance(500ms);
        return !windows.failures.empty();
    }));
    EXPECT_EQ(windows.failures, std::vector<std::string>{FailureMessage(EnvelopeStatus::ServiceNotStarted)});
    EXPECT_FALSE(m_state->closeToTray);
    // The whole minute of waiting for the service (120 checks half a second apart) ran on the
    // stepped clock.
    EXPECT_GE(clock.Now() - start, 60s);
    session.SetWindows(nullptr);
}

// Installs into the real root without the right go to the helper of the program folder, which the
// session's runner starts once its bytes match the manifest. Here it is started bare (no pkexec, no
// request), so it refuses before it does anything.
TEST_F(ProgramSessionIntegration, RealRootDriverInstallsGoToTheCheckedHelper) {
    const test::ScopedEnv root("TESSEL_DRIVER_INSTALL_ROOT", std::nullopt);
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    ProgramSession session(Setup(directory));
    const auto context = session.DriverInstallContext();
    EXPECT_EQ(context.install.locations.installRoot, "/");
    EXPECT_EQ(context.elevated.helper, std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "TesselDriverHelper");
    ASSERT_TRUE(context.elevated.run);
    const auto outcome = context.elevated.run({context.elevated.helper.string()});
    EXPECT_TRUE(outcome.started) << outcome.message;
    EXPECT_EQ(outcome.exitCode,
              static_cast<int>(platform::HasAdministratorRights() ? drivers::DriverHelperExit::Refused
                                                                  : drivers::DriverHelperExit::NoRight));
    EXPECT_FALSE(drivers::ParseDriverHelperVerdict(outcome.output));
}

TEST_F(ProgramSessionIntegration, OptionsTakeEffectAndAreWrittenWhenApplied) {
    test::TempDir config;
    const test::ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().string());
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    ProgramSession session(Setup(directory));
    ASSERT_TRUE(m_state->closeToTray) << "the default";
    // The temperature page's switch is the options' switch.
    session.Warnings().SetWarningSwitch(false);
    EXPECT_FALSE(session.Options().warnWhenHot);
    session.Warnings().SetWarningSwitch(true);

    OptionForm form = FormOf(session.Options(), kFallbackPowerSaveState, true, session.OptionFactsOfMachine());
    form.closeToTray = false;
    form.thresholds[static_cast<std::size_t>(WarningSensor::Cpu)] = "70";
    form.warn = false;
    form.autoStart = true;
    ASSERT_EQ(FirstInvalidField(form), std::nullopt);
    ASSERT_TRUE(session.ApplyOptions(ApplyOptionForm(form, session.Options(), session.OptionFactsOfMachine())));

    EXPECT_FALSE(m_state->closeToTray);
    EXPECT_EQ(session.Stores().Snapshot()->Threshold(WarningSensor::Cpu), 70);
    EXPECT_FALSE(session.Warnings().WarningSwitch());
    SettingsStore settings(session.Settings());
    EXPECT_FALSE(settings.ReadBool(SettingId::CloseToTask));
    EXPECT_EQ(settings.ReadInteger(SettingId::CPUWarnning), 70);
    // A log-on start is registered for a user, never for root.
    const bool root = platform::RunningAsRoot();
    EXPECT_EQ(session.Options().autoStart, !root);
    EXPECT_EQ(std::filesystem::exists(config / "autostart" / "Kestrix.desktop"), !root);
    session.Close();
}

}  // namespace
}  // namespace tessel
