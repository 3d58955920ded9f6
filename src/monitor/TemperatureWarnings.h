#pragma once
// When a temperature above its threshold becomes a pop-up: the warning switch, the sensors the user
// silenced for this run, and the full-screen and power-mode holds. The GUI's pop-up windows carry
// out what Raise decides.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/NotificationPlanner.h"
#include "core/SensorModel.h"
#include "settings/SettingsStore.h"

namespace tessel {

/// The pop-up window of the memory-optimisation report.
inline constexpr int kMemoryReportWindow = 4;

/// What Raise reads besides its own state (section "Sensor" of the settings, and the desktop).
struct WarningConditions {
    bool warnInFullScreenMode = true;  ///< "WarnInFullScreenMode"
    bool warnInPowerMode = true;       ///< "WarnInPowerMode"
    /// Asked only when needed: whether a full-screen program is in the foreground.
    std::function<bool()> fullScreenActive;
    /// The power-saving mode; 1 is smart cooling.
    int powerSavingMode = 0;
};

/// The conditions as the settings (section "Sensor") stand now; `fullScreenActive` is asked only
/// when needed, `powerSavingMode` is the mode power saving runs in (0: off).
WarningConditions ReadWarningConditions(SettingsStore& settings, std::function<bool()> fullScreenActive,
                                        int powerSavingMode);

/// The power-saving mode that holds warnings back unless "WarnInPowerMode" is on.
inline constexpr int kSmartCoolingMode = 1;

class TemperatureWarnings {
public:
    /// The warning switch starts as the setting "WarnningWhenTempHigher" says.
    explicit TemperatureWarnings(bool warningSwitch = true) : m_switch(warningSwitch) {}

    /// A sensor is above its threshold: the warning-raised flag is set, and the pop-up request is
    /// returned unless the switch is off, the sensor is silenced, a full-screen program runs (and
    /// "WarnInFullScreenMode" is off) or smart cooling runs (and "WarnInPowerMode" is off).
    std::optional<PopupRequest> Raise(WarningSensor sensor, const WarningConditions& conditions);

    /// The switch "启用高温报警".
    void SetWarningSwitch(bool on) { m_switch = on; }
    bool WarningSwitch() const { return m_switch; }

    /// The user closed the sensor's pop-up: it stays silent until the program restarts.
    void Silence(WarningSensor sensor);
    bool Silenced(WarningSensor sensor) const;

    /// Set by every Raise; the taskbar sensor bar reads and clears it.
    bool WarningRaised() const { return m_raised; }
    bool TakeWarningRaised() { return m_raised.exchange(false); }

private:
    // Kept in the order CPU, graphics, board, disk, as the taskbar reads them.
    static std::size_t SilenceIndex(WarningSensor sensor);

    std::atomic<bool> m_switch;
    std::atomic<bool> m_raised{false};
    std::array<bool, kWarningSensorCount> m_silenced{};
};

/// "%s温度较高！\r建议检查散热器或风扇是否正常。" with "处理器", "显卡", "硬盘" or "主板".
std::string WarningNotificationText(WarningSensor sensor);

}  // namespace tessel
