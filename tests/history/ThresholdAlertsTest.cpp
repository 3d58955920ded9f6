/*
 * Tests ThresholdAlerts: a part alerts when its reading goes above its threshold, then stays
 * disarmed until it has read at or below threshold minus the margin for long enough. The cases
 * feed the CPU every 5 s and count alert events. Separate checks cover parts that alert
 * independently, a zero threshold that means no alert, and the alert text.
 */
#include "history/ThresholdAlerts.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

constexpr SensorThresholds kThresholds = {80, 85, 55, 75};

// Feeds the CPU value every 5 s from `startMs`; the alerts raised, by their time.
std::vector<std::int64_t> FeedCpu(ThresholdAlerts& alerts, const std::vector<std::int32_t>& values,
                                  std::int64_t startMs = 0) {
    std::vector<std::int64_t> raised;
    std::int64_t now = startMs;
    for (const std::int32_t value : values) {
        // Feed returns the parts alerted on this reading; only the time of a non-empty result is
        // kept, so the size counts alert events.
        if (!alerts.Feed({value, 0, 0, 0}, kThresholds, now).empty()) raised.push_back(now);
        now += 5'000;
    }
    return raised;
}

std::vector<std::int32_t> Repeat(std::int32_t value, int times) {
    return std::vector<std::int32_t>(static_cast<std::size_t>(times), value);
}

std::vector<std::int32_t> Join(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ThresholdAlerts, AlertOnceAndAgainOnlyAfterCoolingDownLongEnough) {
    struct Case {
        const char* what;
        std::int32_t margin;
        std::vector<std::int32_t> values;
        std::size_t alerts;
    };
    std::vector<std::int32_t> hovering;
    // Alternating 81 and 79 never reaches 77 (80 − 3), so only the first 81 alerts.
    for (int i = 0; i < 120; ++i) hovering.push_back(i % 2 ? 81 : 79);
    // With threshold 80 and margin 3 the re-arm level is 77. Seven 77s at 5 s steps span 5 s to 35
    // s, 30 s of cooling, and re-arm; six span only 25 s. A 79 in between restarts the count.
    // Margin 5 needs 75, and a 0 reading neither cools nor heats.
    const Case cases[] = {
        {"hovering a degree either side for ten minutes", 3, hovering, 1},
        {"at the threshold is not above it", 3, Repeat(80, 20), 0},
        {"cooled to the margin for 30 s, then hot again", 3, Join({{81}, Repeat(77, 7), {81}}), 2},
        {"cooled to the margin for 25 s only", 3, Join({{81}, Repeat(77, 6), {81}}), 1},
        {"cooling interrupted restarts the wait", 3,
         Join({{81}, Repeat(77, 4), {79}, Repeat(77, 4), {81}, Repeat(77, 7), {81}}), 2},
        {"one degree above the margin never re-arms", 3, Join({{81}, Repeat(78, 20), {81}}), 1},
        {"a wider margin asks for more", 5, Join({{81}, Repeat(77, 20), {81}, Repeat(75, 7), {81}}), 2},
        {"no reading changes nothing", 3, Join({{81}, Repeat(0, 20), {81}}), 1},
    };
    for (const Case& c : cases) {
        ThresholdAlerts alerts(c.margin);
        EXPECT_EQ(FeedCpu(alerts, c.values).size(), c.alerts) << c.what;
    }
}

TEST(ThresholdAlerts, EachPartOnItsOwnAndNoneWithoutAThreshold) {
    ThresholdAlerts alerts;
    SensorThresholds thresholds = kThresholds;
    // The board threshold set to 0, so the board at 90 stays armed and silent.
    thresholds[static_cast<std::size_t>(WarningSensor::Board)] = 0;
    EXPECT_EQ(alerts.Feed({81, 86, 50, 90}, thresholds, 0),
              (std::vector<WarningSensor>{WarningSensor::Cpu, WarningSensor::Graphics}));
    // CPU and graphics are still above and disarmed, so they stay silent; only the disk crossing
    // 55 alerts.
    EXPECT_EQ(alerts.Feed({81, 86, 56, 90}, thresholds, 5'000), std::vector<WarningSensor>{WarningSensor::Disk});
    EXPECT_FALSE(alerts.Armed(WarningSensor::Cpu));
    EXPECT_TRUE(alerts.Armed(WarningSensor::Board));
}

TEST(ThresholdAlerts, Text) {
    const AlertText text = AlertTextOf(WarningSensor::Cpu, 86, 80);
    EXPECT_EQ(text.title, "Tessel提醒你 - CPU温度过高！");
    EXPECT_EQ(text.text, "当前的CPU温度是 86 摄氏度，已超过报警温度 80 摄氏度。");
}

}  // namespace
}  // namespace tessel
