#pragma once
// Installing an unpacked driver package into an install root: the files its INF names copied to
// their installed places, or its .deb installed with dpkg. Programs inside a package are never
// run: a row that asks for one is refused. The real root "/" is written only with administrator
// rights.
//
// A simulated machine (a state file given) also records the install there: the INF's service
// (AddService) becomes the device's bound driver at the INF's DriverVer version, so the driver
// library's next reading of the device shows what the install did.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/THardwareData.h"
#include "drivers/TWinInfParser.h"

namespace tessel::drivers {

inline constexpr int kInstalled = 0;
inline constexpr int kInstalledRestart = 1;
inline constexpr int kInstallFailed = 2;

inline constexpr const char* kNeedAdministrator = "需要管理员权限";

struct InstallContext {
    InfLocations locations;
    /// Whether this process may write the real root; the platform's check in the program.
    std::function<bool()> hasAdministratorRights;
    /// The simulated machine's state file, when the devices are a fixture tree.
    std::optional<std::filesystem::path> stateFile;
};

struct InstallResult {
    int code = kInstallFailed;
    std::string message;
    /// Files the install wrote where none was before (a rollback removes them).
    std::vector<std::filesystem::path> createdFiles;
    /// Debian packages the install brought that the root did not have (a rollback purges them).
    std::vector<std::string> newPackages;
    bool changedSomething = false;
};

/// True when `root` is the real root "/" (or cannot be resolved, so it is treated as one).
bool IsRealRoot(const std::filesystem::path& root);

/// Installs the package at `workPath` (an unpacked folder, or a .deb file) for `row`'s device.
InstallResult InstallDriverPackage(const THardwareData& row, const std::filesystem::path& workPath,
                                   const InstallContext& context);

}  // namespace tessel::drivers
