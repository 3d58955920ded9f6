#pragma once
// Desktop alerts for the warned parts that neither miss a slow rise nor flap around a threshold.
// A part alerts when its value goes above its threshold while armed, and is then disarmed: it is
// armed again only once it has stayed at or below threshold − margin for the settle time. So a
// value hovering a degree either side of the threshold alerts once, and a part that cooled down
// properly and heats up again alerts again.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SensorModel.h"

namespace tessel {

inline constexpr std::int32_t kDefaultAlertMargin = 3;
inline constexpr std::int64_t kAlertSettleMs = 30'000;

class ThresholdAlerts {
public:
    explicit ThresholdAlerts(std::int32_t margin = kDefaultAlertMargin, std::int64_t settleMs = kAlertSettleMs);

    /// Degrees below the threshold a part must fall to be armed again (at least 1).
    void SetMargin(std::int32_t margin);

    /// The parts that alert now. `values` and `thresholds` in WarningSensor order; a value below 1
    /// (no reading) or a threshold below 1 (none) leaves its part as it was.
    std::vector<WarningSensor> Feed(const std::array<std::int32_t, kWarningSensorCount>& values,
                                    const SensorThresholds& thresholds, std::int64_t nowMs);

    bool Armed(WarningSensor sensor) const { return m_parts[static_cast<std::size_t>(sensor)].armed; }

private:
    struct Part {
        bool armed = true;
        std::optional<std::int64_t> coolSince;  ///< when it last fell to threshold − margin or below
    };
    std::int32_t m_margin;
    std::int64_t m_settleMs;
    std::array<Part, kWarningSensorCount> m_parts{};
};

struct AlertText {
    std::string title;
    std::string text;
};

/// "Tessel提醒你 - CPU温度过高！" / "当前的CPU温度是 86 摄氏度，已超过报警温度 80 摄氏度。"
AlertText AlertTextOf(WarningSensor sensor, std::int32_t value, std::int32_t threshold);

}  // namespace tessel
