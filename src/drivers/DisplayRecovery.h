#pragma once
// Display-driver recovery: before a display device's driver is replaced, its driver is backed up
// and the device's InstanceId is remembered in the settings. After the next driver scan the
// display is checked; when it looks broken and a backup of its driver exists, the user is offered
// to put that driver back.
#include <optional>
#include <string_view>
#include <vector>

#include "drivers/DriverBackupSets.h"
#include "drivers/THardwareData.h"

namespace tessel::drivers {

/// The question asked when the display looks broken and a backup of its driver exists.
inline constexpr const char* kDisplayRestoreQuestion =
    "当前显卡驱动工作不正常，可能原因是显卡驱动未能正常安装。是否恢复最近一次备份的显卡驱动?";
/// The question after the display driver was put back.
inline constexpr const char* kDisplayRestartQuestion =
    "最近一次备份的显卡驱动已经恢复，需要重新启动以完成显卡驱动安装。是否立即重新启动?";

/// The problem code of a device that works but has been asked to stop (it counts as working).
inline constexpr int kProblemDisabled = 22;
/// The screen width of the system's fallback display mode.
inline constexpr int kFallbackScreenWidth = 640;

/// Whether the display device, read again after a driver change, looks broken: it could not be
/// read; it has a problem other than 0 and 22; it has no problem but runs on the system's generic
/// display driver ("display.inf"); it has no driver bound; or the screen is in the fallback mode.
bool IsDisplayBroken(const std::optional<THardwareData>& device, int screenWidth);

/// The display entry (DeviceType 5) backed up for `instanceId` (letter case ignored), from the
/// newest set by its folder's time; when two sets have the same time, the later one in the list.
/// Nothing when no set holds one.
std::optional<TBackupData> FindDisplayBackup(const std::vector<TBackupHeader>& sets, std::string_view instanceId);

}  // namespace tessel::drivers
