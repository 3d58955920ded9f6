#pragma once
// "进行温度压力测试": what the temperature page does on a click. When no stress test of this
// program folder runs: the explanation (unless the user switched it off), the button held disabled
// while the main window is captured into "Tessel.bmp", the integrity check of the stress program
// and its helper library, and — when all four files are in the folder — the stress program started
// twice, with "1" (the graphics scene) and "2" (the processor load). Nothing of this stops the
// program: a failed step is traced and the rest goes on, missing files only prevent the start.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

inline constexpr std::string_view kStressProgramName = "Display3D.exe";
inline constexpr std::string_view kStressLibraryName = "D3DX81ab.dll";
inline constexpr std::string_view kStressCaptureName = "Tessel.bmp";
inline constexpr std::string_view kStressLightName = "Light.png";

/// The steps' facilities; the page gives the real ones, the tests their fakes.
struct StressTestSteps {
    std::filesystem::path programFolder;
    /// Whether a stress test of this program folder runs as this user.
    std::function<bool()> running;
    /// The setting "General"/"TempNotice": show the explanation first.
    std::function<bool()> noticeOn;
    /// The explanation (confirmation window "ContirmTemp"); true for OK.
    std::function<bool()> confirm;
    /// Enables or disables the button.
    std::function<void(bool enabled)> setButtonEnabled;
    /// Captures the whole main window into a bitmap file; false when it could not be written.
    std::function<bool(const std::filesystem::path& file)> captureMainWindow;
    /// The integrity check of one of the program's own files (CheckCompanionFile); true when accepted.
    std::function<bool(const std::filesystem::path& file)> checkCompanionFile;
    /// Whether a file exists; empty: the file system is asked.
    std::function<bool(const std::filesystem::path& file)> exists;
    /// Starts a program with one parameter without waiting for it (no shell); false when it did not start.
    std::function<bool(const std::filesystem::path& program, const std::string& parameter)> start;
};

enum class StressTestOutcome {
    AlreadyRunning,  ///< a stress test runs: nothing was done
    Declined,        ///< the user cancelled the explanation
    FilesMissing,    ///< a file of the four is missing: nothing was started
    Rejected,        ///< the integrity check refused the program or its library: nothing was started
    Started,         ///< both halves were started
    StartFailed      ///< a start failed (the other may run)
};

/// Runs the click's steps and says how it went; the button is enabled again whatever happened.
StressTestOutcome StartStressTest(const StressTestSteps& steps);

}  // namespace tessel
