/*
 * Drives the power-save library against copied fixture machines and checks the files it writes.
 * Each test gets a new PowerSaveLibrary object, builds a PowerSaveMachine, and calls PreInit and
 * Init before switching schemes, applying settings or querying levels through the wrappers.
 * TearDown calls finit while the machine's environment and folders still exist, because the
 * fixture's members are destroyed only after it returns.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PowerSaveLibrary.h"
#include "platform/NamedMutex.h"
#include "support/TestSupport.h"

namespace tessel::powersave::test {
namespace {

using tessel::test::ReadFile;

class PowerSaveLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.Loaded()); }
    // Every test ends the engine while its machine still exists, so the next starts afresh.
    void TearDown() override {
        if (library.Loaded()) library.finit();
    }
    void Start(const std::string& fixture) {
        machine = std::make_unique<PowerSaveMachine>(fixture);
        // PreInit runs once the machine's environment is in place, so it reads the copied tree;
        // its brightness report is kept for the test to check.
        brightnessSupport = library.PreInit();
        ASSERT_TRUE(library.Init());
    }

    // machine is declared after library, so it is destroyed first and the library handle is closed
    // last.
    PowerSaveLibrary library;
    std::unique_ptr<PowerSaveMachine> machine;
    int brightnessSupport = -1;
};

TEST_F(PowerSaveLibraryTest, SchemesSwitchPlatformProfileAndBrightnessThenFinitRestores) {
    Start("laptop");
    EXPECT_EQ(brightnessSupport, 1);
    EXPECT_EQ(library.checkScheme(), 0);

    ASSERT_TRUE(library.Start(2));
    EXPECT_EQ(machine->Read(kPlatformProfile), "low-power");
    // 480 is 60% of the fixture's 800.
    EXPECT_EQ(machine->Read(kBrightness), "480");
    // The platform profile drives the processor: the governors are not touched as well.
    EXPECT_EQ(machine->Read(kPolicy0Governor), "performance");
    EXPECT_EQ(machine->Read(kPolicy1Governor), "ondemand");
    EXPECT_EQ(library.checkScheme(), 1);
    // The originals are on disk before anything changed.
    const auto note = ReadFile(machine->NotePath());
    // Each note line is a name, a folder and the original value, separated by tabs, with - where a
    // control has no folder.
    EXPECT_NE(note.find("platform_profile\t-\tperformance\n"), std::string::npos) << note;
    EXPECT_NE(note.find("brightness\tintel_backlight\t800\n"), std::string::npos) << note;

    // Switching scheme dims from the user's brightness, not from the dimmed one.
    ASSERT_TRUE(library.Start(1));
    EXPECT_EQ(machine->Read(kPlatformProfile), "balanced");
    // 640 is 80% of the noted 800; dimming from the earlier 480 would have given 384.
    EXPECT_EQ(machine->Read(kBrightness), "640");
    ASSERT_TRUE(library.SetCooling(1, true));
    EXPECT_EQ(machine->Read(kPlatformProfile), "low-power");
    ASSERT_TRUE(library.SetCooling(1, false));
    EXPECT_EQ(machine->Read(kPlatformProfile), "balanced");

    library.finit();
    EXPECT_EQ(machine->Read(kPlatformProfile), "performance");
    EXPECT_EQ(machine->Read(kBrightness), "800");
    // finit writes the noted originals back and deletes the note.
    EXPECT_FALSE(std::filesystem::exists(machine->NotePath()));
}

TEST_F(PowerSaveLibraryTest, WithoutPlatformProfileGovernorsAndPreferenceSwitch) {
    Start("laptop");
    machine->Remove(kPlatformProfile);
    machine->Remove("sys/firmware/acpi/platform_profile_choices");

    struct Case {
        const char* what;
        int scheme;
        bool cooling;
        const char* governor0;
        const char* preference0;
        const char* governor1;
    };
    // policy0 offers "performance powersave" and a preference; policy1 is acpi-cpufreq.
    const Case cases[] = {
        {"full saving", 2, false, "powersave", "power", "powersave"},
        {"smart cooling", 1, false, "powersave", "balance_power", "schedutil"},
        {"smart cooling, cooling variant", 1, true, "powersave", "power", "powersave"},
        {"smart cooling again", 1, false, "powersave", "balance_power", "schedutil"},
    };
    // The cases run in order on one engine: the cooling row switches from the smart cooling state
    // set by the row before it, and the last row shows plain smart cooling coming back.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.cooling ? library.SetCooling(c.scheme, true) : library.Start(c.scheme)) << c.what;
        EXPECT_EQ(machine->Read(kPolicy0Governor), c.governor0) << c.what;
        EXPECT_EQ(machine->Read(kPolicy0Preference), c.preference0) << c.what;
        EXPECT_EQ(machine->Read(kPolicy1Governor), c.governor1) << c.what;
    }

    ASSERT_TRUE(library.Stop());
    EXPECT_EQ(machine->Read(kPolicy0Governor), "performance");
    EXPECT_EQ(machine->Read(kPolicy0Preference), "performance");
    EXPECT_EQ(machine->Read(kPolicy1Governor), "ondemand");
    EXPECT_EQ(machine->Read(kBrightness), "800");
    EXPECT_EQ(library.checkScheme(), 0);
    EXPECT_FALSE(library.SetCooling(1, true)) << "no scheme runs";
}

TEST_F(PowerSaveLibraryTest, MachineWithoutControlsSaysNotSupported) {
    // An empty fixture name gives a root with no controls under it.
    Start("");
    EXPECT_EQ(brightnessSupport, 0);
    EXPECT_EQ(library.Capabilities(), 0u);
    EXPECT_FALSE(library.Start(2));
    EXPECT_FALSE(library.Start(1));
    EXPECT_EQ(library.checkScheme(), 0);
    const std::int32_t window = 5;
    EXPECT_EQ(library.setInfo(5, &window, nullptr) & 0xFF, 0) << "no display to turn off, no inhibitor";

    // Even with nothing to control, Query succeeds and reports full performance and consumption
    // with no saving.
    for (const int scheme : {0, 1, 2}) {
        const auto levels = library.Query(scheme, true);
        ASSERT_TRUE(levels);
        EXPECT_EQ(levels->savingRate, 0.0f) << scheme;
        EXPECT_EQ(levels->measuredWatts, 0.0f) << scheme;
        EXPECT_EQ(levels->performance, 100) << scheme;
        EXPECT_EQ(levels->consumption, 100) << scheme;
    }
    // Nothing is claimed: brightness cannot be lowered, no wallpaper, no screen saver handling.
    ASSERT_TRUE(library.Apply({600, -2, 1, 1, 300}));
    const auto settings = library.Settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->brightness, -1);
    EXPECT_EQ(settings->wallpaper, 0);
    EXPECT_EQ(settings->screenSaver, 0);
    EXPECT_EQ(settings->standby, -2);
    EXPECT_EQ(settings->displayOff, -2);
}

TEST_F(PowerSaveLibraryTest, OnlySettingsCodesWorkBeforeInit) {
    machine = std::make_unique<PowerSaveMachine>("laptop");
    EXPECT_EQ(library.PreInit(), 1);
    const int scheme = 2;
    const std::int32_t levelsIn[2] = {2, 1};
    // 64 bytes is more than State (20) or Levels (44), so any write into out stays in bounds.
    std::uint8_t out[64] = {};
    EXPECT_EQ(library.setInfo(0, &scheme, out) & 0xFF, 0);
    EXPECT_EQ(library.setInfo(1, nullptr, nullptr) & 0xFF, 0);
    EXPECT_EQ(library.getInfo(3, levelsIn, out) & 0xFF, 0);
    // Before Init, start, stop and query all fail, and the profile keeps its fixture value.
    EXPECT_EQ(machine->Read(kPlatformProfile), "performance");

    const auto defaults = library.Settings();
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->brightness, -2) << "a backlight is there, so lowering it is the default";
    ASSERT_TRUE(library.Apply({-2, -1, 0, 0, -2}));
    EXPECT_EQ(library.Settings()->brightness, -1);

    // The user's choice holds once started: the profile changes, the screen does not.
    ASSERT_TRUE(library.Init());
    ASSERT_TRUE(library.Start(2));
    EXPECT_EQ(machine->Read(kPlatformProfile), "low-power");
    EXPECT_EQ(machine->Read(kBrightness), "800");
    ASSERT_TRUE(library.Apply({-2, -2, 0, 0, -2}));
    EXPECT_EQ(machine->Read(kBrightness), "480");
    ASSERT_TRUE(library.Apply({-2, -1, 0, 0, -2}));
    EXPECT_EQ(machine->Read(kBrightness), "800");
    // Code 77 is not handled by either call and fails.
    EXPECT_EQ(library.getInfo(77, nullptr, out) & 0xFF, 0);
    EXPECT_EQ(library.setInfo(77, nullptr, nullptr) & 0xFF, 0);
}

TEST_F(PowerSaveLibraryTest, SavingRateFollowsTheMeasuredDraw) {
    Start("laptop");
    // A discharging battery draws 12 W: the processor profile saves 15% (5% for smart cooling)
    // and the dimmed screen 13% (7%).
    struct Case {
        int scheme;
        double share;
        int performance;
    };
    // Each share is the sum from the comment above: 0.15 + 0.13 = 0.28 for scheme 2 and 0.05 +
    // 0.07 = 0.12 for scheme 1. Scheme 2 therefore expects a saving rate of 12 × 0.28 / 3.6e6 ≈
    // 9.33e-7 and a consumption of lround(72.0) = 72.
    for (const Case c : {Case{2, 0.28, 70}, Case{1, 0.12, 90}, Case{0, 0.0, 100}}) {
        const auto levels = library.Query(c.scheme, false);
        ASSERT_TRUE(levels);
        EXPECT_FLOAT_EQ(levels->measuredWatts, 12.0f);
        EXPECT_NEAR(levels->savingRate, 12.0 * c.share / 3.6e6, 1e-12) << c.scheme;
        EXPECT_EQ(levels->performance, c.performance) << c.scheme;
        EXPECT_EQ(levels->consumption, std::lround(100 * (1 - c.share))) << c.scheme;
        EXPECT_EQ(levels->capabilities & (kPlatformProfileBit | kCpuFrequencyBit | kBacklightBit | kEnergyMeterBit),
                  kPlatformProfileBit | kCpuFrequencyBit | kBacklightBit | kEnergyMeterBit);
    }

    // On mains only RAPL measures, and it does not see the screen: the profile's share alone.
    machine->Write("sys/class/power_supply/BAT0/status", "Charging\n");
    // The first reading only records the counter; the draw comes from the change between two
    // readings and the time between them.
    ASSERT_TRUE(library.Query(2, true));  // a first counter reading
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    machine->Write("sys/class/powercap/intel-rapl:0/energy_uj", "128456789\n");  // 5 J later
    const auto levels = library.Query(2, true);
    ASSERT_TRUE(levels);
    EXPECT_GT(levels->measuredWatts, 0.0f);
    // At least 300 ms pass between the readings, so 5 J cannot show as more than 5 / 0.3 ≈ 16.7 W.
    EXPECT_LT(levels->measuredWatts, 5.0f / 0.3f);
    EXPECT_NEAR(levels->savingRate, levels->measuredWatts * 0.15 / 3.6e6, 1e-12);

    // The counter wrapped: the draw is still the difference, never negative.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The new counter value is below the last one, as after a wraparound.
    machine->Write("sys/class/powercap/intel-rapl:0/energy_uj", "1000000\n");
    const auto wrapped = library.Query(2, true);
    ASSERT_TRUE(wrapped);
    EXPECT_GT(wrapped->measuredWatts, 0.0f);
}

TEST_F(PowerSaveLibraryTest, AnotherPowerSaverIsReportedAndNothingChanges) {
    struct Case {
        const char* what;
        const char* executable;
        std::string commandLine;
        bool otherSaver;
    };
    using namespace std::string_literals;
    // The s suffix makes each command line a std::string that keeps its embedded NUL separators,
    // as a proc cmdline file has. A plain literal would end at its first NUL.
    const Case cases[] = {
        {"tlp", "/usr/sbin/tlp", "/usr/sbin/tlp\0start\0"s, true},
        {"auto-cpufreq in python", "/usr/bin/python3.11", "/usr/bin/python3\0/usr/local/bin/auto-cpufreq\0--daemon\0"s,
         true},
        {"an unrelated python program", "/usr/bin/python3.11", "/usr/bin/python3\0/usr/bin/tlp-stat-viewer\0"s, false},
        {"the mutex of the other saver", nullptr, "", true},
    };
    for (const auto& c : cases) {
        // Each case gets its own machine, while the library stays loaded across cases and is ended
        // with finit at the end of each.
        PowerSaveMachine caseMachine("laptop");
        std::unique_ptr<platform::NamedMutex> otherSaver;
        if (c.executable) {
            caseMachine.Write("proc/4242/cmdline", c.commandLine);
            std::filesystem::create_symlink(c.executable, caseMachine.Root() / "proc/4242/exe");
        } else {
            // The mutex is held until the iteration ends, through this case's Init, Start and
            // finit.
            otherSaver = platform::NamedMutex::Create("Global\\KestrixPowerSaver").first;
            ASSERT_TRUE(otherSaver);
        }
        library.PreInit();
        EXPECT_EQ(library.Init(), !c.otherSaver) << c.what;
        EXPECT_EQ((library.Capabilities() & kOtherSaverBit) != 0, c.otherSaver) << c.what;
        EXPECT_EQ(library.Start(2), !c.otherSaver) << c.what;
        // When another saver is found, Init and Start both fail and the profile keeps its fixture
        // value.
        EXPECT_EQ(caseMachine.Read(kPlatformProfile), c.otherSaver ? "performance" : "low-power") << c.what;
        library.finit();
        EXPECT_EQ(caseMachine.Read(kPlatformProfile), "performance") << c.what;
    }
}

// A note is outside input: only known controls under their own folders are written back.
TEST_F(PowerSaveLibraryTest, LeftNoteIsRestoredAndHostileLinesAreIgnored) {
    machine = std::make_unique<PowerSaveMachine>("laptop");
    machine->Write(kPlatformProfile, "low-power\n");
    machine->Write(kBrightness, "480\n");
    // Only the platform_profile and backlight brightness lines change files, and the profile line
    // is kept for later. The rest are dropped: a folder of .., a folder climbing out of the tree,
    // an unknown name, a line with a fourth field and a line with no value.
    machine->WriteNote(
        "KestrixPowerSave restore 1\n"
        "platform_profile\t-\tbalanced\n"
        "profile\t-\tperformance\n"
        "governor\t..\tpowersave\n"
        "epp\tpolicy0/../../../../escape\tpower\n"
        "brightness\tintel_backlight\t700\n"
        "shell\t-\trm -rf /\n"
        "governor\tpolicy1\tconservative\textra\n"
        "brightness\tintel_backlight\n");
    EXPECT_EQ(library.PreInit(), 1);
    EXPECT_EQ(machine->Read(kPlatformProfile), "balanced");
    EXPECT_EQ(machine->Read(kBrightness), "700");
    EXPECT_EQ(machine->Read(kPolicy1Governor), "ondemand") << "a value with a tab is not a value";
    EXPECT_FALSE(std::filesystem::exists(machine->Root() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(machine->Root().parent_path() / "escape"));
    // The profile service is not reachable now: that value stays noted for a later try, the
    // restored ones are gone from the note.
    const auto note = ReadFile(machine->NotePath());
    EXPECT_NE(note.find("profile\t-\tperformance\n"), std::string::npos) << note;
    EXPECT_EQ(note.find("brightness"), std::string::npos) << note;

    // Applied once: a note with a wrong header is not ours and is left unread.
    library.finit();
    EXPECT_FALSE(std::filesystem::exists(machine->NotePath()));
    // The header differs, so the note is not applied and the profile stays balanced.
    machine->WriteNote("something else\nplatform_profile\t-\tquiet\n");
    library.PreInit();
    EXPECT_EQ(machine->Read(kPlatformProfile), "balanced");
}

}  // namespace
}  // namespace tessel::powersave::test
