/*
 * Tests ForecastThreshold, which fits recent readings of one sensor and gives the minutes until a
 * threshold together with the rise per minute. It gives nothing when the rise is flat, falling,
 * too slow or too noisy, when there are too few samples or too short a span, when the reading is
 * already above, or when there is no threshold. ForecastSentence turns a forecast into a line of
 * text.
 */
#include "history/TrendForecast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tessel {
namespace {

// Samples every 5 s over `minutes`, newest last, each value rounded to a whole degree as the
// sensors give them.
std::vector<TrendPoint> Series(double minutes, const std::function<double(double minute, int index)>& value) {
    std::vector<TrendPoint> points;
    // Five minutes at 12 samples a minute gives 61 points; the +1 takes both ends.
    const int count = static_cast<int>(minutes * 12) + 1;
    for (int i = 0; i < count; ++i) {
        const double minute = i / 12.0;
        // Rounding turns a slow rise into steps, e.g. at 0.5 °C a minute the value moves a degree
        // every two minutes.
        points.push_back({1'000'000 + i * 5'000LL, std::round(value(minute, i))});
    }
    return points;
}

TEST(TrendForecast, ASteadyRiseGivesTheMinutesToTheThreshold) {
    struct Case {
        const char* what;
        double start;
        double perMinute;
        double threshold;
        double minutes;  // from the latest sample
    };
    // Minutes count from the last sample: 70 + 1 × 5 = 75 is 5 below 80 at 1 °C a minute, giving
    // 5; 72.5 + 0.5 × 5 = 75 is 4 below 79, giving 8.
    const Case cases[] = {
        {"1 °C a minute, 5 below", 70, 1, 80, 5},
        {"2 °C a minute, 10 below", 60, 2, 80, 5},
        {"half a degree a minute, 4 below", 72.5, 0.5, 79, 8},
        {"just under the threshold", 75, 1, 80.5, 0.5},
    };
    for (const Case& c : cases) {
        const auto points = Series(5, [&](double minute, int) { return c.start + c.perMinute * minute; });
        const auto forecast = ForecastThreshold(points, c.threshold);
        ASSERT_TRUE(forecast) << c.what;
        // The 0.35-minute tolerance allows for each sample's rounding.
        EXPECT_NEAR(forecast->minutes, c.minutes, 0.35) << c.what;
        EXPECT_NEAR(forecast->risePerMinute, c.perMinute, 0.05) << c.what;
    }
}

TEST(TrendForecast, NothingWhenTheTrendSaysNothing) {
    struct Case {
        const char* what;
        std::vector<TrendPoint> points;
        double threshold;
    };
    // Each case fails for one reason: already above ends at 82; too few samples has 5 points over
    // 0.4 minutes; too short a span has 19 points over 1.5 minutes, so a span is required besides
    // a count.
    const Case cases[] = {
        {"flat", Series(5, [](double, int) { return 70.0; }), 80},
        {"flat with a degree of jitter", Series(5, [](double, int i) { return 70.0 + (i % 2); }), 80},
        {"falling", Series(5, [](double minute, int) { return 78 - minute; }), 80},
        {"too slow a rise", Series(5, [](double minute, int) { return 70 + 0.1 * minute; }), 80},
        {"noisy", Series(5, [](double minute, int i) { return 70 + minute + (i % 2 ? 4 : -4); }), 80},
        {"too few samples", Series(0.4, [](double minute, int) { return 70 + 2 * minute; }), 80},
        {"too short a span", Series(1.5, [](double minute, int) { return 70 + 2 * minute; }), 80},
        {"already above", Series(5, [](double minute, int) { return 77 + minute; }), 80},
        {"no threshold", Series(5, [](double minute, int) { return 70 + minute; }), 0},
        {"no samples", {}, 80},
    };
    for (const Case& c : cases) EXPECT_FALSE(ForecastThreshold(c.points, c.threshold)) << c.what;
}

TEST(TrendForecast, OnlyTheLastFiveMinutesOfReadingsCount) {
    // A long flat stretch, then a clear rise for the last four minutes; missing readings (0) and
    // the order of the points do not matter.
    auto points = Series(20, [](double minute, int) { return minute < 16 ? 60 : 60 + 2 * (minute - 16); });
    // A 0 near the newest end must be skipped as a missing reading rather than fitted as a drop.
    points[points.size() - 3].value = 0;
    // With the newest first, the fit must go by the times, not the positions.
    std::reverse(points.begin(), points.end());
    // From minute 16 the value rises 2 °C a minute to 68 at minute 20; 8 below 76 gives 4 minutes,
    // and the flat minute at the start of the five-minute window explains the 0.6 tolerance.
    const auto forecast = ForecastThreshold(points, 76);
    ASSERT_TRUE(forecast);
    EXPECT_NEAR(forecast->minutes, 4, 0.6);
}

TEST(TrendForecast, Sentence) {
    // Minutes round to the nearest whole, 2.6 to 3, and 0.2 shows as 1 rather than 0.
    EXPECT_EQ(ForecastSentence("CPU温度", {2.6, 1}, 85), "CPU温度约3分钟后达到85°C");
    EXPECT_EQ(ForecastSentence("硬盘温度", {0.2, 3}, 55), "硬盘温度约1分钟后达到55°C");
}

}  // namespace
}  // namespace tessel
