#pragma once
// The work of the driver helper once its request is checked: the device read again through the
// machine's own device reader (the program's view of its state is not taken on trust), then the
// whole install run — backup, install, re-check, rollback — into the given root, and the backup
// set handed to the user who asked for it so that they can list and delete it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "drivers/DeviceEnumerator.h"
#include "drivers/DriverHelperProtocol.h"
#include "drivers/TWinInfParser.h"

namespace tessel::drivers {

struct DriverHelperSetup {
    /// The root installed into: "/" in the helper, a temporary tree in tests.
    InfLocations locations;
    std::function<bool()> hasAdministratorRights;
    /// The simulated machine's state file, when the devices are a fixture tree.
    std::optional<std::filesystem::path> stateFile;
    /// Gives a folder the helper wrote, with everything in it, to the invoking user.
    std::function<void(const std::filesystem::path& folder)> giveBack;
};

struct DriverHelperOutcome {
    DriverHelperVerdict verdict;
    std::vector<std::string> log;  ///< the check lines, in order
};

DriverHelperOutcome RunDriverHelperRequest(const DriverHelperRequest& request, DeviceEnumerator& devices, Clock& clock,
                                           const DriverHelperSetup& setup);

}  // namespace tessel::drivers
