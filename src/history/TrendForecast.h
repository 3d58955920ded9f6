#pragma once
// How long until a warmed-up part reaches its warning threshold, from the trend of its recent
// samples. A straight line is fitted (least squares) to the samples of the last five minutes; the
// forecast is given only when that line says something:
// - at least kMinimumTrendPoints samples above 0 °C spanning at least kMinimumTrendSpanMs;
// - rising by at least kMinimumRisePerMinute °C a minute (a flat or falling part never gets there);
// - a good fit: the line explains at least kMinimumFit of the variance (R²) and the samples stray
//   from it by at most kMaximumScatter °C (standard deviation), so a noisy sensor forecasts nothing;
// - the latest sample still below the threshold (above it, the alert speaks instead).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::int64_t kTrendWindowMs = 5 * 60'000;
inline constexpr std::size_t kMinimumTrendPoints = 12;
inline constexpr std::int64_t kMinimumTrendSpanMs = 2 * 60'000;
inline constexpr double kMinimumRisePerMinute = 0.25;
inline constexpr double kMinimumFit = 0.6;
inline constexpr double kMaximumScatter = 1.5;
/// Forecasts further away than this are not shown.
inline constexpr double kForecastShownBelowMinutes = 10;

struct TrendPoint {
    std::int64_t timeMs = 0;
    double value = 0;
};

struct ThresholdForecast {
    double minutes = 0;        ///< until the line reaches the threshold, from the latest sample (≥ 0)
    double risePerMinute = 0;  ///< the line's slope, °C a minute
};

/// The forecast for `points` (any order) against `threshold` (below 1: none).
std::optional<ThresholdForecast> ForecastThreshold(std::span<const TrendPoint> points, double threshold);

/// "CPU温度约3分钟后达到85°C": the minutes rounded to the nearest whole one, at least 1.
std::string ForecastSentence(std::string_view caption, const ThresholdForecast& forecast, int threshold);

}  // namespace tessel
