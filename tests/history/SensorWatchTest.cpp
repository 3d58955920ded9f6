/*
 * Tests SensorWatch, which turns each set of readings into threshold alerts and, when asked, trend
 * forecasts per part. It also tests HistorySamplesOf, which splits one snapshot into history
 * samples. The feed tests step time by 5 s, so 12 samples make a minute.
 */
#include "history/SensorWatch.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Thresholds by WarningSensor index: CPU 80, graphics 85, disk 55, board 75.
constexpr SensorThresholds kThresholds = {80, 85, 55, 75};

TEST(SensorWatch, ARisingPartIsForecastThenAlertsOnceWhileAStablePartSaysNothing) {
    SensorWatch watch;
    std::vector<std::string> lastLines;
    int alerts = 0;
    bool forecastBeforeAlert = false;
    // The processor rises a degree a minute from 70 over 14 minutes; the disk holds at 40.
    for (int i = 0; i <= 14 * 12; ++i) {
        // i / 12 raises the CPU by a degree every 12 samples, one minute of 5 s steps; at i = 168
        // it reaches 84, past 80.
        const std::int32_t cpu = 70 + i / 12;
        // The last argument turns forecasting on; the disk holds at 40 under its 55 with no rise,
        // so only the CPU may be forecast.
        const WatchOutcome outcome = watch.Feed({cpu, 0, 40, 0}, kThresholds, i * 5'000LL, true);
        for (const PartForecast& part : outcome.forecasts) EXPECT_EQ(part.sensor, WarningSensor::Cpu);
        if (!outcome.forecasts.empty() && alerts == 0) forecastBeforeAlert = true;
        alerts += static_cast<int>(outcome.alerts.size());
        // i = 66 is 330 s with the CPU at 70 + 5 = 75; at 1 °C a minute, 80 °C is about 5 minutes
        // away.
        if (i == 66) lastLines = ForecastLines(outcome.forecasts);  // at 75 °C, half a minute in
    }
    EXPECT_TRUE(forecastBeforeAlert);
    // From 81 on the CPU never cools, so it alerts once.
    EXPECT_EQ(alerts, 1);
    ASSERT_EQ(lastLines.size(), 1u);
    EXPECT_EQ(lastLines[0], "CPU温度约5分钟后达到80°C");
}

TEST(SensorWatch, NoForecastWhenItIsSwitchedOffButAlertsStill) {
    SensorWatch watch;
    int alerts = 0;
    for (int i = 0; i <= 14 * 12; ++i) {
        const WatchOutcome outcome = watch.Feed({70 + i / 12, 0, 0, 0}, kThresholds, i * 5'000LL, false);
        EXPECT_TRUE(outcome.forecasts.empty());
        alerts += static_cast<int>(outcome.alerts.size());
    }
    EXPECT_EQ(alerts, 1);
}

TEST(SensorWatch, AHistorySampleForEveryReadingOfTheSample) {
    SensorSnapshot snapshot;
    // In battery mode the fourth value becomes a Battery sample; the zero graphics and board
    // values and the -1 fan give no sample.
    snapshot.values = {62, 0, 41, 35, -1};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Battery;
    EXPECT_EQ(HistorySamplesOf(snapshot, 7),
              (std::vector<HistorySample>{
                  {7, HistorySensor::Cpu, 62}, {7, HistorySensor::Disk, 41}, {7, HistorySensor::Battery, 35}}));
    // In board mode the fourth value is a Board sample, and a fan at 0 is still recorded, unlike a
    // zero temperature.
    snapshot.values = {0, 70, 0, 48, 0};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    EXPECT_EQ(HistorySamplesOf(snapshot, 9),
              (std::vector<HistorySample>{
                  {9, HistorySensor::Graphics, 70}, {9, HistorySensor::Board, 48}, {9, HistorySensor::Fan, 0}}));
}

}  // namespace
}  // namespace tessel
