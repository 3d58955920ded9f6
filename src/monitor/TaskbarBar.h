#pragma once
// What the taskbar sensor bar and the desk band show for the chosen sensor, and the bar's 500 ms
// tick: the value with its unit and fill colour, the status line, the balloon text and the
// low-battery balloon with its 120-second pause. Plain rules over plain values, so both displays
// (the bar in this program, the band in its own process) and the tests share them.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "monitor/TaskbarSensor.h"

namespace tessel {

class GlobalDataView;

/// The fill picture of the bar: normal, good, warning.
enum class BarFill : std::uint8_t { Blue = 0, Green = 1, Red = 2 };

/// The status line of a battery at 15 % or below on battery power.
inline constexpr std::string_view kLowBatteryText = "电池电量不足15%，如果需要继\r续使用电脑，请插上交流电源。";
/// The unit text before the first value: the bar shows "Tessel" on a full green fill.
inline constexpr std::string_view kBarStartUnit = "Tessel";
/// The fill is this many pixels wide at 100.
inline constexpr int kBarFillWidth = 49;
/// A second low-battery balloon waits this long after the first.
inline constexpr std::chrono::seconds kLowBatteryBalloonPause{120};

/// The values the displays read at a tick.
struct BarInputs {
    int kind = 0;  ///< the taskbar sensor kind 1–8 (0: none chosen)
    std::int32_t cpuTemperature = -1;
    std::int32_t graphicsTemperature = -1;
    std::int32_t diskTemperature = -1;
    std::int32_t boardTemperature = -1;
    std::int32_t batteryTemperature = -1;
    std::int32_t memoryLoad = -1;
    std::int32_t cpuUsage = -1;
    std::array<std::int32_t, 4> thresholds{};  ///< CPU, graphics, disk, board
    BatteryTexts battery;
    double energySaved = 0;  ///< kWh
    double moneySaved = 0;   ///< yuan
    bool chineseUi = true;
};

/// The displays' inputs as the shared monitor block holds them (a band reads nothing else).
BarInputs BarInputsOf(const GlobalDataView& block);

/// The chosen sensor's reading; nothing when its value is not available (the display then stays
/// as it was).
struct BarReading {
    int value = 0;
    std::string unit;  ///< "℃" or "%"
    BarFill fill = BarFill::Green;
    bool batteryFrame = false;
    bool lowBattery = false;  ///< on battery at 15 % or below
    std::string statusLine;
    bool operator==(const BarReading&) const = default;
};
std::optional<BarReading> ReadingOf(const BarInputs& inputs);

/// The text drawn on a display: the value and its unit, or "Tessel" before any value.
std::string BarText(int value, std::string_view unit);

/// "\r累计已节省电费: …元\r累计已节约电能: …度" (width 4, 5 decimals) when energy was saved, else "".
std::string SavingsLines(double energySaved, double moneySaved);

/// The taskbar sensor bar's state, advanced by Tick every 500 ms.
class TaskbarBarModel {
public:
    using Clock = std::chrono::steady_clock;

    /// What a tick asks of the window.
    struct TickResult {
        bool redraw = false;
        bool showBalloon = false;    ///< ShowNotification(balloon title, balloon text, "BatteryWarnning")
        bool hideAllPopups = false;  ///< the low battery is over
        bool warningRaised = false;
    };

    /// `wanted` is "SensorInTaskbar"; `sensorStatusText` the hardware page's status lines.
    TickResult Tick(const BarInputs& inputs, bool wanted, const std::string& sensorStatusText, Clock::time_point now);

    int Value() const { return m_value; }
    const std::string& Unit() const { return m_unit; }
    BarFill Fill() const { return m_fill; }
    bool BatteryFrame() const { return m_batteryFrame; }
    const std::string& StatusLine() const { return m_statusLine; }
    const std::string& BalloonTitle() const { return m_balloonTitle; }
    const std::string& BalloonText() const { return m_balloonText; }
    /// The text on the bar and the width of its fill in pixels.
    std::string Text() const { return BarText(m_value, m_unit); }
    int FillWidth() const;

private:
    int m_value = 100;
    int m_drawnValue = -1;
    std::string m_unit = std::string(kBarStartUnit);
    BarFill m_fill = BarFill::Blue;
    bool m_batteryFrame = false;
    std::string m_statusLine;
    std::string m_drawnStatusLine;
    std::string m_balloonTitle;
    std::string m_drawnBalloonTitle;
    std::string m_balloonText;
    std::optional<Clock::time_point> m_lastBalloon;
};

}  // namespace tessel
