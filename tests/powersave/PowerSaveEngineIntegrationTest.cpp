// The link driving the real engine library "Kestrix_PowerSaveDll.dll" of the build's program
// folder, on a copy of a laptop's sysfs tree and with a private runtime root and bus address, so
// the machine running the test is never touched.
#include <gtest/gtest.h>

#include "FakePowerSaveLibrary.h"
#include "companions/powersave/PowerSaveLibrary.h"
#include "platform/NamedMutex.h"
#include "powersave/OtherPowerSaver.h"
#include "powersave/PowerSaveLink.h"

namespace tessel {
namespace {

using powersave::test::kBrightness;
using powersave::test::kPlatformProfile;
using powersave::test::PowerSaveMachine;

// No loadLibrary is set, so the link works from the build's program folder; otherSaverRunning
// looks only inside the machine's copied tree, so host processes and units never count, mains
// power is fixed, and the one-hour round keeps periodic passes out of the test.
std::unique_ptr<PowerSaveLink> MakeLink(const test::TestSettings& settings, const PowerSaveMachine& machine) {
    PowerSaveLink::Context context;
    context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
    context.settings = settings.Context();
    const auto& root = machine.Root();
    // The root path is copied into the lambda, so it stays valid however long the link keeps the
    // callback.
    context.otherSaverRunning = [root] { return OtherSaverRunning({root / "proc", root / "run"}); };
    context.isOnBattery = [] { return false; };
    context.timing.round = std::chrono::hours(1);
    return std::make_unique<PowerSaveLink>(std::move(context));
}

// Checks the full cycle: start full saving, stop and restore, refuse while another saver holds the
// mutex, then let the link's destruction undo a scheme still running.
TEST(PowerSaveEngineLink, TheRealEngineSwitchesASchemeAndPutsItBack) {
    test::TestSettings settings;
    PowerSaveMachine machine("laptop");
    ASSERT_EQ(machine.Read(kPlatformProfile), "performance");
    ASSERT_EQ(machine.Read(kBrightness), "800");
    {
        auto link = MakeLink(settings, machine);
        TPowerSaveWrapper& wrapper = link->Wrapper();
        ASSERT_TRUE(wrapper.Loaded());
        EXPECT_TRUE(wrapper.BrightnessSupported()) << "the laptop has a backlight";
        ASSERT_TRUE(wrapper.Initialize());

        ASSERT_TRUE(wrapper.Start(kSchemeFullSaving));
        EXPECT_EQ(machine.Read(kPlatformProfile), "low-power");
        // 480 is 60 percent of the 800 read before the start.
        EXPECT_EQ(machine.Read(kBrightness), "480");
        const auto levels = wrapper.QueryLevels(kSchemeFullSaving, true);
        ASSERT_TRUE(levels);
        EXPECT_EQ(levels->performanceLevel, 70);
        EXPECT_LT(levels->consumptionLevel, 100);

        ASSERT_TRUE(wrapper.Stop());
        EXPECT_EQ(machine.Read(kPlatformProfile), "performance");
        EXPECT_EQ(machine.Read(kBrightness), "800");

        // Another saver appears: the link refuses, the machine stays as the user left it.
        {
            // The mutex lives only inside this block, so the start after it is allowed again.
            auto [held, result] = platform::NamedMutex::Create(kOtherPowerSaverMutex);
            ASSERT_EQ(result, platform::NamedMutex::Result::Created);
            EXPECT_FALSE(wrapper.Start(kSchemeSmartCooling));
            EXPECT_EQ(machine.Read(kPlatformProfile), "performance");
        }

        // Left running when the program ends: the link's end puts everything back.
        ASSERT_TRUE(wrapper.Start(kSchemeSmartCooling));
        // Smart cooling alone gives balanced; turning cooling on then drops to low-power.
        EXPECT_EQ(machine.Read(kPlatformProfile), "balanced");
        ASSERT_TRUE(wrapper.SetCooling(kSchemeSmartCooling, true));
        EXPECT_EQ(machine.Read(kPlatformProfile), "low-power");
    }
    // Read after the link's scope ends: the profile and brightness are back to the values read at
    // the top, and the note file is gone.
    EXPECT_EQ(machine.Read(kPlatformProfile), "performance");
    EXPECT_EQ(machine.Read(kBrightness), "800");
    EXPECT_FALSE(std::filesystem::exists(machine.NotePath()));
}

// The stored full-saving scheme with the starting flag set is resumed at startup; holding for a
// benchmark returns the profile to performance, releasing lowers it again, and destroying the link
// restores performance.
TEST(PowerSaveEngineLink, StartupResumeRunsTheStoredSchemeOnTheRealEngine) {
    test::TestSettings settings;
    settings.Store().WriteInteger(SettingId::SchemeIndex, kSchemeFullSaving);
    settings.Store().WriteBool(SettingId::PowerSaveStarting, true);
    PowerSaveMachine machine("laptop");
    auto link = MakeLink(settings, machine);
    EXPECT_EQ(link->ResumeAtStartup(), PowerSaveLink::ResumeOutcome::Started);
    EXPECT_EQ(machine.Read(kPlatformProfile), "low-power");
    EXPECT_TRUE(link->HoldForBenchmark());
    EXPECT_EQ(machine.Read(kPlatformProfile), "performance") << "the benchmark runs at full speed";
    EXPECT_TRUE(link->ReleaseAfterBenchmark());
    EXPECT_EQ(machine.Read(kPlatformProfile), "low-power");
    link.reset();
    EXPECT_EQ(machine.Read(kPlatformProfile), "performance");
}

// An empty machine: the library still loads, but it reports no brightness support, refuses both
// schemes, and still answers a level query.
TEST(PowerSaveEngineLink, AMachineWithoutControlsSavesNothing) {
    test::TestSettings settings;
    PowerSaveMachine machine("");  // no profile, no governors, no backlight, no meters
    auto link = MakeLink(settings, machine);
    TPowerSaveWrapper& wrapper = link->Wrapper();
    ASSERT_TRUE(wrapper.Loaded());
    EXPECT_FALSE(wrapper.BrightnessSupported());
    // -1 in lowerBrightness marks dimming as not offered.
    EXPECT_EQ(link->Status().Get().settings.lowerBrightness, -1) << "the engine does not offer dimming";
    ASSERT_TRUE(wrapper.Initialize());
    EXPECT_FALSE(wrapper.Start(kSchemeFullSaving));
    EXPECT_FALSE(wrapper.Start(kSchemeSmartCooling));
    const auto levels = wrapper.QueryLevels(kSchemeFullSaving, true);
    ASSERT_TRUE(levels);
    EXPECT_FLOAT_EQ(levels->savingRate, 0.0f) << "nothing measured, nothing claimed";
}

}  // namespace
}  // namespace tessel
