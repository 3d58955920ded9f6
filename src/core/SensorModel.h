#pragma once
// The sensors the program watches, described once: where each value sits among the current
// values, its unit, the warning it raises and the setting that holds its threshold, the names the
// pages, pop-ups and tray give it, and where the shared monitor block shows it. Every reader of a
// sensor (the pages, the pop-ups, the warnings, power saving, the tray and the companions' block)
// goes through this table instead of keeping names or positions of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/GlobalDataLayout.h"
#include "settings/SettingIndex.h"

namespace tessel {

class SettingsStore;

/// Indexes of the current sensor values and of their statistics.
struct SensorIndex {
    enum : std::size_t { CpuTemperature, GraphicsTemperature, DiskTemperature, BoardOrBattery, CpuFan, Count };
};

/// What the board-or-battery value holds.
enum class BoardOrBatteryMode : std::int32_t { NoSample = 0, Board = 1, Battery = 2 };

/// The warned sensors; the value is also the pop-up window that warns of it.
enum class WarningSensor : std::uint8_t { Cpu = 0, Graphics = 1, Disk = 2, Board = 3 };
inline constexpr std::size_t kWarningSensorCount = 4;

/// The warning thresholds (°C) in WarningSensor order; below 1 means none.
using SensorThresholds = std::array<std::int32_t, kWarningSensorCount>;

enum class SensorUnit : std::uint8_t { Celsius, RevolutionsPerMinute };

/// Which reading of the board-or-battery value a descriptor stands for.
enum class SensorSlotUse : std::uint8_t { Always, Board, Battery };

struct SensorDescriptor {
    /// The value's index among the current values and statistics.
    std::size_t index = 0;
    /// Board and battery share one value; the mode of the sample says which it holds.
    SensorSlotUse use = SensorSlotUse::Always;
    SensorUnit unit = SensorUnit::Celsius;
    /// The warning it raises above its threshold; none for the battery and the fan.
    std::optional<WarningSensor> warning;
    /// The setting of section "Sensor" that holds the threshold.
    std::optional<SettingId> thresholdSetting;
    /// "CPU温度": the gauges, panels and status labels.
    std::string_view caption;
    /// "主硬盘温度: ": the start of its line in the status text and the tray tooltip.
    std::string_view statusLine;
    /// "处理器": the part a warning names.
    std::string_view partName;
    /// "CPU": how the pop-up names it ("当前的CPU温度是 …", "CPU温度过高！").
    std::string_view shortName;
    /// The hint of a gauge whose sensor is missing.
    std::string_view missingHint;
    /// Where the shared monitor block shows the raw value; none for the fan.
    std::optional<std::size_t> blockOffset;
};

/// CPU, graphics, disk, board, battery and fan, in that order.
std::span<const SensorDescriptor> SensorDescriptors();

/// The descriptor of a warned sensor.
const SensorDescriptor& DescriptorOf(WarningSensor sensor);
/// The descriptor of a value index; the board-or-battery value by its mode (the board's while no
/// sample said otherwise).
const SensorDescriptor& DescriptorOf(std::size_t index, BoardOrBatteryMode mode = BoardOrBatteryMode::Board);

/// The warned sensor of a pop-up window; nothing for the memory report (window 4) and others.
std::optional<WarningSensor> SensorOfWindow(int window);

/// The thresholds a fresh settings file holds.
SensorThresholds DefaultSensorThresholds();
/// The thresholds of the settings: the one place the program reads them.
SensorThresholds ReadSensorThresholds(SettingsStore& settings);
/// The block's five threshold fields: the four thresholds and a 0.
std::array<std::int32_t, GlobalDataLayout::kThresholdCount> BlockThresholds(const SensorThresholds& thresholds);

}  // namespace tessel
