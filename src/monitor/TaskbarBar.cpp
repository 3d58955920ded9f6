/*
 * Turns the shared block's values into what the taskbar bar and the desk band display. BarInputsOf
 * copies the block into BarInputs, and ReadingOf picks the chosen sensor's value, unit, fill and
 * status line. TaskbarBarModel::Tick keeps that reading as the bar's state and builds the balloon
 * text. It then decides whether to redraw, show the low-battery balloon or hide the popups. The
 * m_drawn* members hold what was last drawn, so a tick that changes neither the value, the status
 * line nor the balloon title asks for nothing.
 */
#include "monitor/TaskbarBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GlobalDataLayout.h"
#include "core/TextHelpers.h"
#include "monitor/TGlobalData.h"

namespace tessel {

namespace L = GlobalDataLayout;

namespace {

constexpr std::string_view kMainsPower = "交流电源";

struct TemperatureChoice {
    int kind;
    std::string_view name;
    // Pointer to the BarInputs field that holds this kind's temperature.
    std::int32_t BarInputs::*value;
    int threshold;  // index into the thresholds; -1: always blue
};

// Kinds 1, 6 and 7 are handled outside this table; the battery temperature has no threshold, so it
// is never red.
constexpr TemperatureChoice kTemperatures[] = {
    {2, kSensorCpuTemperature, &BarInputs::cpuTemperature, 0},
    {3, kSensorGraphicsTemperature, &BarInputs::graphicsTemperature, 1},
    {4, kSensorDiskTemperature, &BarInputs::diskTemperature, 2},
    {5, kSensorBoardTemperature, &BarInputs::boardTemperature, 3},
    {8, kSensorBatteryTemperature, &BarInputs::batteryTemperature, -1},
};

std::string Fixed(double value) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%*.*f", 4, 5, value);
    return text;
}

// The battery line of the balloon when the bar shows another value.
std::string BatteryLine(const BatteryTexts& battery) {
    // On mains power the battery line is the power state alone, without any time.
    if (battery.powerState == kMainsPower) return std::string(kMainsPower);
    if (battery.powerState == kPowerStateCharging) {
        return battery.timeToFull.empty() ? std::string(kPowerStateCharging)
                                          : std::string(kPowerStateCharging) + ": " + battery.timeToFull;
    }
    if (!battery.powerState.empty()) return battery.powerState;
    // On battery (empty power state) a level of 15 or less yields the low-battery text, which Tick
    // then uses alone as the balloon text.
    return battery.chargeLevel > 15 ? battery.remainingTime : std::string(kLowBatteryText);
}

}  // namespace

BarInputs BarInputsOf(const GlobalDataView& block) {
    BarInputs inputs;
    inputs.kind = block.Byte(L::kTaskbarSensorKind);
    // The byte comes from another process; any value above 8 is taken as no choice.
    if (inputs.kind > 8) inputs.kind = 0;
    inputs.cpuTemperature = block.Int(L::kCpuTemperature);
    inputs.graphicsTemperature = block.Int(L::kGraphicsTemperature);
    inputs.diskTemperature = block.Int(L::kDiskTemperature);
    inputs.boardTemperature = block.Int(L::kBoardTemperature);
    inputs.batteryTemperature = block.Int(L::kBatteryTemperature);
    inputs.memoryLoad = block.Int(L::kMemoryLoad);
    inputs.cpuUsage = block.Int(L::kCpuUsage);
    for (std::size_t i = 0; i < inputs.thresholds.size(); ++i) {
        // The thresholds are consecutive 4-byte integers from kThresholds, in the order CPU,
        // graphics, disk, board.
        inputs.thresholds[i] = block.Int(L::kThresholds + 4 * i);
    }
    inputs.battery.chargeLevel = block.Int(L::kBatteryLevel);
    // A level of 0 or below counts as no battery.
    inputs.battery.batteryPresent = inputs.battery.chargeLevel > 0;
    inputs.battery.powerState = block.Text(L::kBatteryPowerState);
    inputs.battery.timeToFull = block.Text(L::kBatteryChargingTime);
    inputs.battery.remainingTime = block.Text(L::kBatteryRemainingTime);
    inputs.energySaved = block.Double(L::kEnergySaved);
    inputs.moneySaved = block.Double(L::kMoneySaved);
    return inputs;
}

std::optional<BarReading> ReadingOf(const BarInputs& inputs) {
    BarReading reading;
    if (inputs.kind == 1) {
        if (!inputs.battery.batteryPresent) return std::nullopt;
        reading.value = inputs.battery.chargeLevel;
        reading.unit = "%";
        reading.batteryFrame = true;
        reading.statusLine = GetBatteryStatusText(inputs.battery);
        // On battery power (no power state) the level decides; on mains or charging it is good.
        if (inputs.battery.powerState.empty() && reading.value >= 1 && reading.value <= 25) {
            reading.fill = reading.value <= 15 ? BarFill::Red : BarFill::Blue;
            reading.lowBattery = reading.value <= 15;
        }
        return reading;
    }
    for (const TemperatureChoice& choice : kTemperatures) {
        if (choice.kind != inputs.kind) continue;
        const std::int32_t value = inputs.*choice.value;
        // A temperature of 0 or below is unmeasured; returning nothing leaves the bar as it was.
        if (value <= 0) return std::nullopt;
        reading.value = value;
        reading.unit = "℃";
        // Red only strictly above the threshold: with a threshold of 80, 80 ℃ is blue and 81 ℃
        // red.
        const bool hot = choice.threshold >= 0 && value > inputs.thresholds[static_cast<std::size_t>(choice.threshold)];
        reading.fill = hot ? BarFill::Red : BarFill::Blue;
        reading.statusLine = std::string(choice.name) + ": " + FormatTemperature(value, inputs.chineseUi);
        return reading;
    }
    if (inputs.kind == 6 || inputs.kind == 7) {
        const std::int32_t value = inputs.kind == 6 ? inputs.memoryLoad : inputs.cpuUsage;
        // A load outside 0–100 is treated as unavailable.
        if (value < 0 || value > 100) return std::nullopt;
        reading.value = value;
        reading.unit = "%";
        reading.statusLine =
            std::string(inputs.kind == 6 ? kSensorMemoryLoad : kSensorCpuUsage) + ": " + std::to_string(value);
        return reading;
    }
    return std::nullopt;
}

std::string BarText(int value, std::string_view unit) {
    // Before any reading the unit is still the start text, and the bar shows that text without a
    // number.
    if (unit == kBarStartUnit) return std::string(kBarStartUnit);
    return std::to_string(value) + std::string(unit);
}

std::string SavingsLines(double energySaved, double moneySaved) {
    // The negated comparison also rejects NaN; zero or negative savings add nothing.
    if (!(energySaved > 0)) return {};
    // Rounds to the 5 decimals that Fixed prints: 12.3456789 becomes 12.34568.
    const double money = std::round(moneySaved * 100000.0) / 100000.0;
    return "\r累计已节省电费: " + Fixed(money) + "元\r累计已节约电能: " + Fixed(energySaved) + "度";
}

int TaskbarBarModel::FillWidth() const {
    // The start text fills the full width; otherwise the value is clamped to 0–100 and scaled with
    // integer division, so 50 gives 50 × 49 / 100 = 24 pixels.
    if (m_unit == kBarStartUnit) return kBarFillWidth;
    return std::clamp(m_value, 0, 100) * kBarFillWidth / 100;
}

TaskbarBarModel::TickResult TaskbarBarModel::Tick(const BarInputs& inputs, bool wanted,
                                                  const std::string& sensorStatusText, Clock::time_point now) {
    TickResult result;
    // When the bar is not wanted no reading is taken, and the value, unit and fill keep their last
    // state.
    std::optional<BarReading> reading = wanted ? ReadingOf(inputs) : std::nullopt;
    if (reading) {
        m_value = reading->value;
        m_unit = reading->unit;
        m_fill = reading->fill;
        m_batteryFrame = reading->batteryFrame;
        if (reading->lowBattery) {
            // The battery line becomes the balloon's title; the status line warns.
            m_balloonTitle = reading->statusLine;
            m_statusLine = std::string(kLowBatteryText);
            result.warningRaised = true;
        } else {
            m_statusLine = reading->statusLine;
        }
    } else if (m_unit == kBarStartUnit) {
        m_fill = BarFill::Green;
    }

    // The balloon: the status line, the battery line when the bar shows something else, then the
    // hardware page's status lines and the savings.
    const bool batteryChoice = inputs.kind == 1 && inputs.battery.batteryPresent;
    // Without hardware status lines the balloon shows only the bar's status line.
    if (sensorStatusText.empty()) {
        m_balloonText = m_statusLine;
    } else if (batteryChoice) {
        // While the warning is raised the balloon carries the warning alone.
        m_balloonText = result.warningRaised ? m_statusLine : m_statusLine + "\r" + sensorStatusText;
    } else if (inputs.battery.batteryPresent) {
        const std::string line = BatteryLine(inputs.battery);
        // A battery not shown on the bar puts its line first, or the low-battery text alone when
        // it is low.
        m_balloonText = line == kLowBatteryText ? line : line + "\r" + sensorStatusText;
    } else {
        m_balloonText = sensorStatusText;
    }
    m_balloonText += SavingsLines(inputs.energySaved, inputs.moneySaved);

    const bool valueChanged = m_value != m_drawnValue;
    const bool changed = valueChanged || m_statusLine != m_drawnStatusLine || m_balloonTitle != m_drawnBalloonTitle;
    // A raised warning always comes with the battery shown on the bar. In that case the tick
    // redraws and considers a balloon only when the level itself moved, and the drawn state stays
    // as it was.
    if (!changed || (result.warningRaised && !valueChanged && batteryChoice)) return result;

    result.redraw = true;
    if (result.warningRaised) {
        // The first warning shows a balloon at once; a later one only when more than 120 s have
        // passed since the last one shown. Balloons come at t = 0 s and t = 121 s, but none at t =
        // 100 s.
        if (!m_lastBalloon || now - *m_lastBalloon > kLowBatteryBalloonPause) {
            result.showBalloon = true;
            m_lastBalloon = now;
        }
    } else if (m_drawnStatusLine == kLowBatteryText) {
        // The drawn status line was the warning and the new one is not, so the window is asked to
        // hide the popups.
        result.hideAllPopups = true;
    }
    // Recorded only when a redraw is requested, so the next tick compares against what was
    // actually drawn.
    m_drawnValue = m_value;
    m_drawnStatusLine = m_statusLine;
    m_drawnBalloonTitle = m_balloonTitle;
    return result;
}

}  // namespace tessel
