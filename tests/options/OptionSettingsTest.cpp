/*
 * Tests the options logic without widgets. Loading turns the settings file into OptionSettings,
 * correcting values it cannot use. FirstInvalidField checks fields in tab order, and TabOf maps
 * each field to its tab. Other tests cover standby and display-off coupling and its texts, and the
 * taskbar chooser lists built from sensor readings. The round trip runs from FormOf through
 * ApplyOptionForm and WriteOptionSettings back to LoadOptionSettings. The fixture points a
 * SettingsContext at a temporary folder, so each test gets its own settings and key files. The
 * tests pin which values each direction keeps, replaces or drops.
 */
#include "options/OptionSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TestSupport.h"

namespace tessel {
namespace {

// Every path lives under m_dir. WriteSettings writes the very file Context names, so a
// SettingsStore built afterwards reads it.
class OptionSettingsTest : public ::testing::Test {
protected:
    SettingsContext Context() const {
        SettingsContext context;
        context.settingsFile = m_dir / "Kestrix.set";
        context.defaultDataFolder = m_dir.Path();
        // The key file is kept apart from the settings file, in a subfolder.
        context.userKeyFile = m_dir / "private" / "settings.key";
        return context;
    }
    void WriteSettings(const std::string& text) { test::WriteFile(m_dir / "Kestrix.set", text); }
    // Only the data folder is set; the driver paths are derived from it, as the load test shows.
    OptionFacts Facts() const {
        OptionFacts facts;
        facts.dataFolder = m_dir.Path();
        return facts;
    }

    test::TempDir m_dir;
};

TEST_F(OptionSettingsTest, TheLoaderCorrectsStoredValuesTheProgramCannotUse) {
    // Each value is chosen to be corrected or kept. The out-of-range port 70000 falls back to
    // 8080. The price 0.05 falls back to 0.48. SensorInTaskbar=0 still loads as true.
    // CloseToTask=0 and the CPU threshold of 90 are kept. The absent board threshold and autoStart
    // take their defaults of 75 and true.
    WriteSettings(
        "[Proxy]\nPort=70000\n[PowerSave]\nMoneyPerKWh=0.05\n[General]\nSensorInTaskbar=0\nCloseToTask=0\n"
        "[Sensor]\nCPUWarnning=90\n");
    SettingsStore store(Context());
    const OptionSettings options = LoadOptionSettings(store, true);
    EXPECT_EQ(options.proxy.port, 8080);
    EXPECT_DOUBLE_EQ(options.pricePerKWh, 0.48);
    EXPECT_TRUE(options.sensorInTaskbar) << "the taskbar flag always loads as wanted";
    EXPECT_FALSE(options.closeToTask);
    EXPECT_EQ(options.thresholds[static_cast<std::size_t>(WarningSensor::Cpu)], 90);
    EXPECT_EQ(options.thresholds[static_cast<std::size_t>(WarningSensor::Board)], 75);
    EXPECT_TRUE(options.autoStart);
    // Both driver folders are subfolders of the data folder.
    EXPECT_EQ(options.driverSavePath, (m_dir / "DriverUpdate").string());
    EXPECT_EQ(options.driverBackupPath, (m_dir / "DriverBackup").string());
}

// Indexes into the thresholds array, one per warning sensor.
constexpr auto kCpu = static_cast<std::size_t>(WarningSensor::Cpu);
constexpr auto kBoard = static_cast<std::size_t>(WarningSensor::Board);
constexpr auto kDisk = static_cast<std::size_t>(WarningSensor::Disk);

TEST_F(OptionSettingsTest, ValidationRefusesTheFirstBadFieldInTheTabsOrder) {
    const OptionForm valid = DefaultOptionForm(Facts());
    // The default form must pass, so any refusal below comes from that case's own change.
    ASSERT_EQ(FirstInvalidField(valid), std::nullopt);
    // Ticks the proxy box, since the address and port are only checked with it ticked.
    const auto proxy = [](OptionForm& f, const char* address, const char* port) {
        f.useProxy = true;
        f.proxyAddress = address;
        f.proxyPort = port;
    };
    struct Case {
        const char* what;
        std::function<void(OptionForm&)> change;
        std::optional<OptionField> expected;
    };
    // The cases pin these ranges. The CPU threshold accepts 1 to 120 and refuses non-digits. The
    // alert margin accepts 1 to 20. A proxy address needs four dotted parts, each at most 255, and
    // refuses names; surrounding spaces are accepted. The port accepts at most 65535. The price
    // accepts 1000 but refuses 0.05, 1000.5 and "nan". The memory percent refuses 0 and accepts
    // 99.
    const Case cases[] = {
        {"CPU 0", [](OptionForm& f) { f.thresholds[kCpu] = "0"; }, OptionField::CpuThreshold},
        {"CPU 121", [](OptionForm& f) { f.thresholds[kCpu] = "121"; }, OptionField::CpuThreshold},
        {"CPU 120", [](OptionForm& f) { f.thresholds[kCpu] = "120"; }, std::nullopt},
        {"CPU 8x", [](OptionForm& f) { f.thresholds[kCpu] = "8x"; }, OptionField::CpuThreshold},
        {"board before disk",
         [](OptionForm& f) {
             // Both fields are bad; the board threshold is reported because it is checked before
             // the disk one.
             f.thresholds[kBoard] = "";
             f.thresholds[kDisk] = "500";
         },
         OptionField::BoardThreshold},
        {"warnings off: thresholds unchecked",
         [](OptionForm& f) {
             // With warnings off, even a non-numeric threshold passes.
             f.warn = false;
             f.thresholds[kCpu] = "abc";
         },
         std::nullopt},
        {"alert margin 0", [](OptionForm& f) { f.alertMargin = "0"; }, OptionField::AlertMargin},
        {"alert margin 20", [](OptionForm& f) { f.alertMargin = "20"; }, std::nullopt},
        {"alert margin 21", [](OptionForm& f) { f.alertMargin = "21"; }, OptionField::AlertMargin},
        {"alert margin unchecked with warnings off",
         [](OptionForm& f) {
             // The margin is likewise skipped with warnings off, so an empty one passes.
             f.warn = false;
             f.alertMargin = "";
         },
         std::nullopt},
        {"proxy address", [&](OptionForm& f) { proxy(f, "proxy.example", "8080"); }, OptionField::ProxyAddress},
        {"proxy 256", [&](OptionForm& f) { proxy(f, "10.0.0.256", "8080"); }, OptionField::ProxyAddress},
        {"proxy five parts", [&](OptionForm& f) { proxy(f, "10.0.0.1.2", "8080"); }, OptionField::ProxyAddress},
        {"proxy port", [&](OptionForm& f) { proxy(f, "10.0.0.1", "65536"); }, OptionField::ProxyPort},
        {"proxy fine", [&](OptionForm& f) { proxy(f, " 10.0.0.1 ", "65535"); }, std::nullopt},
        {"proxy off: fields unchecked",
         [](OptionForm& f) {
             // useProxy stays false from the defaults, so the address "x" and port 0 are never
             // checked.
             f.proxyAddress = "x";
             f.proxyPort = "0";
         },
         std::nullopt},
        {"price 0.05 (would load as 0.48)", [](OptionForm& f) { f.price = "0.05"; }, OptionField::Price},
        {"price 1000", [](OptionForm& f) { f.price = "1000"; }, std::nullopt},
        {"price 1000.5", [](OptionForm& f) { f.price = "1000.5"; }, OptionField::Price},
        {"price nan", [](OptionForm& f) { f.price = "nan"; }, OptionField::Price},
        {"memory 0",
         [](OptionForm& f) {
             // The percent is only checked with automatic defragmentation on.
             f.autoMemDefrag = true;
             f.memDefragPercent = "0";
         },
         OptionField::MemoryPercent},
        {"memory 99",
         [](OptionForm& f) {
             f.autoMemDefrag = true;
             f.memDefragPercent = "99";
         },
         std::nullopt},
        {"threshold before price",
         [](OptionForm& f) {
             // Both fields are bad; the CPU threshold wins because the warnings tab comes before
             // power saving.
             f.price = "";
             f.thresholds[kCpu] = "0";
         },
         OptionField::CpuThreshold},
    };
    // Each case starts from a fresh copy of the valid form, so changes never accumulate between
    // cases.
    for (const Case& c : cases) {
        OptionForm form = valid;
        c.change(form);
        EXPECT_EQ(FirstInvalidField(form), c.expected) << c.what;
    }
    // TabOf gives the tab a refused field lives on, which the dialog switches to.
    EXPECT_EQ(TabOf(OptionField::BoardThreshold), OptionTab::Warnings);
    EXPECT_EQ(TabOf(OptionField::AlertMargin), OptionTab::Warnings);
    EXPECT_EQ(TabOf(OptionField::ProxyPort), OptionTab::Network);
    EXPECT_EQ(TabOf(OptionField::Price), OptionTab::PowerSaving);
    EXPECT_EQ(TabOf(OptionField::MemoryPercent), OptionTab::Other);
}

TEST(OptionDurations, TheDisplayTurnsOffNoLaterThanStandbyAndNeverIsEndless) {
    struct Case {
        Durations chosen;
        bool standbyChanged;
        Durations expected;
    };
    const Case cases[] = {
        {{10, 30}, true, {10, 10}},   // standby made shorter: the display follows
        {{30, 45}, false, {45, 45}},  // display made longer: standby follows
        {{30, 10}, true, {30, 10}},   // nothing to follow
        {{0, 30}, true, {0, 30}},     // standby never: any display time fits
        {{10, 0}, false, {0, 0}},     // display never: standby becomes never too
        {{10, 0}, true, {10, 10}},    // standby set under a display that never turns off
        {{0, 0}, true, {0, 0}},
    };
    // standbyChanged says which chooser the user moved; that one keeps its value and the other is
    // adjusted. For example, {30, 45} with the display moved raises standby to 45.
    for (const Case& c : cases) {
        EXPECT_EQ(CoupleDurations(c.chosen, c.standbyChanged), c.expected)
            << c.chosen.standbyMinutes << "/" << c.chosen.displayOffMinutes;
    }
    // Times under an hour show in minutes and whole hours in hours, while 0 shows the "never"
    // text.
    EXPECT_EQ(DurationText(5), "5 分钟");
    EXPECT_EQ(DurationText(45), "45 分钟");
    EXPECT_EQ(DurationText(120), "2 小时");
    EXPECT_EQ(DurationText(0), "从不");
    // The argument is in seconds: 600 becomes 10, and 0 stays 0. Seconds with no matching chooser
    // entry, such as 420, give 30, as does the -2 marker.
    EXPECT_EQ(DurationMinutesOf(-2), 30) << "not customised";
    EXPECT_EQ(DurationMinutesOf(600), 10);
    EXPECT_EQ(DurationMinutesOf(0), 0);
    EXPECT_EQ(DurationMinutesOf(420), 30) << "7 minutes is no entry";
}

TEST(OptionTaskbar, TheChooserListsWhatThisMachineCanShow) {
    const auto texts = [](const std::vector<TaskbarChoice>& choices) {
        std::vector<std::string_view> list;
        for (const auto& choice : choices) list.push_back(choice.text);
        return list;
    };
    // A desktop: every temperature, no battery.
    std::array<std::int32_t, SensorIndex::Count> values{50, 60, 35, 40, 1500};
    EXPECT_EQ(texts(TaskbarChoices(values, BoardOrBatteryMode::Board, false)),
              (std::vector<std::string_view>{"CPU温度", "显卡温度", "主硬盘温度", "主板温度", "物理内存使用率",
                                             "处理器(CPU)使用率"}));
    // A laptop in battery mode without a graphics sensor.
    values = {50, 0, 35, 31, -1};
    const auto laptop = TaskbarChoices(values, BoardOrBatteryMode::Battery, true);
    EXPECT_EQ(texts(laptop), (std::vector<std::string_view>{"电池容量", "CPU温度", "主硬盘温度", "电池温度",
                                                            "物理内存使用率", "处理器(CPU)使用率"}));
    // In battery mode the fourth reading is offered as the battery temperature.
    EXPECT_EQ(laptop[3].value, TaskbarValue::BatteryTemperature);
    // No sensor at all: the loads only.
    values = {0, 0, 0, 0, -1};
    EXPECT_EQ(texts(TaskbarChoices(values, BoardOrBatteryMode::NoSample, false)),
              (std::vector<std::string_view>{"物理内存使用率", "处理器(CPU)使用率"}));
    // Maps display text back to a value; text that matches no entry gives None.
    EXPECT_EQ(TaskbarValueOf("处理器(CPU)使用率"), TaskbarValue::CpuLoad);
    EXPECT_EQ(TaskbarValueOf("GPU"), TaskbarValue::None);
}

TEST_F(OptionSettingsTest, OkWritesEveryKeyAndKeepsWhatAnUntickedBoxLeavesAlone) {
    SettingsStore store(Context());
    OptionSettings before = LoadOptionSettings(store, false);
    before.proxy = {false, "10.1.1.1", 3128, "old", "old secret"};
    // FormOf never copies the stored password into the form.
    OptionForm form = FormOf(before, kFallbackPowerSaveState, true, Facts());
    EXPECT_TRUE(form.proxyPassword.empty()) << "the stored password is never shown";
    EXPECT_EQ(form.soundFile, kDefaultSoundText);
    OptionSettings precise;
    precise.pricePerKWh = 0.123456789;
    // The price is shown with every stored digit, not rounded.
    EXPECT_EQ(FormOf(precise, kFallbackPowerSaveState, true, Facts()).price, "0.123456789")
        << "a price is shown as it is stored, not rounded";
    form.soundFile.clear();
    // useProxy and autoMemDefrag are both off in this form, so these typed values must not reach
    // the settings (checked below).
    form.proxyAddress = "192.168.0.9";  // typed while the box is off: not taken
    form.memDefragPercent = "50";       // likewise
    form.customStandby = true;
    form.durations = {10, 10};
    form.price = "1.25";
    form.taskbarBar = true;
    form.taskbarChoice = "CPU温度";
    form.alertMargin = "5";
    form.forecast = false;

    // ApplyOptionForm returns the new settings, the power scheme and the taskbar value together.
    AppliedOptions applied = ApplyOptionForm(form, before, Facts());
    EXPECT_EQ(applied.settings.alertMargin, 5);
    EXPECT_FALSE(applied.settings.trendForecast);
    EXPECT_EQ(applied.settings.proxy.server, "10.1.1.1");
    EXPECT_EQ(applied.settings.memDefragPercent, 75);
    // An empty sound field is stored as the placeholder text rather than as an empty string.
    EXPECT_EQ(applied.settings.soundFile, kDefaultSoundText) << "an empty sound field stores the placeholder";
    EXPECT_DOUBLE_EQ(applied.settings.pricePerKWh, 1.25);
    // The 10-minute standby appears as 600 seconds in the scheme's first field.
    EXPECT_EQ(applied.scheme, (PowerSaveState{600, -1, 1, 1, -2}));
    EXPECT_EQ(applied.taskbarValue, TaskbarValue::CpuTemperature);
    // Writing then loading must give back equal settings, field for field.
    ASSERT_TRUE(WriteOptionSettings(store, applied.settings, false, true));
    EXPECT_EQ(LoadOptionSettings(store, false), applied.settings) << "every option reads back";

    // With the box ticked the proxy is taken; an empty password field keeps the stored one.
    form.useProxy = true;
    form.proxyPort = "8118";
    applied = ApplyOptionForm(form, applied.settings, Facts());
    EXPECT_EQ(applied.settings.proxy, (TProxySetting{true, "192.168.0.9", 8118, "old", "old secret"}));
    ASSERT_TRUE(WriteOptionSettings(store, applied.settings, false, true));
    // The written file must not contain the password in plain text, yet loading returns it
    // unchanged.
    const std::string file = test::ReadFile(m_dir / "Kestrix.set");
    EXPECT_EQ(file.find("old secret"), std::string::npos) << "the password is stored enciphered";
    EXPECT_EQ(LoadOptionSettings(store, false).proxy.password, "old secret");
    // A typed password replaces the stored one.
    form.proxyPassword = "new";
    EXPECT_EQ(ApplyOptionForm(form, applied.settings, Facts()).settings.proxy.password, "new");
}

TEST_F(OptionSettingsTest, DefaultsAreThoseOfAFreshInstallation) {
    OptionFacts facts = Facts();
    const OptionForm plain = DefaultOptionForm(facts);
    EXPECT_FALSE(plain.autoStart);
    EXPECT_FALSE(plain.taskbarBar);
    EXPECT_TRUE(plain.floatingMonitor);
    EXPECT_EQ(plain.thresholds, (std::array<std::string, 4>{"80", "85", "55", "75"}));
    EXPECT_EQ(plain.soundFile, kDefaultSoundText);
    EXPECT_EQ(plain.price, "0.48");
    EXPECT_TRUE(plain.screenSaverOff);
    EXPECT_FALSE(plain.lowerBrightness);
    EXPECT_FALSE(plain.customStandby || plain.customDisplayOff || plain.wallpaper || plain.useProxy);
    EXPECT_EQ(plain.driverSavePath, (m_dir / "DriverUpdate").string());
    // The lower-brightness default follows whether brightness can be changed.
    facts.brightnessAvailable = true;
    EXPECT_TRUE(DefaultOptionForm(facts).lowerBrightness);

    // A fresh store gives the same fields as the defaults (bar the ones the settings do not hold).
    SettingsStore store(Context());
    // The settings hold no taskbar flag or wallpaper value of their own, hence the adjustments
    // below before comparing.
    OptionForm loaded = FormOf(LoadOptionSettings(store, false), kFallbackPowerSaveState, true, Facts());
    loaded.taskbarBar = false;  // the loaded flag is always on; the default is off
    loaded.wallpaper = false;   // the engine's fallback has the wallpaper on
    EXPECT_EQ(loaded.proxyPort, "8080");
    loaded.proxyPort.clear();  // the defaults leave every proxy field empty
    EXPECT_EQ(loaded, plain);
}

}  // namespace
}  // namespace tessel
