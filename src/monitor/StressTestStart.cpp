/*
 * Runs the stress test click. StartStressTest first checks whether a test already runs and asks
 * for confirmation. It then holds the button disabled and captures the main window.
 * StartBothHalves runs the integrity checks, verifies that all four files exist and starts the
 * program with "1" and "2". Every facility is an optional std::function: an empty check, notice or
 * running accepts or skips, an empty start counts as a failed start, and an empty exists falls
 * back to the file system.
 */
#include "monitor/StressTestStart.h"

#include <system_error>

#include "base/Log.h"

namespace tessel {
namespace {

bool FileExists(const StressTestSteps& steps, const std::filesystem::path& file) {
    if (steps.exists) return steps.exists(file);
    std::error_code error;
    // The error_code overload turns a file system error into false instead of throwing.
    return std::filesystem::is_regular_file(file, error);
}

// The button comes back however the steps end.
class ButtonHeld {
public:
    // Disables the button on construction and re-enables it on destruction. The steps are held by
    // reference and must outlive this object.
    explicit ButtonHeld(const StressTestSteps& steps) : m_steps(steps) {
        if (m_steps.setButtonEnabled) m_steps.setButtonEnabled(false);
    }
    ~ButtonHeld() {
        if (m_steps.setButtonEnabled) m_steps.setButtonEnabled(true);
    }
    ButtonHeld(const ButtonHeld&) = delete;
    ButtonHeld& operator=(const ButtonHeld&) = delete;

private:
    const StressTestSteps& m_steps;
};

StressTestOutcome StartBothHalves(const StressTestSteps& steps) {
    const std::filesystem::path& folder = steps.programFolder;
    const std::filesystem::path program = folder / std::string(kStressProgramName);
    const std::filesystem::path library = folder / std::string(kStressLibraryName);
    // Both are checked before anything starts: a replaced library would be loaded by the program.
    bool accepted = true;
    // Both files are checked even after a refusal, so each refusal is traced.
    for (const std::filesystem::path& file : {program, library}) {
        if (steps.checkCompanionFile && !steps.checkCompanionFile(file)) {
            TESSEL_TRACE("monitor", "stress test: " << file.string() << " was refused by the integrity check");
            accepted = false;
        }
    }
    // A missing file outranks a refusal: Rejected is returned only when all four exist.
    for (const std::string_view name : {kStressProgramName, kStressLibraryName, kStressCaptureName, kStressLightName}) {
        if (!FileExists(steps, folder / std::string(name))) {
            TESSEL_TRACE("monitor", "stress test: " << name << " is missing in " << folder.string());
            return StressTestOutcome::FilesMissing;
        }
    }
    if (!accepted) return StressTestOutcome::Rejected;
    bool started = true;
    // The second start is tried even when the first failed, so StartFailed can leave one half
    // running.
    for (const char* parameter : {"1", "2"}) {
        if (!steps.start || !steps.start(program, parameter)) {
            TESSEL_TRACE("monitor", "stress test: " << program.string() << " " << parameter << " did not start");
            started = false;
        }
    }
    return started ? StressTestOutcome::Started : StressTestOutcome::StartFailed;
}

}  // namespace

StressTestOutcome StartStressTest(const StressTestSteps& steps) {
    if (steps.running && steps.running()) return StressTestOutcome::AlreadyRunning;
    // With the notice on, an empty confirm counts as declining.
    if (steps.noticeOn && steps.noticeOn() && !(steps.confirm && steps.confirm())) return StressTestOutcome::Declined;
    // Declared after both early returns, so AlreadyRunning and Declined never touch the button.
    const ButtonHeld held(steps);
    const std::filesystem::path capture = steps.programFolder / std::string(kStressCaptureName);
    if (!steps.captureMainWindow || !steps.captureMainWindow(capture)) {
        // An older capture may still be there; the check of the four files decides.
        TESSEL_TRACE("monitor", "stress test: the main window could not be saved to " << capture.string());
    }
    // Any exception from StartBothHalves becomes StartFailed. The button is still restored when
    // held goes out of scope.
    try {
        return StartBothHalves(steps);
    } catch (const std::exception& error) {
        TESSEL_TRACE("monitor", "stress test: " << error.what());
        return StressTestOutcome::StartFailed;
    }
}

}  // namespace tessel
