/*
 * Builds the taskbar bar's battery status line and picks a default sensor when none is set.
 * SelectDefaultTaskbarSensor runs ChooseDefaultTaskbarSensor, then calls the optional setting
 * writer and the desk-band refresh, in that order.
 */
#include "monitor/TaskbarSensor.h"

namespace tessel {

std::string GetBatteryStatusText(const BatteryTexts& battery) {
    if (!battery.batteryPresent) return {};
    if (battery.powerState == kPowerStateCharging) {
        if (!battery.timeToFull.empty()) return std::string(kPowerStateCharging) + ": " + battery.timeToFull;
        // Without a known time to full the level is shown instead: a level of 42 gives "正在充电
        // (42%)".
        return std::string(kPowerStateCharging) + " (" + std::to_string(battery.chargeLevel) + "%)";
    }
    if (!battery.powerState.empty()) return battery.powerState;
    return battery.remainingTime;
}

std::string ChooseDefaultTaskbarSensor(const TaskbarSensorFacts& facts) {
    // The order of these checks sets the priority: a battery wins even when temperatures are
    // measured.
    if (facts.batteryPresent) return std::string(kSensorBatteryCharge);
    if (facts.cpuTemperature > 0) return std::string(kSensorCpuTemperature);
    if (facts.graphicsTemperature > 0) return std::string(kSensorGraphicsTemperature);
    if (facts.diskTemperature > 0) return std::string(kSensorDiskTemperature);
    // A measured fourth value with FourthSensor::None falls through to the memory load.
    if (facts.fourthValue > 0) {
        if (facts.fourthSensor == FourthSensor::Board) return std::string(kSensorBoardTemperature);
        if (facts.fourthSensor == FourthSensor::Battery) return std::string(kSensorBatteryTemperature);
    }
    return std::string(kSensorMemoryLoad);
}

std::string SelectDefaultTaskbarSensor(const TaskbarSensorFacts& facts, const SettingWriter& writeSetting,
                                       const std::function<void()>& refreshDeskBand) {
    std::string choice = ChooseDefaultTaskbarSensor(facts);
    // The setting is stored before the band refresh is requested.
    if (writeSetting) writeSetting("General", "SensorInTaskbarType", choice);
    if (refreshDeskBand) refreshDeskBand();
    return choice;
}

}  // namespace tessel
