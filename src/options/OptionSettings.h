#pragma once
// The options of the "设置" dialog without the dialog: the settings they stand for, loaded at
// start-up (LoadOptionSettings creates no widget); the dialog's fields as typed (OptionForm); the
// checks of those fields, the defaults, the duration choosers and the taskbar value chooser; what
// "确定" makes of the fields and writes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SensorModel.h"
#include "powersave/PowerSaveRecords.h"
#include "settings/SettingsStore.h"
#include "settings/TProxySetting.h"

namespace tessel {

/// The settings the options stand for, as the program uses them.
struct OptionSettings {
    bool chineseSwitch = true;  ///< read and written back unchanged
    bool autoStart = false;     ///< the log-on start entry is registered
    bool autoUpdate = true;
    bool sensorInTaskbar = true;  ///< loads as true whatever is stored
    std::string sensorInTaskbarType;
    bool closeToTask = true;
    bool autoExitService = false;
    bool tempNotice = true;
    bool warnWhenHot = true;
    bool warnInPowerMode = true;
    bool warnInFullScreen = true;
    SensorThresholds thresholds = DefaultSensorThresholds();
    bool playSound = true;
    std::string soundFile;
    /// Degrees below a threshold a part must cool to before it alerts again; the forecast switch.
    std::int32_t alertMargin = 3;
    bool trendForecast = true;
    TProxySetting proxy;
    bool autoMemDefrag = false;
    std::int32_t memDefragPercent = 75;
    bool clearClipboard = true;
    bool showMemDefragInfo = true;
    bool memDefragWhenIdle = true;
    double pricePerKWh = 0.48;
    std::string driverSavePath;
    std::string driverBackupPath;

    bool operator==(const OptionSettings&) const = default;
};

/// Reads every option (a key that cannot be read keeps its default); `autoStartRegistered` says
/// whether the log-on start entry exists.
OptionSettings LoadOptionSettings(SettingsStore& settings, bool autoStartRegistered);

/// The log-on start entry's name, arguments, description and delay.
inline constexpr std::string_view kLogonStartName = "Kestrix";
inline constexpr std::string_view kLogonStartArgument = "-splash";
inline constexpr std::string_view kLogonStartDescription = "Starts Kestrix when a user logs on.";
inline constexpr int kLogonStartDelaySeconds = 60;

/// What the sound field shows, and stores, for the built-in warning sound.
inline constexpr std::string_view kDefaultSoundText = "Tessel默认报警声";
/// The message of a refused value.
inline constexpr std::string_view kInvalidValueMessage = "输入了无效的值，请检查后重新输入。";

// --- The taskbar value chooser ---

/// What the taskbar bar shows; the number is the shared block's.
enum class TaskbarValue : std::int32_t {
    None = 0,
    BatteryCapacity = 1,
    CpuTemperature = 2,
    GraphicsTemperature = 3,
    DiskTemperature = 4,
    BoardTemperature = 5,
    MemoryLoad = 6,
    CpuLoad = 7,
    BatteryTemperature = 8,
};
struct TaskbarChoice {
    std::string_view text;
    TaskbarValue value;
    bool operator==(const TaskbarChoice&) const = default;
};
/// The values the bar can show on this machine, in the chooser's order: the battery's capacity
/// when there is a battery, the temperatures that read above 0 (the board's or, in battery mode,
/// the battery's), then always memory and processor load.
std::vector<TaskbarChoice> TaskbarChoices(const std::array<std::int32_t, SensorIndex::Count>& values,
                                          BoardOrBatteryMode mode, bool batteryPresent);
/// The number of a chooser text (None when it is not one).
TaskbarValue TaskbarValueOf(std::string_view text);

// --- The duration choosers ---

/// The choosers' entries in minutes; 0 is "从不" (never) and comes last.
inline constexpr std::array<int, 16> kDurationMinutes{1, 2, 3, 5, 10, 15, 20, 25, 30, 45, 60, 120, 180, 240, 300, 0};
/// "5 分钟", "2 小时", "从不".
std::string DurationText(int minutes);
/// The entry of a customised time in seconds: its minutes when the chooser has them, else 30.
int DurationMinutesOf(std::int32_t seconds);
/// The display-off time never exceeds the standby time ("从不" counts as endless): the chooser
/// the user did not change follows the one they changed.
struct Durations {
    int standbyMinutes = 30;
    int displayOffMinutes = 30;
    bool operator==(const Durations&) const = default;
};
Durations CoupleDurations(Durations durations, bool standbyChanged);

// --- The dialog's fields ---

/// Facts of the machine the dialog depends on.
struct OptionFacts {
    int osMajorVersion = 6;
    /// The power-save engine is there and can lower the brightness, and the machine is portable.
    bool brightnessAvailable = false;
    /// A log-on start can be registered (never as root).
    bool autoStartAllowed = true;
    /// Where the driver folders go by default.
    std::filesystem::path dataFolder;
};

enum class OptionTab : int { General = 0, Warnings = 1, Network = 2, PowerSaving = 3, Other = 4 };

/// The fields as the user typed them.
struct OptionForm {
    // 常规设置
    bool autoStart = false;
    bool autoUpdate = true;
    bool taskbarBar = false;
    std::string taskbarChoice;
    bool floatingMonitor = true;
    bool closeToTray = true;
    bool exitService = false;
    // 温度报警 (thresholds in WarningSensor order: CPU, graphics, disk, board)
    bool warn = true;
    std::array<std::string, kWarningSensorCount> thresholds{"80", "85", "55", "75"};
    bool noWarnInFullScreen = false;
    std::string alertMargin = "3";
    bool forecast = true;
    bool sound = true;
    std::string soundFile{kDefaultSoundText};
    // 网络
    bool useProxy = false;
    std::string proxyAddress;
    std::string proxyPort;
    std::string proxyUser;
    std::string proxyPassword;  ///< empty: the stored password stays
    // 节能降温
    std::string price = "0.48";
    bool wallpaper = false;
    bool screenSaverOff = true;
    bool lowerBrightness = false;
    bool customStandby = false;
    bool customDisplayOff = false;
    Durations durations;
    bool noWarnInSmartCooling = false;
    // 其他
    bool autoMemDefrag = false;
    std::string memDefragPercent = "75";
    bool clearClipboard = true;
    bool showMemDefragInfo = true;
    bool memDefragWhenIdle = true;
    std::string driverSavePath;
    std::string driverBackupPath;

    bool operator==(const OptionForm&) const = default;
};

/// The fields of the settings and of the power-save engine's scheme values. The password field
/// starts empty: the stored password is never shown.
OptionForm FormOf(const OptionSettings& settings, const PowerSaveState& scheme, bool floatingMonitorShown,
                  const OptionFacts& facts);

/// "恢复默认设置": the fields of a fresh installation.
OptionForm DefaultOptionForm(const OptionFacts& facts);

/// The fields that are checked, in the order they are checked.
enum class OptionField {
    CpuThreshold,
    GraphicsThreshold,
    BoardThreshold,
    DiskThreshold,
    AlertMargin,
    ProxyAddress,
    ProxyPort,
    Price,
    MemoryPercent,
};
OptionTab TabOf(OptionField field);
/// The first field holding an invalid value: thresholds 1–120 and the alert margin 1–20 while
/// warnings are on; a dotted IPv4
/// address and a port 1–65535 while the proxy is on; a price of 0.1–1000 (below 0.1 would load as
/// the default again); a percentage 1–99 while memory optimisation is on.
std::optional<OptionField> FirstInvalidField(const OptionForm& form);

/// What "确定" makes of valid fields.
struct AppliedOptions {
    OptionSettings settings;
    PowerSaveState scheme;
    /// The taskbar bar's value number for the shared block.
    TaskbarValue taskbarValue = TaskbarValue::None;
    bool taskbarBar = false;
    bool floatingMonitor = false;
};
AppliedOptions ApplyOptionForm(const OptionForm& form, const OptionSettings& before, const OptionFacts& facts);

/// Writes every option key, and "ShowBand" and "ShowMonitor" as the shared block has them, as one
/// group; false when the file could not be written.
bool WriteOptionSettings(SettingsStore& settings, const OptionSettings& options, bool showBand, bool showMonitor);

}  // namespace tessel
