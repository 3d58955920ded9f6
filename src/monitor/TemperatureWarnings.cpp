/*
 * Decides for TemperatureWarnings whether a sensor above its threshold yields a pop-up request,
 * builds the request's text, and reads from the settings the conditions that decision needs. Raise
 * sets the raised flag first and then checks, in order, the switch, the sensor's silence, the
 * full-screen hold and the smart-cooling hold. Silencing is per sensor, kept in m_silenced at the
 * position given by SilenceIndex.
 */
#include "monitor/TemperatureWarnings.h"

namespace tessel {
// CPU 0, graphics 1, board 2, disk 3. A value outside the enum falls back to the CPU's slot.
std::size_t TemperatureWarnings::SilenceIndex(WarningSensor sensor) {
    switch (sensor) {
        case WarningSensor::Cpu:
            return 0;
        case WarningSensor::Graphics:
            return 1;
        case WarningSensor::Board:
            return 2;
        case WarningSensor::Disk:
            return 3;
    }
    return 0;
}

void TemperatureWarnings::Silence(WarningSensor sensor) {
    m_silenced[SilenceIndex(sensor)] = true;
}

bool TemperatureWarnings::Silenced(WarningSensor sensor) const {
    return m_silenced[SilenceIndex(sensor)];
}

std::optional<PopupRequest> TemperatureWarnings::Raise(WarningSensor sensor, const WarningConditions& conditions) {
    // Set before any check, so the taskbar bar sees a raised warning even when no pop-up follows.
    m_raised = true;
    if (!m_switch || Silenced(sensor)) return std::nullopt;
    // A game or a film keeps the screen unless the user wants warnings even then.
    if (!conditions.warnInFullScreenMode && conditions.fullScreenActive && conditions.fullScreenActive()) {
        return std::nullopt;
    }
    // Only mode 1 holds warnings back; every other mode passes.
    if (conditions.powerSavingMode == kSmartCoolingMode && !conditions.warnInPowerMode) return std::nullopt;
    PopupRequest request;
    // The request's title slot is the sensor's enum number as text.
    request.titleOrSlot = std::to_string(static_cast<int>(sensor));
    request.kind = std::string(kTemperatureWarningKind);
    request.text = WarningNotificationText(sensor);
    request.showFlag = 1;
    return request;
}

WarningConditions ReadWarningConditions(SettingsStore& settings, std::function<bool()> fullScreenActive,
                                        int powerSavingMode) {
    WarningConditions conditions;
    conditions.warnInFullScreenMode = settings.ReadBool(SettingId::WarnInFullScreenMode);
    conditions.warnInPowerMode = settings.ReadBool(SettingId::WarnInPowerMode);
    conditions.fullScreenActive = std::move(fullScreenActive);
    conditions.powerSavingMode = powerSavingMode;
    return conditions;
}

std::string WarningNotificationText(WarningSensor sensor) {
    return std::string(DescriptorOf(sensor).partName) + "温度较高！\r建议检查散热器或风扇是否正常。";
}

}  // namespace tessel
