#pragma once
// What each sample means for the warned parts beyond the pop-ups: the desktop alerts that are due
// (ThresholdAlerts) and the forecasts of the time to each threshold (TrendForecast) from the
// readings of the last five minutes, which it keeps.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/SensorModel.h"
#include "history/HistoryStore.h"
#include "history/ThresholdAlerts.h"
#include "history/TrendForecast.h"
#include "service/SensorSnapshot.h"

namespace tessel {

struct PartForecast {
    WarningSensor sensor = WarningSensor::Cpu;
    ThresholdForecast forecast;
    std::int32_t threshold = 0;
};

struct WatchOutcome {
    std::vector<WarningSensor> alerts;
    /// Forecasts under kForecastShownBelowMinutes, in WarningSensor order.
    std::vector<PartForecast> forecasts;
};

class SensorWatch {
public:
    using Readings = std::array<std::int32_t, kWarningSensorCount>;

    void SetAlertMargin(std::int32_t margin) { m_alerts.SetMargin(margin); }

    /// One sample: `values` in WarningSensor order (below 1: no reading), `nowMs` on a steady
    /// clock. Forecasts are made only when `forecast` is on; alerts are always tracked.
    WatchOutcome Feed(const Readings& values, const SensorThresholds& thresholds, std::int64_t nowMs, bool forecast);

private:
    ThresholdAlerts m_alerts;
    std::deque<std::pair<std::int64_t, Readings>> m_recent;
};

/// The history's samples of a sensor sample taken at `timeMs`: every temperature that reads (above
/// 0; the board's or the battery's as the sample says) and the fan's speed when there is a fan.
std::vector<HistorySample> HistorySamplesOf(const SensorSnapshot& snapshot, std::int64_t timeMs);

/// "CPU温度约3分钟后达到85°C", one per forecast.
std::vector<std::string> ForecastLines(const std::vector<PartForecast>& forecasts);

}  // namespace tessel
