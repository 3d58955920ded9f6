/*
 * Fills StartupFacts from the platform layer: the program folder and file version, a UTC
 * timestamp, whether the service file is present, memory, fixed volumes, power and the primary
 * screen. A source that fails leaves its fields unset or empty, and the report leaves those out.
 */
#include "app/StartupFacts.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/FileVersion.h"
#include "platform/MemoryStatus.h"
#include "platform/PowerStatus.h"
#include "platform/Screen.h"
#include "platform/SystemFolders.h"
#include "platform/Volumes.h"

namespace tessel {
namespace {

// "yyyy-MM-dd HH:mm:ss" in UTC: fixed format whatever the locale.
std::string Timestamp() {
    // Flooring to whole seconds keeps fractions out of the time of day; flooring again to days
    // splits the instant into the date and the time since midnight.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

StartupFacts GatherStartupFacts() {
    StartupFacts facts;
    const auto folder = platform::ProgramFolder();
    facts.programFolder = folder.string();
    facts.fileVersion = platform::FileVersion(folder / "Tessel");
    facts.timestamp = Timestamp();
    std::error_code ignored;
    // The error code keeps a failed check from throwing, so the check simply gives false.
    facts.serviceInstalled = std::filesystem::is_regular_file(folder / "KestrixService.exe", ignored);

    if (const auto memory = platform::ReadMemoryStatus()) {
        facts.memoryTotalBytes = memory->totalPhysical;
        facts.memoryAvailableBytes = memory->availablePhysical;
        facts.memoryLoadPercent = static_cast<int>(memory->memoryLoad);
    }
    for (const auto& volume : platform::FixedVolumes()) {
        facts.volumes.push_back(
            {volume.mount.mountPoint.string(), volume.mount.device, volume.totalBytes, volume.availableBytes});
    }
    const auto power = platform::ReadPowerStatus();
    // An AC state that is neither online nor offline leaves powerSource empty.
    if (power.acLine == platform::AcLineStatus::Online) facts.powerSource = "交流电源";
    if (power.acLine == platform::AcLineStatus::Offline) facts.powerSource = "电池";
    // The percentage is kept only when it is known and the flags do not report that there is no
    // battery.
    if (power.batteryPercent != platform::kUnknownBatteryPercent &&
        (power.batteryFlag & platform::battery_flag::kNoBattery) == 0) {
        facts.batteryPercent = power.batteryPercent;
    }
    if (const auto screen = platform::PrimaryScreen()) {
        facts.screenWidth = screen->width;
        facts.screenHeight = screen->height;
    }
    return facts;
}

}  // namespace tessel
