/*
 * Keeps an armed flag and a cool-down start per warned part and turns each round of readings into
 * the parts that alert now. Feed walks the parts in WarningSensor order, so the alerts come back
 * in that order.
 */
#include "history/ThresholdAlerts.h"

#include <algorithm>

namespace tessel {

ThresholdAlerts::ThresholdAlerts(std::int32_t margin, std::int64_t settleMs)
    : m_margin(std::max(1, margin)), m_settleMs(settleMs) {}

void ThresholdAlerts::SetMargin(std::int32_t margin) {
    m_margin = std::max(1, margin);
}

std::vector<WarningSensor> ThresholdAlerts::Feed(const std::array<std::int32_t, kWarningSensorCount>& values,
                                                 const SensorThresholds& thresholds, std::int64_t nowMs) {
    std::vector<WarningSensor> alerts;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        const std::int32_t value = values[i];
        const std::int32_t threshold = thresholds[i];
        if (value < 1 || threshold < 1) continue;
        Part& part = m_parts[i];
        if (part.armed) {
            // Strictly above: a value equal to the threshold never alerts.
            if (value > threshold) {
                alerts.push_back(static_cast<WarningSensor>(i));
                part.armed = false;
                part.coolSince.reset();
            }
            continue;
        }
        // With threshold 80 and margin 3, 78 restarts the cool-down, while 77 or lower counts
        // towards it.
        if (value > threshold - m_margin) {
            part.coolSince.reset();
            continue;
        }
        if (!part.coolSince) part.coolSince = nowMs;
        // Re-arming happens only on a later Feed: cool since 0 with a 30'000 ms settle time arms
        // at the first feed at 30'000 or later.
        if (nowMs - *part.coolSince >= m_settleMs) {
            part.armed = true;
            part.coolSince.reset();
        }
    }
    return alerts;
}

AlertText AlertTextOf(WarningSensor sensor, std::int32_t value, std::int32_t threshold) {
    const SensorDescriptor& descriptor = DescriptorOf(sensor);
    const std::string caption(descriptor.caption);
    return {"Tessel提醒你 - " + caption + "过高！", "当前的" + caption + "是 " + std::to_string(value) +
                                                        " 摄氏度，已超过报警温度 " + std::to_string(threshold) +
                                                        " 摄氏度。"};
}

}  // namespace tessel
