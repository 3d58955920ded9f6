/*
 * Tests the sensor table. DescriptorOf gives each warned sensor's part name, caption and threshold
 * setting, and SensorOfWindow maps a pop-up window index back to its sensor. One block field holds
 * either the board's or the battery's temperature, chosen by the sample's mode. Thresholds are
 * read from a SettingsStore, falling back to defaults when a setting is absent, and
 * BlockThresholds lays them out in five slots.
 */
#include "core/SensorModel.h"

#include <gtest/gtest.h>

#include <set>

#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

TEST(SensorModel, TheWarnedSensorsNameTheirWindowPartAndThreshold) {
    struct Case {
        WarningSensor sensor;
        const char* partName;
        const char* caption;
        SettingId setting;
    };
    const Case cases[] = {
        {WarningSensor::Cpu, "处理器", "CPU温度", SettingId::CPUWarnning},
        {WarningSensor::Graphics, "显卡", "显卡温度", SettingId::GPUWarnning},
        {WarningSensor::Disk, "硬盘", "硬盘温度", SettingId::HardDiskWarnning},
        {WarningSensor::Board, "主板", "主板温度", SettingId::MotherboardWarnning},
    };
    for (const Case& c : cases) {
        const SensorDescriptor& sensor = DescriptorOf(c.sensor);
        EXPECT_EQ(sensor.warning, c.sensor) << c.caption;
        EXPECT_EQ(sensor.partName, c.partName);
        EXPECT_EQ(sensor.caption, c.caption);
        EXPECT_EQ(sensor.thresholdSetting, c.setting);
        // The pop-up window of a sensor leads back to it.
        EXPECT_EQ(SensorOfWindow(static_cast<int>(c.sensor)), c.sensor);
    }
    EXPECT_EQ(SensorOfWindow(4), std::nullopt) << "window 4 is the memory report";
    EXPECT_EQ(SensorOfWindow(-1), std::nullopt);
}

TEST(SensorModel, TheSharedValueIsTheBoardsOrTheBatterysAsTheSampleSays) {
    EXPECT_EQ(DescriptorOf(SensorIndex::BoardOrBattery, BoardOrBatteryMode::Board).caption, "主板温度");
    // With no sample, the shared field is described as the board.
    EXPECT_EQ(DescriptorOf(SensorIndex::BoardOrBattery, BoardOrBatteryMode::NoSample).caption, "主板温度");
    const SensorDescriptor& battery = DescriptorOf(SensorIndex::BoardOrBattery, BoardOrBatteryMode::Battery);
    EXPECT_EQ(battery.caption, "电池温度");
    EXPECT_FALSE(battery.warning) << "the battery raises no warning";
    EXPECT_EQ(battery.blockOffset, GlobalDataLayout::kBatteryTemperature);
    EXPECT_EQ(DescriptorOf(SensorIndex::CpuFan).unit, SensorUnit::RevolutionsPerMinute);
    // Every sensor the block shows has a field of its own.
    std::set<std::size_t> offsets;
    for (const SensorDescriptor& sensor : SensorDescriptors()) {
        // Sensors without a block offset have no field in the shared block and are skipped.
        if (sensor.blockOffset) {
            EXPECT_TRUE(offsets.insert(*sensor.blockOffset).second) << sensor.caption;
        }
    }
    // Five distinct offsets mean that no two sensors share a field.
    EXPECT_EQ(offsets.size(), 5U);
}

TEST(SensorModel, ThresholdsComeFromTheSettingsWithTheFilesDefaults) {
    test::TempDir folder;
    SettingsContext context;
    // The file does not exist in the fresh folder, so every read falls back to its default.
    context.settingsFile = folder / "Kestrix.set";
    SettingsStore settings(context);
    EXPECT_EQ(ReadSensorThresholds(settings), DefaultSensorThresholds());
    EXPECT_EQ(DefaultSensorThresholds(), (SensorThresholds{80, 85, 55, 75}));
    ASSERT_TRUE(settings.WriteInteger(SettingId::HardDiskWarnning, 48));
    ASSERT_TRUE(settings.WriteInteger(SettingId::MotherboardWarnning, 66));
    EXPECT_EQ(ReadSensorThresholds(settings), (SensorThresholds{80, 85, 48, 66}));
    // Four thresholds fill five slots, and the fifth is zero.
    EXPECT_EQ(BlockThresholds({80, 85, 48, 66}), (std::array<std::int32_t, 5>{80, 85, 48, 66, 0}));
}

}  // namespace
}  // namespace tessel
