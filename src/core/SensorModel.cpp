/*
 * Holds the fixed table of sensor descriptors and answers lookups into it: by warned sensor, by
 * value index and board-or-battery mode, and by pop-up window. Thresholds come either from the
 * settings' default texts or from the settings store, for the first four descriptors, and are
 * padded to the block's five fields.
 */
#include "core/SensorModel.h"

#include <charconv>

#include "settings/SettingsStore.h"

namespace tessel {
namespace {

namespace L = GlobalDataLayout;

// Board and battery share SensorIndex::BoardOrBattery; the first four rows follow SensorIndex
// order, so their position equals their index, and the battery and fan rows sit at the fixed
// positions named below.
constexpr std::array<SensorDescriptor, 6> kDescriptors = {{
    {SensorIndex::CpuTemperature, SensorSlotUse::Always, SensorUnit::Celsius, WarningSensor::Cpu,
     SettingId::CPUWarnning, "CPU温度", "CPU温度: ", "处理器", "CPU",
     "您的电脑上并没有CPU温度传感器，所以无法读取到温度。", L::kCpuTemperature},
    {SensorIndex::GraphicsTemperature, SensorSlotUse::Always, SensorUnit::Celsius, WarningSensor::Graphics,
     SettingId::GPUWarnning, "显卡温度", "显卡温度: ", "显卡", "显卡",
     "您的电脑上并没有显卡温度传感器，所以无法读取到温度。", L::kGraphicsTemperature},
    {SensorIndex::DiskTemperature, SensorSlotUse::Always, SensorUnit::Celsius, WarningSensor::Disk,
     SettingId::HardDiskWarnning, "硬盘温度", "主硬盘温度: ", "硬盘", "硬盘",
     "您的电脑上并没有硬盘温度传感器，所以无法读取到温度。", L::kDiskTemperature},
    {SensorIndex::BoardOrBattery, SensorSlotUse::Board, SensorUnit::Celsius, WarningSensor::Board,
     SettingId::MotherboardWarnning, "主板温度", "主板温度: ", "主板", "主板",
     "您的电脑上并没有主板温度传感器，所以无法读取到温度。", L::kBoardTemperature},
    {SensorIndex::BoardOrBattery, SensorSlotUse::Battery, SensorUnit::Celsius, std::nullopt, std::nullopt, "电池温度",
     "电池温度: ", "电池", "电池", "您的电脑上并没有电池温度传感器，所以无法读取到温度。", L::kBatteryTemperature},
    {SensorIndex::CpuFan, SensorSlotUse::Always, SensorUnit::RevolutionsPerMinute, std::nullopt, std::nullopt,
     "风扇转速", "风扇转速: ", "风扇", "风扇", "您的电脑上并没有风扇转速传感器，所以无法读取到转速。", std::nullopt},
}};

constexpr std::size_t kBatteryDescriptor = 4;
constexpr std::size_t kFanDescriptor = 5;

// The warned sensors come first, in WarningSensor order.
static_assert(kDescriptors[0].warning == WarningSensor::Cpu && kDescriptors[1].warning == WarningSensor::Graphics &&
              kDescriptors[2].warning == WarningSensor::Disk && kDescriptors[3].warning == WarningSensor::Board);

// from_chars leaves value at 0 when the default text does not start with a number, and stops at
// the first non-digit.
std::int32_t DefaultOf(SettingId id) {
    const std::string_view text = SettingDefinitionOf(id).defaultValue;
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::span<const SensorDescriptor> SensorDescriptors() {
    return kDescriptors;
}

const SensorDescriptor& DescriptorOf(WarningSensor sensor) {
    return kDescriptors[static_cast<std::size_t>(sensor)];
}

const SensorDescriptor& DescriptorOf(std::size_t index, BoardOrBatteryMode mode) {
    // Only the Battery mode picks the battery row; NoSample and Board both give the board row.
    if (index == SensorIndex::BoardOrBattery && mode == BoardOrBatteryMode::Battery) {
        return kDescriptors[kBatteryDescriptor];
    }
    if (index == SensorIndex::CpuFan) return kDescriptors[kFanDescriptor];
    // Index Count or any larger value falls back to the CPU row instead of reading past the table.
    return kDescriptors[index < SensorIndex::CpuFan ? index : 0];
}

std::optional<WarningSensor> SensorOfWindow(int window) {
    // Window numbers equal WarningSensor values, so 0 to 3 convert directly and 4, the memory
    // report, gives nothing.
    if (window < 0 || window >= static_cast<int>(kWarningSensorCount)) return std::nullopt;
    return static_cast<WarningSensor>(window);
}

SensorThresholds DefaultSensorThresholds() {
    SensorThresholds thresholds{};
    // The dereference relies on each of the first four rows having a threshold setting, which they
    // do.
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) thresholds[i] = DefaultOf(*kDescriptors[i].thresholdSetting);
    return thresholds;
}

SensorThresholds ReadSensorThresholds(SettingsStore& settings) {
    SensorThresholds thresholds{};
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        thresholds[i] = settings.ReadInteger(*kDescriptors[i].thresholdSetting);
    }
    return thresholds;
}

std::array<std::int32_t, GlobalDataLayout::kThresholdCount> BlockThresholds(const SensorThresholds& thresholds) {
    // The block expects five fields; the fifth has no sensor and is written as 0.
    return {thresholds[0], thresholds[1], thresholds[2], thresholds[3], 0};
}

}  // namespace tessel
