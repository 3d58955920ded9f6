#pragma once
// The layout of the shared monitor block "BraskGlobalData", which the companion displays read: a
// contract with other processes, so every offset here is fixed.
#include <cstddef>
#include <string_view>

namespace tessel {

/// Offsets of the block's fields (little-endian; int32 unless noted; −1 means no value).
namespace GlobalDataLayout {
inline constexpr std::string_view kName = "BraskGlobalData";
inline constexpr std::size_t kSize = 199064;

inline constexpr std::size_t kBandWindow = 0;
inline constexpr std::size_t kMainWindow = 4;
inline constexpr std::size_t kBandShown = 8;    // byte
inline constexpr std::size_t kThresholds = 16;  // five int32: CPU, graphics, disk, board, 0
inline constexpr std::size_t kThresholdCount = 5;
inline constexpr std::size_t kBatteryLevel = 36;
inline constexpr std::size_t kCpuTemperature = 40;
inline constexpr std::size_t kGraphicsTemperature = 44;
inline constexpr std::size_t kDiskTemperature = 48;
inline constexpr std::size_t kBoardTemperature = 52;
inline constexpr std::size_t kReserved56 = 56;
inline constexpr std::size_t kMemoryLoad = 60;
inline constexpr std::size_t kCpuUsage = 64;
inline constexpr std::size_t kTaskbarSensorKind = 68;  // byte, 0–8
inline constexpr std::size_t kIcon = 72;
inline constexpr std::size_t kTrayText = 332;
inline constexpr std::size_t kBatteryPowerState = 588;
inline constexpr std::size_t kBatteryChargingTime = 844;
inline constexpr std::size_t kBatteryRemainingTime = 1100;
inline constexpr std::size_t kBalloonIcon = 1356;
inline constexpr std::size_t kBalloonTitle = 1360;
inline constexpr std::size_t kBalloonText = 1616;
inline constexpr std::size_t kTextArea = 256;
inline constexpr std::size_t kCompanionTable = 1876;
inline constexpr std::size_t kCompanionTableSize = 256 * 769;
inline constexpr std::size_t kMinimizedToTray = 198996;  // byte
inline constexpr std::size_t kReserved199000 = 199000;
inline constexpr std::size_t kReserved199004 = 199004;
inline constexpr std::size_t kBatteryTemperature = 199008;
inline constexpr std::size_t kReserved199012 = 199012;
inline constexpr std::size_t kMonitorWindow = 199016;
inline constexpr std::size_t kMonitorShown = 199024;    // byte
inline constexpr std::size_t kMonitorTopmost = 199025;  // byte
inline constexpr std::size_t kDataReady = 199026;       // byte
inline constexpr std::size_t kSwitch1 = 199027;         // byte
inline constexpr std::size_t kSwitch2 = 199028;         // byte
inline constexpr std::size_t kTaskbarDisplayActive = 199032;
inline constexpr std::size_t kEnergySaved = 199040;              // double, kWh
inline constexpr std::size_t kMoneySaved = 199048;               // double, yuan
inline constexpr std::size_t kHideMonitorInFullScreen = 199056;  // byte

static_assert(kCompanionTable + kCompanionTableSize + 256 == kMinimizedToTray);
static_assert(kHideMonitorInFullScreen + 8 == kSize);
}  // namespace GlobalDataLayout

}  // namespace tessel
