/*
 * Filters, windows and checks the points before fitting a straight line through them. Times are
 * taken in minutes before the newest point, so the slope is °C a minute and the line's value at 0
 * is the present one.
 */
#include "history/TrendForecast.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessel {

std::optional<ThresholdForecast> ForecastThreshold(std::span<const TrendPoint> points, double threshold) {
    if (threshold < 1 || points.empty()) return std::nullopt;
    std::vector<TrendPoint> recent;
    recent.reserve(points.size());
    for (const TrendPoint& point : points) {
        if (point.value > 0) recent.push_back(point);
    }
    if (recent.empty()) return std::nullopt;
    // Sorted by time so that back() is the newest; the five-minute window is measured from that
    // point, not from the call.
    std::ranges::sort(recent, {}, &TrendPoint::timeMs);
    const std::int64_t newest = recent.back().timeMs;
    std::erase_if(recent, [newest](const TrendPoint& point) { return newest - point.timeMs > kTrendWindowMs; });
    if (recent.size() < kMinimumTrendPoints || newest - recent.front().timeMs < kMinimumTrendSpanMs) {
        return std::nullopt;
    }
    // Compares the raw latest value, not the fitted line.
    if (recent.back().value >= threshold) return std::nullopt;

    // Least squares over minutes before the newest sample, centred for precision.
    const double n = static_cast<double>(recent.size());
    double meanT = 0;
    double meanV = 0;
    for (const TrendPoint& point : recent) {
        meanT += static_cast<double>(point.timeMs - newest) / 60'000.0;
        meanV += point.value;
    }
    meanT /= n;
    meanV /= n;
    double stt = 0;
    double stv = 0;
    double svv = 0;
    for (const TrendPoint& point : recent) {
        const double t = static_cast<double>(point.timeMs - newest) / 60'000.0 - meanT;
        const double v = point.value - meanV;
        stt += t * t;
        stv += t * v;
        svv += v * v;
    }
    if (stt <= 0 || svv <= 0) return std::nullopt;  // all at one moment, or perfectly flat
    const double slope = stv / stt;
    if (slope < kMinimumRisePerMinute) return std::nullopt;
    // Equals stv² / stt, so explained / svv is R².
    const double explained = slope * stv;  // the regression's sum of squares
    // Clamped at 0 so rounding cannot make the residual negative.
    const double residual = std::max(0.0, svv - explained);
    if (explained / svv < kMinimumFit) return std::nullopt;
    // The root mean square of the residuals, one per point.
    if (std::sqrt(residual / n) > kMaximumScatter) return std::nullopt;

    // The line's value rather than the raw sample: slope 0.5, line at 80, threshold 85 gives 10
    // minutes. A line already above the threshold gives 0.
    const double now = meanV + slope * (0 - meanT);  // the line at the newest sample
    return ThresholdForecast{std::max(0.0, (threshold - now) / slope), slope};
}

std::string ForecastSentence(std::string_view caption, const ThresholdForecast& forecast, int threshold) {
    // Half away from zero, at least 1: 0.3 gives 1, 2.5 gives 3.
    const long minutes = std::max(1L, std::lround(forecast.minutes));
    return std::string(caption) + "约" + std::to_string(minutes) + "分钟后达到" + std::to_string(threshold) + "°C";
}

}  // namespace tessel
