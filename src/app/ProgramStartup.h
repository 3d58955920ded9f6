#pragma once
// The start-up policy of the program before its session and window exist: the report without a
// window, the check of the program's own files, the facts of the global state, and the
// installation's record of its folder. No Qt: main() only adds the application object, the font
// and the message boxes.
#include <filesystem>
#include <optional>
#include <string>

#include "app/StartupArguments.h"
#include "app/TWomOSInfo.h"
#include "core/GlobalState.h"
#include "platform/SystemFolders.h"

namespace tessel {

/// "Tessel --report" and starts without a display: prints the detailed hardware report (the
/// service's detection, or what the platform tells by itself when it cannot be had). The exit code.
int RunReportMode(const std::filesystem::path& programFolder);

/// "Tessel --drivers": prints the devices with their drivers, scans them against the driver service
/// (the "DriverServer" setting) and prints its offers and the time both took. The exit code.
int RunDriversReportMode(const std::filesystem::path& programFolder);

/// The program's own files must be the ones the build wrote and none may be missing: the message
/// that refuses the start, or nothing.
std::optional<std::string> ProgramFilesRefusal(const std::filesystem::path& programFolder);

/// Fills the global state's start-up facts (the splash argument, physical memory, the versions,
/// the browser, the font) and returns the OS information ("Invalidated" when it cannot be had).
TWomOSInfo PrepareGlobalState(GlobalState& state, const StartupArguments& arguments,
                              const std::filesystem::path& programFolder);

/// The folders of the files the program writes (ChooseProgramFileFolders), made where missing. A
/// folder that cannot be made is left to show as failed writes where they happen.
platform::ProgramFileFolders PrepareProgramFileFolders(
    const std::filesystem::path& programFolder,
    const platform::EnvironmentLookup& environment = platform::ProcessEnvironment());

/// An installation that does not know its folder yet learns it from this program.
void RecordInstallationFolder(const std::filesystem::path& programFolder);

}  // namespace tessel
