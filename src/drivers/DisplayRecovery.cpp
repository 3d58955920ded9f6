/*
 * Judges a display device that was read again after a driver change, and picks which backed-up
 * display driver to offer for it. The broken test checks the device's problem code, its INF's file
 * name and its bound driver, then the screen width. The backup search scans every loaded set and
 * keeps, for one InstanceId, the display entry from the set whose folder was written last.
 */
#include "drivers/DisplayRecovery.h"

#include <filesystem>
#include <system_error>

#include "drivers/DeviceTypes.h"

namespace tessel::drivers {

bool IsDisplayBroken(const std::optional<THardwareData>& device, int screenWidth) {
    if (!device) return true;
    // Problem 22 is not broken by itself: such a device skips the driver checks below and is
    // judged only by the screen width.
    if (device->Problem != 0 && device->Problem != kProblemDisabled) return true;
    if (device->Problem == 0) {
        // InfPath may be a bare name ("display.inf") or a path ending in it.
        const std::string name = std::filesystem::path(device->InfPath).filename().string();
        if (EqualsNoCase(name, "display.inf")) return true;
        if (device->Extra2.empty()) return true;  // no driver bound
    }
    // Reached by a device that passed the checks above: a width of 640 still marks it broken.
    return screenWidth == kFallbackScreenWidth;
}

std::optional<TBackupData> FindDisplayBackup(const std::vector<TBackupHeader>& sets, std::string_view instanceId) {
    if (instanceId.empty()) return std::nullopt;
    std::optional<TBackupData> found;
    std::filesystem::file_time_type foundTime;
    for (const auto& set : sets) {
        std::error_code error;
        // A set whose folder time cannot be read is skipped, so its entries are never offered.
        const auto time = std::filesystem::last_write_time(set.DatPath.parent_path(), error);
        if (error) continue;
        for (const auto& entry : set.Entries) {
            if (entry.DeviceType != DT_DISPLAY || !EqualsNoCase(entry.InstanceId, instanceId)) continue;
            // The first match is always taken; with >=, a later match at an equal time, in the
            // same set or a later one, replaces it.
            if (!found || time >= foundTime) {
                found = entry;
                foundTime = time;
            }
        }
    }
    return found;
}

}  // namespace tessel::drivers
