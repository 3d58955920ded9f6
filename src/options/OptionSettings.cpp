/*
 * Converts the options dialog between stored settings, a form of editable texts and flags, and the
 * power scheme. LoadOptionSettings and WriteOptionSettings share the member-pointer tables, so
 * each plain option is read and written under the same id. FormOf turns settings and the scheme
 * into a form, and FirstInvalidField checks a filled form in tab order; TabOf names the tab to
 * show for the first bad field. ApplyOptionForm starts from the previous settings and overlays the
 * form, keeping earlier values wherever a field does not parse. The taskbar, duration and IPv4
 * helpers supply the choice lists and parsing these steps need.
 */
#include "options/OptionSettings.h"

#include <algorithm>
#include <utility>

#include "settings/SettingValueFormat.h"

namespace tessel {
namespace {

// The texts are what the form's taskbar choice holds; TaskbarValueOf maps a text back to its
// value, and ChoiceOf maps a value to its text.
constexpr std::array kTaskbarTexts = {
    TaskbarChoice{"电池容量", TaskbarValue::BatteryCapacity},
    TaskbarChoice{"CPU温度", TaskbarValue::CpuTemperature},
    TaskbarChoice{"显卡温度", TaskbarValue::GraphicsTemperature},
    TaskbarChoice{"主硬盘温度", TaskbarValue::DiskTemperature},
    TaskbarChoice{"主板温度", TaskbarValue::BoardTemperature},
    TaskbarChoice{"物理内存使用率", TaskbarValue::MemoryLoad},
    TaskbarChoice{"处理器(CPU)使用率", TaskbarValue::CpuLoad},
    TaskbarChoice{"电池温度", TaskbarValue::BatteryTemperature},
};

// The options kept as they are stored.
constexpr std::pair<SettingId, bool OptionSettings::*> kBoolOptions[] = {
    {SettingId::ChineseSwitch, &OptionSettings::chineseSwitch},
    {SettingId::AutoUpdate, &OptionSettings::autoUpdate},
    {SettingId::CloseToTask, &OptionSettings::closeToTask},
    {SettingId::AutoExitService, &OptionSettings::autoExitService},
    {SettingId::TempNotice, &OptionSettings::tempNotice},
    {SettingId::WarnningWhenTempHigher, &OptionSettings::warnWhenHot},
    {SettingId::WarnInPowerMode, &OptionSettings::warnInPowerMode},
    {SettingId::WarnInFullScreenMode, &OptionSettings::warnInFullScreen},
    {SettingId::NeedPlaySound, &OptionSettings::playSound},
    {SettingId::TrendForecast, &OptionSettings::trendForecast},
    {SettingId::AutoMemDefrag, &OptionSettings::autoMemDefrag},
    {SettingId::AutoClearClipboard, &OptionSettings::clearClipboard},
    {SettingId::ShowMemDefragInfo, &OptionSettings::showMemDefragInfo},
    {SettingId::MemDefragWhenIdle, &OptionSettings::memDefragWhenIdle},
};
// Neither table lists sensorInTaskbar, so it is loaded and written separately.
constexpr std::pair<SettingId, std::string OptionSettings::*> kTextOptions[] = {
    {SettingId::SensorInTaskbarType, &OptionSettings::sensorInTaskbarType},
    {SettingId::WarnningWaveFile, &OptionSettings::soundFile},
    {SettingId::SavePath, &OptionSettings::driverSavePath},
    {SettingId::BackupPath, &OptionSettings::driverBackupPath},
};

// The result of find_if is dereferenced unchecked, so callers pass only values listed in
// kTaskbarTexts; TaskbarChoices does.
TaskbarChoice ChoiceOf(TaskbarValue value) {
    return *std::find_if(kTaskbarTexts.begin(), kTaskbarTexts.end(),
                         [&](const TaskbarChoice& choice) { return choice.value == value; });
}

// Only the space character is stripped; tabs and other blanks stay and make the parse fail.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A whole decimal integer within [low, high]; blanks around it are allowed.
std::optional<std::int32_t> IntegerIn(std::string_view text, std::int32_t low, std::int32_t high) {
    // Example: " 85 " trims to "85"; with the range 1–120 it yields 85, while "0" or "121" yields
    // nothing.
    const auto value = ParseSettingInteger(Trimmed(text));
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// The range the loader keeps: outside it the price would read as the default again.
std::optional<double> PriceOf(std::string_view text) {
    const auto value = ParseSettingFloat(Trimmed(text));
    if (!value || *value < kMinimumPrice || *value > kMaximumPrice) return std::nullopt;
    return value;
}

// Four decimal parts of 0–255 separated by dots.
bool IsDottedIpv4(std::string_view text) {
    text = Trimmed(text);
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        // At most three digits are read per part, so "1234.0.0.1" stops after "123", meets '4'
        // instead of a dot and is refused.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3) {
            value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        // Leading zeros are accepted, so "010" reads as 10.
        if (digits == 0 || value > 255) return false;
        text.remove_prefix(digits);
        ++parts;
        if (text.empty()) return parts == 4;
        if (text.front() != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

// The longer of two durations when 0 means endless.
bool Longer(int minutes, int than) {
    // Example: Longer(0, 30) is true because endless beats 30, Longer(30, 0) is false, Longer(60,
    // 30) is true, and equal durations are never longer.
    return minutes != than && (minutes == 0 || (than != 0 && minutes > than));
}

std::string DriverFolder(const OptionFacts& facts, std::string_view name) {
    return (facts.dataFolder / name).string();
}

}  // namespace

OptionSettings LoadOptionSettings(SettingsStore& settings, bool autoStartRegistered) {
    OptionSettings options;
    // Each table entry fills the member it points to from the setting with its id.
    for (const auto& [id, member] : kBoolOptions) options.*member = settings.ReadBool(id);
    for (const auto& [id, member] : kTextOptions) options.*member = settings.ReadString(id);
    options.autoStart = autoStartRegistered;
    // The stored taskbar flag is not read; loading always turns the taskbar display on.
    options.sensorInTaskbar = true;
    options.thresholds = ReadSensorThresholds(settings);
    options.proxy = settings.ReadProxySetting();
    options.memDefragPercent = settings.ReadInteger(SettingId::AutoMemDefragPercent);
    options.alertMargin = settings.ReadInteger(SettingId::AlertMargin);
    options.pricePerKWh = settings.ReadFloat(SettingId::MoneyPerKWh);
    return options;
}

std::vector<TaskbarChoice> TaskbarChoices(const std::array<std::int32_t, SensorIndex::Count>& values,
                                          BoardOrBatteryMode mode, bool batteryPresent) {
    std::vector<TaskbarChoice> choices;
    // The battery capacity comes first when a battery exists; the temperatures follow only for
    // sensors that currently read above zero.
    if (batteryPresent) choices.push_back(ChoiceOf(TaskbarValue::BatteryCapacity));
    if (values[SensorIndex::CpuTemperature] > 0) choices.push_back(ChoiceOf(TaskbarValue::CpuTemperature));
    if (values[SensorIndex::GraphicsTemperature] > 0) choices.push_back(ChoiceOf(TaskbarValue::GraphicsTemperature));
    if (values[SensorIndex::DiskTemperature] > 0) choices.push_back(ChoiceOf(TaskbarValue::DiskTemperature));
    if (values[SensorIndex::BoardOrBattery] > 0) {
        // The shared board-or-battery sensor is offered as the battery or the board temperature
        // according to mode.
        choices.push_back(ChoiceOf(mode == BoardOrBatteryMode::Battery ? TaskbarValue::BatteryTemperature
                                                                       : TaskbarValue::BoardTemperature));
    }
    // Memory and CPU load are always offered, as the last two choices.
    choices.push_back(ChoiceOf(TaskbarValue::MemoryLoad));
    choices.push_back(ChoiceOf(TaskbarValue::CpuLoad));
    return choices;
}

TaskbarValue TaskbarValueOf(std::string_view text) {
    for (const TaskbarChoice& choice : kTaskbarTexts) {
        if (choice.text == text) return choice.value;
    }
    // An unknown text, including an empty one, gives None.
    return TaskbarValue::None;
}

std::string DurationText(int minutes) {
    if (minutes == 0) return "从不";
    // Example: 0 gives "从不", 45 gives "45 分钟", and 120 gives "2 小时"; from 60 minutes up the hours
    // are a whole-number division.
    if (minutes < 60) return std::to_string(minutes) + " 分钟";
    return std::to_string(minutes / 60) + " 小时";
}

int DurationMinutesOf(std::int32_t seconds) {
    // Negative values and values that are not whole minutes fall back to 30 minutes; so do minute
    // counts missing from kDurationMinutes.
    if (seconds < 0 || seconds % 60 != 0) return 30;
    const int minutes = seconds / 60;
    const bool listed = std::find(kDurationMinutes.begin(), kDurationMinutes.end(), minutes) != kDurationMinutes.end();
    return listed ? minutes : 30;
}

Durations CoupleDurations(Durations durations, bool standbyChanged) {
    // Keeps the display from staying on longer than the machine stays awake.
    if (Longer(durations.displayOffMinutes, durations.standbyMinutes)) {
        // The field the user just changed wins. Example: display-off 60, standby 30 with standby
        // changed gives display-off 30; the same values with display-off changed give standby 60.
        if (standbyChanged) {
            durations.displayOffMinutes = durations.standbyMinutes;
        } else {
            durations.standbyMinutes = durations.displayOffMinutes;
        }
    }
    return durations;
}

OptionForm FormOf(const OptionSettings& settings, const PowerSaveState& scheme, bool floatingMonitorShown,
                  const OptionFacts& facts) {
    OptionForm form;
    // The autostart tick shows only when it is both registered and allowed.
    form.autoStart = settings.autoStart && facts.autoStartAllowed;
    form.autoUpdate = settings.autoUpdate;
    form.taskbarBar = settings.sensorInTaskbar;
    form.taskbarChoice = settings.sensorInTaskbarType;
    form.floatingMonitor = floatingMonitorShown;
    form.closeToTray = settings.closeToTask;
    form.exitService = settings.autoExitService;
    form.warn = settings.warnWhenHot;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) form.thresholds[i] = std::to_string(settings.thresholds[i]);
    form.noWarnInFullScreen = !settings.warnInFullScreen;
    form.alertMargin = std::to_string(settings.alertMargin);
    form.forecast = settings.trendForecast;
    form.sound = settings.playSound;
    form.soundFile = settings.soundFile.empty() ? std::string(kDefaultSoundText) : settings.soundFile;
    form.useProxy = settings.proxy.useProxy;
    form.proxyAddress = settings.proxy.server;
    form.proxyPort = std::to_string(settings.proxy.port);
    form.proxyUser = settings.proxy.username;
    // The stored password is never put in the form; ApplyOptionForm keeps the old one while this
    // field stays empty.
    form.proxyPassword.clear();
    form.price = FormatSettingFloat(settings.pricePerKWh);
    form.wallpaper = scheme.wallpaper == 1;
    form.screenSaverOff = scheme.screenSaver == 1;
    // The brightness box is ticked only when the scheme holds -2 and brightness control is
    // available, the same value ApplyOptionForm writes for a ticked box.
    form.lowerBrightness = facts.brightnessAvailable && scheme.lowerBrightness == -2;
    // A stored -2 leaves the custom box unticked; ApplyOptionForm writes -2 back for an unticked
    // box.
    form.customStandby = scheme.standbySeconds != -2;
    form.customDisplayOff = scheme.displayOffSeconds != -2;
    form.durations = {DurationMinutesOf(scheme.standbySeconds), DurationMinutesOf(scheme.displayOffSeconds)};
    form.noWarnInSmartCooling = !settings.warnInPowerMode;
    form.autoMemDefrag = settings.autoMemDefrag;
    form.memDefragPercent = std::to_string(settings.memDefragPercent);
    form.clearClipboard = settings.clearClipboard;
    form.showMemDefragInfo = settings.showMemDefragInfo;
    form.memDefragWhenIdle = settings.memDefragWhenIdle;
    form.driverSavePath = settings.driverSavePath;
    form.driverBackupPath = settings.driverBackupPath;
    return form;
}

OptionForm DefaultOptionForm(const OptionFacts& facts) {
    OptionForm form;
    // The brightness box starts ticked only when brightness control is available; the driver
    // folders default to two subfolders of the data folder.
    form.lowerBrightness = facts.brightnessAvailable;
    form.driverSavePath = DriverFolder(facts, "DriverUpdate");
    form.driverBackupPath = DriverFolder(facts, "DriverBackup");
    return form;
}

OptionTab TabOf(OptionField field) {
    switch (field) {
        case OptionField::CpuThreshold:
        case OptionField::GraphicsThreshold:
        case OptionField::BoardThreshold:
        case OptionField::DiskThreshold:
        case OptionField::AlertMargin:
            return OptionTab::Warnings;
        case OptionField::ProxyAddress:
        case OptionField::ProxyPort:
            return OptionTab::Network;
        case OptionField::Price:
            return OptionTab::PowerSaving;
        case OptionField::MemoryPercent:
            return OptionTab::Other;
    }
    // Any field not listed in the switch leads to the General tab.
    return OptionTab::General;
}

std::optional<OptionField> FirstInvalidField(const OptionForm& form) {
    // Each group is checked only when its switch is on, so values in a disabled group never block
    // saving.
    if (form.warn) {
        // Checked in the order the fields stand on the tab: CPU, graphics, board, disk.
        const std::pair<OptionField, WarningSensor> fields[] = {
            {OptionField::CpuThreshold, WarningSensor::Cpu},
            {OptionField::GraphicsThreshold, WarningSensor::Graphics},
            {OptionField::BoardThreshold, WarningSensor::Board},
            {OptionField::DiskThreshold, WarningSensor::Disk},
        };
        for (const auto& [field, sensor] : fields) {
            // Thresholds must be whole numbers from 1 to 120; the first bad one is returned, so
            // the page can show its tab and field.
            if (!IntegerIn(form.thresholds[static_cast<std::size_t>(sensor)], 1, 120)) return field;
        }
        if (!IntegerIn(form.alertMargin, kMinimumAlertMargin, kMaximumAlertMargin)) return OptionField::AlertMargin;
    }
    if (form.useProxy) {
        if (!IsDottedIpv4(form.proxyAddress)) return OptionField::ProxyAddress;
        if (!IntegerIn(form.proxyPort, kMinimumPort, kMaximumPort)) return OptionField::ProxyPort;
    }
    // The price is always checked, whatever else is ticked.
    if (!PriceOf(form.price)) return OptionField::Price;
    // The percentage must be 1–99, and only when automatic defragmentation is on.
    if (form.autoMemDefrag && !IntegerIn(form.memDefragPercent, 1, 99)) return OptionField::MemoryPercent;
    return std::nullopt;
}

AppliedOptions ApplyOptionForm(const OptionForm& form, const OptionSettings& before, const OptionFacts& facts) {
    AppliedOptions applied;
    OptionSettings& options = applied.settings;
    // Starting from the earlier settings keeps every value the form does not cover.
    options = before;
    options.autoStart = form.autoStart && facts.autoStartAllowed;
    options.autoUpdate = form.autoUpdate;
    options.sensorInTaskbar = form.taskbarBar;
    options.sensorInTaskbarType = form.taskbarChoice;
    options.closeToTask = form.closeToTray;
    options.autoExitService = form.exitService;
    options.warnWhenHot = form.warn;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        // A field that is off (and so unchecked) keeps the threshold it had.
        options.thresholds[i] = IntegerIn(form.thresholds[i], 1, 120).value_or(before.thresholds[i]);
    }
    options.alertMargin =
        IntegerIn(form.alertMargin, kMinimumAlertMargin, kMaximumAlertMargin).value_or(before.alertMargin);
    options.trendForecast = form.forecast;
    options.playSound = form.sound;
    options.soundFile = form.soundFile.empty() ? std::string(kDefaultSoundText) : form.soundFile;
    // Below major version 6 the power-mode warning keeps its earlier value.
    if (facts.osMajorVersion >= 6) options.warnInPowerMode = !form.noWarnInSmartCooling;
    options.warnInFullScreen = !form.noWarnInFullScreen;
    options.proxy.useProxy = form.useProxy;
    // With the proxy off, the address, port, user and password stay as they were and only the use
    // flag changes.
    if (form.useProxy) {
        options.proxy.server = std::string(Trimmed(form.proxyAddress));
        options.proxy.port = IntegerIn(form.proxyPort, kMinimumPort, kMaximumPort).value_or(before.proxy.port);
        options.proxy.username = form.proxyUser;
        // An empty password field keeps the stored password, matching FormOf, which never fills
        // it.
        if (!form.proxyPassword.empty()) options.proxy.password = form.proxyPassword;
    }
    options.pricePerKWh = PriceOf(form.price).value_or(before.pricePerKWh);
    options.autoMemDefrag = form.autoMemDefrag;
    if (form.autoMemDefrag) {
        options.memDefragPercent = IntegerIn(form.memDefragPercent, 1, 99).value_or(before.memDefragPercent);
    }
    options.clearClipboard = form.clearClipboard;
    options.showMemDefragInfo = form.showMemDefragInfo;
    options.memDefragWhenIdle = form.memDefragWhenIdle;
    options.driverSavePath = form.driverSavePath;
    options.driverBackupPath = form.driverBackupPath;

    // Minutes become seconds; for example, 30 minutes is stored as 1800, and an unticked custom
    // box stores -2.
    applied.scheme.standbySeconds = form.customStandby ? form.durations.standbyMinutes * 60 : -2;
    applied.scheme.displayOffSeconds = form.customDisplayOff ? form.durations.displayOffMinutes * 60 : -2;
    applied.scheme.screenSaver = form.screenSaverOff ? 1 : 0;
    // The brightness box writes -2 only when brightness control is available; otherwise it writes
    // -1.
    applied.scheme.lowerBrightness = form.lowerBrightness && facts.brightnessAvailable ? -2 : -1;
    applied.scheme.wallpaper = form.wallpaper ? 1 : 0;
    applied.taskbarBar = form.taskbarBar;
    // A text missing from kTaskbarTexts gives None.
    applied.taskbarValue = TaskbarValueOf(form.taskbarChoice);
    applied.floatingMonitor = form.floatingMonitor;
    return applied;
}

bool WriteOptionSettings(SettingsStore& settings, const OptionSettings& options, bool showBand, bool showMonitor) {
    // All writes run inside one WriteGroup, and its result is what the function returns.
    return settings.WriteGroup([&] {
        for (const auto& [id, member] : kBoolOptions) settings.WriteBool(id, options.*member);
        for (const auto& [id, member] : kTextOptions) settings.WriteString(id, options.*member);
        settings.WriteBool(SettingId::SensorInTaskbar, options.sensorInTaskbar);
        settings.WriteBool(SettingId::ShowBand, showBand);
        settings.WriteBool(SettingId::ShowMonitor, showMonitor);
        for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
            // The descriptor's thresholdSetting is dereferenced, so each of the first
            // kWarningSensorCount descriptors must carry one.
            settings.WriteInteger(*SensorDescriptors()[i].thresholdSetting, options.thresholds[i]);
        }
        settings.WriteProxySetting(options.proxy);
        settings.WriteInteger(SettingId::AutoMemDefragPercent, options.memDefragPercent);
        settings.WriteInteger(SettingId::AlertMargin, options.alertMargin);
        settings.WriteFloat(SettingId::MoneyPerKWh, options.pricePerKWh);
    });
}

}  // namespace tessel
