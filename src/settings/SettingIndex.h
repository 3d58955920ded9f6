#pragma once
// The index of the keys of "Kestrix.set": one row per key with its section, type, default and the
// rule that corrects an invalid stored value. SettingsStore reads and writes through these rows.
//
// Defaults are written the way the file writes them ("1" / "0", decimal, '.', yyyy-MM-dd).
// Sections and keys keep the spelling the file has always had ("Warnning", and "general" for
// IsNotifyRun); names compare case-insensitively in the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessel {

enum class SettingId : std::uint8_t {
    // General
    ShowMonitor,
    ShowBand,
    AutoUpdate,
    SensorInTaskbar,
    SensorInTaskbarType,
    LastDetectDate,
    ChineseSwitch,
    CloseToTask,
    AutoExitService,
    TempNotice,
    IsNotifyRun,
    // Sensor
    MonAvg,
    WarnningWhenTempHigher,
    WarnInPowerMode,
    WarnInFullScreenMode,
    CPUWarnning,
    GPUWarnning,
    HardDiskWarnning,
    MotherboardWarnning,
    NeedPlaySound,
    WarnningWaveFile,
    // PowerSave
    TotalSavePower,
    SchemeIndex,
    PowerSaveStarting,
    AwayModeNotice,
    MoneyPerKWh,
    // Benchmark
    ScoreVersion,
    ComputerScore,
    Score2000AndXP,
    ThreeDTestResult,
    MemoryScore,
    HardDiskScore,
    LastPKPCScore,
    TotalRankData,
    CPURankData,
    ThreeDTestRankData,
    BenchmarkNotice,
    BenchPhoneNotice,
    ScoreReportConsent,
    // Driver
    SavePath,
    BackupPath,
    InstanceID,
    // Proxy
    UseProxy,
    ProxyServer,
    ProxyPort,
    ProxyUsername,
    ProxyPassword,
    // MemDefrag
    AutoMemDefrag,
    AutoMemDefragPercent,
    AutoClearClipboard,
    ShowMemDefragInfo,
    MemDefragWhenIdle,
    // Quillon2
    PopupDate,
    IsValid,
    // WebService
    StatisticsServer,
    StatisticsCollector,
    FileHost,
    ForumServer,
    DriverServer,
    ScoreServer,
    ProductWebHost,
    // Sensor: the history's alerts and forecast
    AlertMargin,
    TrendForecast,
    // WiFi
    WifiSimulationFile,
};

enum class SettingType : std::uint8_t {
    Bool,
    Integer,
    Float,
    Date,
    String,
    Enciphered,  ///< a string stored through EncryptSettingValue (the benchmark scores)
    Secret,      ///< a string stored through the user's key (UserSecret.h)
};

enum class SettingRule : std::uint8_t {
    None,
    NotRead,        ///< only written: a read gives the default
    NonNegative,    ///< a negative value reads (and is written) as 0
    SchemeIndex,    ///< 0–2; another value, or 1 below OS major version 6, reads as 0
    Price,          ///< below 0.1 or above 1000 reads as the default; written back in its valid form
    Port,           ///< outside 1–65535 reads as the default; written back in its valid form
    ProgramFolder,  ///< the default names a folder in the data folder (SettingsContext::defaultDataFolder)
    AlertMargin,    ///< outside 1–20 reads as the default; written back in its valid form
};

/// The valid ranges of the Port and Price rules.
inline constexpr std::int32_t kMinimumPort = 1;
inline constexpr std::int32_t kMaximumPort = 65535;
inline constexpr double kMinimumPrice = 0.1;
inline constexpr double kMaximumPrice = 1000;
/// The valid range (°C) of the AlertMargin rule.
inline constexpr std::int32_t kMinimumAlertMargin = 1;
inline constexpr std::int32_t kMaximumAlertMargin = 20;

struct SettingDefinition {
    SettingId id;
    std::string_view section;
    std::string_view key;
    SettingType type;
    std::string_view defaultValue;
    SettingRule rule = SettingRule::None;
};

// clang-format off
inline constexpr std::array kSettingIndex = {
    SettingDefinition{SettingId::ShowMonitor,            "General",   "ShowMonitor",            SettingType::Bool,       "1"},
    SettingDefinition{SettingId::ShowBand,               "General",   "ShowBand",               SettingType::Bool,       "0"},
    SettingDefinition{SettingId::AutoUpdate,             "General",   "AutoUpdate",             SettingType::Bool,       "1"},
    SettingDefinition{SettingId::SensorInTaskbar,        "General",   "SensorInTaskbar",        SettingType::Bool,       "1", SettingRule::NotRead},
    SettingDefinition{SettingId::SensorInTaskbarType,    "General",   "SensorInTaskbarType",    SettingType::String,     ""},
    SettingDefinition{SettingId::LastDetectDate,         "General",   "LastDetectDate",         SettingType::Date,       "1899-12-30"},
    SettingDefinition{SettingId::ChineseSwitch,          "General",   "ChineseSwitch",          SettingType::Bool,       "1"},
    SettingDefinition{SettingId::CloseToTask,            "General",   "CloseToTask",            SettingType::Bool,       "1"},
    SettingDefinition{SettingId::AutoExitService,        "General",   "AutoExitService",        SettingType::Bool,       "0"},
    SettingDefinition{SettingId::TempNotice,             "General",   "TempNotice",             SettingType::Bool,       "1"},
    SettingDefinition{SettingId::IsNotifyRun,            "general",   "IsNotifyRun",            SettingType::Bool,       "0"},
    SettingDefinition{SettingId::MonAvg,                 "Sensor",    "MonAvg",                 SettingType::Integer,    "0"},
    SettingDefinition{SettingId::WarnningWhenTempHigher, "Sensor",    "WarnningWhenTempHigher", SettingType::Bool,       "1"},
    SettingDefinition{SettingId::WarnInPowerMode,        "Sensor",    "WarnInPowerMode",        SettingType::Bool,       "1"},
    SettingDefinition{SettingId::WarnInFullScreenMode,   "Sensor",    "WarnInFullScreenMode",   SettingType::Bool,       "1"},
    SettingDefinition{SettingId::CPUWarnning,            "Sensor",    "CPUWarnning",            SettingType::Integer,    "80"},
    SettingDefinition{SettingId::GPUWarnning,            "Sensor",    "GPUWarnning",            SettingType::Integer,    "85"},
    SettingDefinition{SettingId::HardDiskWarnning,       "Sensor",    "HardDiskWarnning",       SettingType::Integer,    "55"},
    SettingDefinition{SettingId::MotherboardWarnning,    "Sensor",    "MotherboardWarnning",    SettingType::Integer,    "75"},
    SettingDefinition{SettingId::NeedPlaySound,          "Sensor",    "NeedPlaySound",          SettingType::Bool,       "1"},
    SettingDefinition{SettingId::WarnningWaveFile,       "Sensor",    "WarnningWaveFile",       SettingType::String,     ""},
    SettingDefinition{SettingId::TotalSavePower,         "PowerSave", "TotalSavePower",         SettingType::Float,      "0", SettingRule::NonNegative},
    SettingDefinition{SettingId::SchemeIndex,            "PowerSave", "SchemeIndex",            SettingType::Integer,    "0", SettingRule::SchemeIndex},
    SettingDefinition{SettingId::PowerSaveStarting,      "PowerSave", "PowerSaveStarting",      SettingType::Bool,       "0"},
    SettingDefinition{SettingId::AwayModeNotice,         "PowerSave", "AwayModeNotice",         SettingType::Bool,       "1"},
    SettingDefinition{SettingId::MoneyPerKWh,            "PowerSave", "MoneyPerKWh",            SettingType::Float,      "0.48", SettingRule::Price},
    SettingDefinition{SettingId::ScoreVersion,           "Benchmark", "ScoreVersion",           SettingType::String,     ""},
    SettingDefinition{SettingId::ComputerScore,          "Benchmark", "ComputerScore",          SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::Score2000AndXP,         "Benchmark", "Score2000AndXP",         SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::ThreeDTestResult,       "Benchmark", "3DTestResult",           SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::MemoryScore,            "Benchmark", "MemoryScore",            SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::HardDiskScore,          "Benchmark", "HardDiskScore",          SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::LastPKPCScore,          "Benchmark", "LastPKPCScore",          SettingType::Enciphered, "0"},
    SettingDefinition{SettingId::TotalRankData,          "Benchmark", "TotalRankData",          SettingType::String,     ""},
    SettingDefinition{SettingId::CPURankData,            "Benchmark", "CPURankData",            SettingType::String,     ""},
    SettingDefinition{SettingId::ThreeDTestRankData,     "Benchmark", "3DTestRankData",         SettingType::String,     ""},
    SettingDefinition{SettingId::BenchmarkNotice,        "Benchmark", "BenchmarkNotice",        SettingType::Bool,       "1"},
    SettingDefinition{SettingId::BenchPhoneNotice,       "Benchmark", "BenchPhoneNotice",       SettingType::Bool,       "1"},
    // The user agreed that the scores and the main hardware are sent to rank the computer; nothing is
    // sent before.
    SettingDefinition{SettingId::ScoreReportConsent,     "Benchmark", "ScoreReportConsent",     SettingType::Bool,       "0"},
    SettingDefinition{SettingId::SavePath,               "Driver",    "SavePath",               SettingType::String,     "DriverUpdate", SettingRule::ProgramFolder},
    SettingDefinition{SettingId::BackupPath,             "Driver",    "BackupPath",             SettingType::String,     "DriverBackup", SettingRule::ProgramFolder},
    SettingDefinition{SettingId::InstanceID,             "Driver",    "InstanceID",             SettingType::String,     ""},
    SettingDefinition{SettingId::UseProxy,               "Proxy",     "UseProxy",               SettingType::Bool,       "0"},
    SettingDefinition{SettingId::ProxyServer,            "Proxy",     "Server",                 SettingType::String,     ""},
    SettingDefinition{SettingId::ProxyPort,              "Proxy",     "Port",                   SettingType::Integer,    "8080", SettingRule::Port},
    SettingDefinition{SettingId::ProxyUsername,          "Proxy",     "Username",               SettingType::String,     ""},
    SettingDefinition{SettingId::ProxyPassword,          "Proxy",     "Password",               SettingType::Secret,     ""},
    SettingDefinition{SettingId::AutoMemDefrag,          "MemDefrag", "AutoMemDefrag",          SettingType::Bool,       "0"},
    SettingDefinition{SettingId::AutoMemDefragPercent,   "MemDefrag", "AutoMemDefragPercent",   SettingType::Integer,    "75"},
    SettingDefinition{SettingId::AutoClearClipboard,     "MemDefrag", "AutoClearClipboard",     SettingType::Bool,       "1"},
    SettingDefinition{SettingId::ShowMemDefragInfo,      "MemDefrag", "ShowMemDefragInfo",      SettingType::Bool,       "1"},
    SettingDefinition{SettingId::MemDefragWhenIdle,      "MemDefrag", "MemDefragWhenIdle",      SettingType::Bool,       "1"},
    SettingDefinition{SettingId::PopupDate,              "Quillon2",  "PopupDate",              SettingType::String,     ""},
    SettingDefinition{SettingId::IsValid,                "Quillon2",  "IsValid",                SettingType::Bool,       "1"},
    // The base addresses of the web services; the default is the local stand-in started with the program.
    SettingDefinition{SettingId::StatisticsServer,       "WebService", "StatisticsServer",      SettingType::String,     "http://127.0.0.1:18090"},
    SettingDefinition{SettingId::StatisticsCollector,    "WebService", "StatisticsCollector",   SettingType::String,     "http://127.0.0.1:18090"},
    // The product's file host: the tips data file and the promotion's offer file.
    SettingDefinition{SettingId::FileHost,               "WebService", "FileHost",              SettingType::String,     "http://127.0.0.1:18090"},
    // The forum: the share picture's upload.
    SettingDefinition{SettingId::ForumServer,            "WebService", "ForumServer",           SettingType::String,     "http://127.0.0.1:18090"},
    // The driver service; an https address is always checked against the trusted authorities.
    SettingDefinition{SettingId::DriverServer,           "WebService", "DriverServer",          SettingType::String,     "https://127.0.0.1:18443"},
    // The score service: the score report, the rank data and the ranking page.
    SettingDefinition{SettingId::ScoreServer,            "WebService", "ScoreServer",           SettingType::String,     "http://127.0.0.1:18090"},
    // The product web host: the buying guide's pages.
    SettingDefinition{SettingId::ProductWebHost,         "WebService", "ProductWebHost",        SettingType::String,     "http://127.0.0.1:18090"},
    // How far (°C) a sensor must fall below its threshold before it can alert again, and whether
    // the time to the threshold is forecast.
    SettingDefinition{SettingId::AlertMargin,            "Sensor",    "AlertMargin",            SettingType::Integer,    "3", SettingRule::AlertMargin},
    SettingDefinition{SettingId::TrendForecast,          "Sensor",    "TrendForecast",          SettingType::Bool,       "1"},
    // A JSON file describing a simulated machine for the Wi-Fi hotspot (demonstrations and
    // tests); empty: the real machine through NetworkManager.
    SettingDefinition{SettingId::WifiSimulationFile,     "WiFi",      "SimulationFile",         SettingType::String,     ""},
};
// clang-format on

/// The section of the driver download states: one integer per driver, the key being its identifier.
inline constexpr std::string_view kDriverDownloadStatusSection = "DriverDownloadStatus";
inline constexpr std::int32_t kDefaultDriverDownloadStatus = -1;

/// "ScoreVersion" of scores in the current format; scores stored under another version count as 0.
inline constexpr std::string_view kCurrentScoreVersion = "New4";

/// The row of a key.
constexpr const SettingDefinition& SettingDefinitionOf(SettingId id) {
    return kSettingIndex[static_cast<std::size_t>(id)];
}

namespace detail {
constexpr bool SettingRowsInOrder() {
    for (std::size_t i = 0; i < kSettingIndex.size(); ++i) {
        if (static_cast<std::size_t>(kSettingIndex[i].id) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::SettingRowsInOrder(), "kSettingIndex is indexed by SettingId: keep the rows in enum order");

}  // namespace tessel
