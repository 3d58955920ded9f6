#pragma once
// What the temperature page shows besides the chart: the status of each sensor and the sentence
// under the chart, which sensor panels stand, and the two load gauges. Pure functions of the
// values the record store holds.
#include <array>
#include <cstdint>
#include <string>

#include "service/HardwareStores.h"

namespace tessel {

/// Windows colours (0x00BBGGRR) of the page.
inline constexpr std::uint32_t kStatusNormalColour = 2465878;
inline constexpr std::uint32_t kStatusAbnormalColour = 13260;
inline constexpr std::uint32_t kSettingsLinkColour = 13404979;
inline constexpr std::uint32_t kGaugeOnColour = 0x8000;
inline constexpr std::uint32_t kGaugeOffColour = 14869218;
inline constexpr std::uint32_t kStatusUnknownColour = 8421504;

/// The sensor panels of the page; board and battery share the fourth value.
enum class SensorPanel : std::uint8_t { Cpu = 0, Graphics = 1, Disk = 2, Board = 3, Battery = 4, Fan = 5 };
inline constexpr std::size_t kSensorPanelCount = 6;
using PanelVisibility = std::array<bool, kSensorPanelCount>;

/// At creation: a panel stands when its value is not -1; the board panel only outside battery
/// mode, the battery panel only in it.
PanelVisibility InitialPanels(const std::array<std::int32_t, SensorIndex::Count>& values, BoardOrBatteryMode mode);
/// On a refresh a hidden panel comes up when its value is not -1 (the disk panel: not 0); a shown
/// panel stays.
PanelVisibility RefreshedPanels(const PanelVisibility& shown,
                                const std::array<std::int32_t, SensorIndex::Count>& values, BoardOrBatteryMode mode);
bool AnyPanel(const PanelVisibility& panels);

struct StatusLabel {
    std::string text;  ///< "正常" or "异常"
    std::uint32_t colour = kStatusNormalColour;
    bool operator==(const StatusLabel&) const = default;
};

struct TemperatureStatus {
    /// Per panel (SensorPanel order). Battery and fan always read "正常"; a temperature the
    /// service reports as absent (0 or less) has no status.
    std::array<StatusLabel, kSensorPanelCount> labels;
    /// Per panel: "45 ℃", "2400 转/分", or "无传感器" for an absent temperature.
    std::array<std::string, kSensorPanelCount> values;
    int abnormalCount = 0;
    /// "TEMPERATURE_STATUS_NORMAL", "TEMPERATURE_STATUS_ABNORMAL", or empty (no sensor to judge).
    std::string picture;
    std::string sentence;
    std::uint32_t sentenceColour = kStatusNormalColour;
};

/// The warning thresholds of CPU, graphics, disk and board (below 1: none).
using StatusThresholds = SensorThresholds;

/// A sensor is abnormal when it has a threshold and its value is above it; the fourth value in
/// battery mode never is. The sentence names the one abnormal sensor, or says there are several;
/// without any temperature sensor it says that none was found, never that all is well.
TemperatureStatus BuildTemperatureStatus(const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode, const StatusThresholds& thresholds);

/// A load gauge: `rows` segment rows, all green, the top `greyRows` of them light grey.
struct LoadGauge {
    int rows = 0;
    int greyRows = 0;
    std::string text;
    bool operator==(const LoadGauge&) const = default;
};

inline constexpr int kCpuGaugeRows = 20;
inline constexpr int kMemoryGaugeRows = 19;

/// "<usage>%" over 20 rows.
LoadGauge CpuLoadGauge(std::int32_t usagePercent);
/// The used memory over 19 rows.
LoadGauge MemoryLoadGauge(std::int32_t loadPercent, std::uint64_t totalMegabytes);
/// Used memory = total × load ÷ 100 in MB: "%d MB" below 1024 MB, else the GB value as "%4.1f GB".
std::string UsedMemoryText(std::int32_t loadPercent, std::uint64_t totalMegabytes);

/// Where a gauge's rows and text sit on its picture.
struct GaugeRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};
struct GaugeLayout {
    std::array<GaugeRect, kCpuGaugeRows> rows{};  ///< the first `rowCount` are used, top first
    int rowCount = 0;
    GaugeRect text;
};
/// Rows two quarter-width cells wide and centred, each 0.8181818 × height ÷ 38 high, starting four
/// row heights from the top, one pixel apart; the text band from 0.8181818 of the height to two
/// pixels above the bottom.
GaugeLayout LayOutGauge(int rowCount, int pictureWidth, int pictureHeight);

}  // namespace tessel
