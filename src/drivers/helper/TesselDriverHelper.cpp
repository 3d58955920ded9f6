// TesselDriverHelper: installs one driver package into the real root as the superuser. Started
// through pkexec by the program's install thread with "--name=value" arguments; every argument is
// checked before anything is done, and without the superuser's right it refuses at once. The device
// is read again here through the driver library of the helper's own folder, then backed up,
// installed, checked and rolled back when it ended up worse, exactly as an install without the
// helper. The verdict goes to stdout as one line; the backup set goes back to the user who asked.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "drivers/DriverHelperProtocol.h"
#include "drivers/DriverHelperRun.h"
#include "drivers/DriverLibrary.h"
#include "platform/AdminRights.h"
#include "platform/RunEnvironment.h"
#include "platform/SystemFolders.h"

int main(int argc, char** argv) {
    using tessel::drivers::DriverHelperExit;
    namespace platform = tessel::platform;
    if (!platform::HasAdministratorRights()) {
        (void)std::fputs("TesselDriverHelper: needs the superuser's right (start it through pkexec)\n", stderr);
        return static_cast<int>(DriverHelperExit::NoRight);
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = tessel::drivers::ParseDriverHelperArguments(arguments);
    if (!parsed.request) {
        (void)std::fprintf(stderr, "TesselDriverHelper: refused: %s\n", parsed.error.c_str());
        return static_cast<int>(DriverHelperExit::Refused);
    }

    // The folder of this executable, never one named by the environment.
    const auto folder = platform::ProgramFolder([](const std::string&) { return std::optional<std::string>(); });
    tessel::drivers::DriverLibrary library(tessel::drivers::DriverLibrary::PlainOpener(folder));
    tessel::SteadyClock clock;
    tessel::drivers::DriverHelperSetup setup;
    setup.locations.installRoot = "/";
    setup.locations.kernelRelease = platform::ReadRunEnvironmentFacts().kernelRelease;
    setup.hasAdministratorRights = [] { return platform::HasAdministratorRights(); };
    const auto requester = platform::ElevationRequester(platform::ProcessEnvironment()("PKEXEC_UID"));
    if (requester) {
        setup.giveBack = [uid = *requester](const std::filesystem::path& written) {
            if (!platform::GiveTreeToUser(written, uid)) {
                (void)std::fprintf(stderr, "TesselDriverHelper: cannot give %s back\n", written.c_str());
            }
        };
    }
    const auto outcome = tessel::drivers::RunDriverHelperRequest(*parsed.request, library, clock, setup);
    for (const auto& line : outcome.log) (void)std::fprintf(stderr, "%s\n", line.c_str());
    (void)std::fflush(stderr);
    (void)std::fputs(tessel::drivers::FormatDriverHelperVerdict(outcome.verdict).c_str(), stdout);
    (void)std::fflush(stdout);
    return static_cast<int>(DriverHelperExit::Done);
}
