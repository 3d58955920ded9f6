#pragma once
// The battery line and the default sensor of the taskbar sensor bar.
#include <functional>
#include <string>
#include <string_view>

namespace tessel {

/// Sensor names of the taskbar sensor bar, as the settings store them.
inline constexpr std::string_view kSensorBatteryCharge = "电池容量";
inline constexpr std::string_view kSensorCpuTemperature = "CPU温度";
inline constexpr std::string_view kSensorGraphicsTemperature = "显卡温度";
inline constexpr std::string_view kSensorDiskTemperature = "主硬盘温度";
inline constexpr std::string_view kSensorBoardTemperature = "主板温度";
inline constexpr std::string_view kSensorMemoryLoad = "物理内存使用率";
inline constexpr std::string_view kSensorCpuUsage = "处理器(CPU)使用率";
inline constexpr std::string_view kSensorBatteryTemperature = "电池温度";

/// The power state text while the battery charges.
inline constexpr std::string_view kPowerStateCharging = "正在充电";

/// The battery texts of the last sensor sample.
struct BatteryTexts {
    bool batteryPresent = false;
    std::string powerState;     ///< "正在充电" while charging, "交流电源" on mains power, empty on battery
    std::string remainingTime;  ///< the time left on battery
    std::string timeToFull;     ///< the time left until full, while charging
    int chargeLevel = 0;        ///< percent
};

/// The battery's status line: empty without a battery; while charging "正在充电: " and the time
/// until full (or "正在充电 (NN%)" when that is not known); any other power state as it is; on
/// battery (no power state) the time left.
std::string GetBatteryStatusText(const BatteryTexts& battery);

/// What the fourth sensor value of a sample measures.
enum class FourthSensor { None, Board, Battery };

/// The sensor values that decide the default choice; a temperature counts when it is above 0.
struct TaskbarSensorFacts {
    bool batteryPresent = false;
    int cpuTemperature = 0;
    int graphicsTemperature = 0;
    int diskTemperature = 0;
    int fourthValue = 0;
    FourthSensor fourthSensor = FourthSensor::None;
};

/// The sensor the bar shows when none is configured: the battery charge when a battery exists; else
/// the first measured of the processor, graphics and main disk temperatures; else the board or
/// battery temperature when the fourth value is measured; else the memory load.
std::string ChooseDefaultTaskbarSensor(const TaskbarSensorFacts& facts);

/// Writes one setting (section, key, value); failures are the writer's to swallow.
using SettingWriter = std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

/// Chooses the default sensor, stores it as "General"/"SensorInTaskbarType" and asks the desk band
/// to refresh (either callback may be empty). Returns the choice.
std::string SelectDefaultTaskbarSensor(const TaskbarSensorFacts& facts, const SettingWriter& writeSetting,
                                       const std::function<void()>& refreshDeskBand);

}  // namespace tessel
