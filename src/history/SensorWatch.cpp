/*
 * Turns each sensor sample into what the rest of the program needs from it. Feed hands the
 * readings to the alert tracker, keeps a five-minute window of timed readings and, when asked,
 * fits a trend per warned part from that window. HistorySamplesOf maps a snapshot onto the
 * history's sensors, and ForecastLines turns forecasts into display sentences.
 */
#include "history/SensorWatch.h"

namespace tessel {

WatchOutcome SensorWatch::Feed(const Readings& values, const SensorThresholds& thresholds, std::int64_t nowMs,
                               bool forecast) {
    WatchOutcome outcome;
    // Alerts are fed on every call, before the forecast switch, so their arming state keeps up
    // even while forecasts are off.
    outcome.alerts = m_alerts.Feed(values, thresholds, nowMs);
    m_recent.emplace_back(nowMs, values);
    while (!m_recent.empty() && nowMs - m_recent.front().first > kTrendWindowMs) m_recent.pop_front();
    if (!forecast) return outcome;
    std::vector<TrendPoint> points;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        points.clear();
        // Readings below 1 are passed on as they are; ForecastThreshold drops values of 0 or less
        // itself.
        for (const auto& [time, readings] : m_recent) points.push_back({time, static_cast<double>(readings[i])});
        const auto found = ForecastThreshold(points, thresholds[i]);
        // Forecasts of ten minutes or more are dropped. Walking i upwards keeps the result in
        // WarningSensor order.
        if (found && found->minutes < kForecastShownBelowMinutes) {
            outcome.forecasts.push_back({static_cast<WarningSensor>(i), *found, thresholds[i]});
        }
    }
    return outcome;
}

std::vector<HistorySample> HistorySamplesOf(const SensorSnapshot& snapshot, std::int64_t timeMs) {
    std::vector<HistorySample> samples;
    const auto add = [&](HistorySensor sensor, std::int32_t value) { samples.push_back({timeMs, sensor, value}); };
    const auto& values = snapshot.values;
    if (values[SensorIndex::CpuTemperature] > 0) add(HistorySensor::Cpu, values[SensorIndex::CpuTemperature]);
    if (values[SensorIndex::GraphicsTemperature] > 0) {
        add(HistorySensor::Graphics, values[SensorIndex::GraphicsTemperature]);
    }
    if (values[SensorIndex::DiskTemperature] > 0) add(HistorySensor::Disk, values[SensorIndex::DiskTemperature]);
    // Board and battery share one reading; the mode decides which sensor gets it, and any other
    // mode records nothing.
    if (values[SensorIndex::BoardOrBattery] > 0) {
        if (snapshot.boardOrBatteryMode == BoardOrBatteryMode::Battery) {
            add(HistorySensor::Battery, values[SensorIndex::BoardOrBattery]);
        } else if (snapshot.boardOrBatteryMode == BoardOrBatteryMode::Board) {
            add(HistorySensor::Board, values[SensorIndex::BoardOrBattery]);
        }
    }
    // A fan at 0 (stopped) is still recorded; only a negative value is left out.
    if (values[SensorIndex::CpuFan] >= 0) add(HistorySensor::Fan, values[SensorIndex::CpuFan]);
    return samples;
}

std::vector<std::string> ForecastLines(const std::vector<PartForecast>& forecasts) {
    std::vector<std::string> lines;
    for (const PartForecast& part : forecasts) {
        lines.push_back(ForecastSentence(DescriptorOf(part.sensor).caption, part.forecast, part.threshold));
    }
    return lines;
}

}  // namespace tessel
