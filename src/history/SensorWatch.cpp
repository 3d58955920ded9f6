#include "history/SensorWatch.h"

namespace tessel {

WatchOutcome SensorWatch::Feed(const Readings& values, const SensorThresholds& thresholds, std::int64_t nowMs,
                               bool forecast) {
    WatchOutcome outcome;
    outcome.alerts = m_alerts.Feed(values, thresholds, nowMs);
    m_recent.emplace_back(nowMs, values);
    while (!m_recent.empty() && nowMs - m_recent.front().first > kTrendWindowMs) m_recent.pop_front();
    if (!forecast) return outcome;
    std::vector<TrendPoint> points;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        points.clear();
        for (const auto& [time, readings] : m_recent) points.push_back({time, static_cast<double>(readings[i])});
        const auto found = ForecastThreshold(points, thresholds[i]);
        if (found && found->minutes < kForecastShownBelowMinutes) {
            outcome.forecasts.push_back({static_cast<WarningSensor>(i), *found, thresholds[i]});
        }
    }
    return outcome;
}

std::vector<std::string> ForecastLines(const std::vector<PartForecast>& forecasts) {
    std::vector<std::string> lines;
    for (const PartForecast& part : forecasts) {
        lines.push_back(ForecastSentence(DescriptorOf(part.sensor).caption, part.forecast, part.threshold));
    }
    return lines;
}

}  // namespace tessel
