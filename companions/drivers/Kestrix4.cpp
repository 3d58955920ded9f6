// Kestrix4.dll: the driver library. It reads the devices of this machine and the drivers bound
// to them from sysfs.
//
// The machine tree is "/" unless TESSEL_DRIVER_SYSROOT names another (a captured or hand-made
// tree). With another tree, TESSEL_DRIVER_STATE may name the tree's state file, which installs
// write and which later enumerations read, so a simulated machine remembers its changes.
//
// Installs go into the root TESSEL_DRIVER_INSTALL_ROOT names, "/" when unset; the real root is
// written only by a process with administrator rights.
#include <cctype>
#include <cstdlib>
#include <string>

#include "DriverDevices.h"
#include "DriverState.h"
#include "base/Log.h"
#include "drivers/DriverInstaller.h"
#include "drivers/InstallBlock.h"
#include "drivers/Kestrix4Abi.h"
#include "platform/AdminRights.h"
#include "probe/ProbeFiles.h"

// C linkage and default visibility keep these names findable by the host under their plain names.
#define KESTRIX4_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tessel::drivers::DriverDevice;

// An unset variable and one set to empty both come back as "", and every caller treats both as
// unset.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The state file is read only for a tree other than "/". Its path is resolved against the real
// root, not the fixture tree, and it is capped at kMaxDriverStateBytes. A missing or unreadable
// file leaves an empty state, so the devices are reported just as the tree holds them.
std::vector<DriverDevice> CurrentDevices() {
    std::string root = Environment("TESSEL_DRIVER_SYSROOT");
    if (root.empty()) root = "/";
    const tessel::probe::SysRoot sysRoot(root);
    tessel::drivers::DriverState state;
    const std::string stateFile = Environment("TESSEL_DRIVER_STATE");
    if (root != "/" && !stateFile.empty()) {
        if (auto text = tessel::probe::ReadFile(tessel::probe::SysRoot("/"), stateFile,
                                                tessel::drivers::kMaxDriverStateBytes)) {
            state = tessel::drivers::DriverState::Parse(*text);
        }
    }
    return tessel::drivers::ReadDriverDevices(sysRoot, state);
}

// The id list block is a local whose buffer the callback receives, so it and every c_str pointer
// are valid only during the call. Booleans are passed as 0 or 1, and the callback's result is
// passed back.
int Report(const DriverDevice& device, Kestrix4DeviceCallback callback, void* context) {
    const auto idList = tessel::drivers::IdListBlock(device.ids);
    return callback(context, device.driverDes.c_str(), device.sourceInf.c_str(), device.className.c_str(),
                    device.date.c_str(), device.version.c_str(), device.provider.c_str(), device.extra2.c_str(),
                    device.infPath.c_str(), device.classGuid.c_str(), device.instanceId.c_str(),
                    device.hardwareId.c_str(), idList.data(), device.sectionName.c_str(), device.devId.c_str(),
                    device.extra3.c_str(), device.notPresent ? 1 : 0, device.backupExcluded ? 1 : 0, device.problem,
                    device.restartRequired ? 1 : 0);
}

// Compares byte by byte, ignoring ASCII case; texts of different lengths never match. b must not
// be null.
bool SameText(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns 1 for a null callback or any exception and 0 otherwise. Flags and reserved are ignored,
// and the callback's results are discarded, so a callback cannot stop the enumeration early.
KESTRIX4_EXPORT int EnumDeviceDriversInfo(int /*flags*/, Kestrix4DeviceCallback callback, void* context,
                                          int /*reserved*/) {
    if (callback == nullptr) return 1;
    try {
        for (const auto& device : CurrentDevices()) {
            // A device without a hardware id is never reported.
            if (device.hardwareId.empty()) continue;
            Report(device, callback, context);
        }
        return 0;
    } catch (...) {
        // No exception may cross into the caller.
        return 1;
    }
}

// Reports only the first device whose instance id matches, ignoring case, and returns 0. A
// non-empty classGuid must match as well, while a null or empty one matches any class. Returns 2
// when nothing matched and 1 for bad arguments or an exception.
KESTRIX4_EXPORT int GetDriverInfo(const char* classGuid, const char* instanceId, Kestrix4DeviceCallback callback,
                                  void* context) {
    if (callback == nullptr || instanceId == nullptr) return 1;
    try {
        for (const auto& device : CurrentDevices()) {
            if (!SameText(device.instanceId, instanceId)) continue;
            if (classGuid != nullptr && *classGuid != '\0' && !SameText(device.classGuid, classGuid)) continue;
            Report(device, callback, context);
            return 0;
        }
        return 2;
    } catch (...) {
        return 1;
    }
}

KESTRIX4_EXPORT int InstallDriver(const char* path, void* block) {
    if (path == nullptr || block == nullptr) return tessel::drivers::kInstallFailed;
    // The block is taken to be an InstallDriverBlock with no size check, so the caller must pass
    // that layout.
    auto& parameters = *static_cast<tessel::drivers::InstallDriverBlock*>(block);
    int result = tessel::drivers::kInstallFailed;
    try {
        const auto device = tessel::drivers::ReadInstallBlock(parameters);
        std::string sysRoot = Environment("TESSEL_DRIVER_SYSROOT");
        if (sysRoot.empty()) sysRoot = "/";
        tessel::drivers::InstallContext context;
        const std::string installRoot = Environment("TESSEL_DRIVER_INSTALL_ROOT");
        context.locations.installRoot = installRoot.empty() ? std::string("/") : installRoot;
        // The kernel release is read from the chosen machine tree and stripped of trailing
        // newlines and spaces. If it is unreadable, kernelRelease keeps its default.
        const auto release =
            tessel::probe::ReadFile(tessel::probe::SysRoot(sysRoot), "/proc/sys/kernel/osrelease", 256);
        if (release) {
            std::string text = *release;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            context.locations.kernelRelease = text;
        }
        const std::string stateFile = Environment("TESSEL_DRIVER_STATE");
        // The same rule as CurrentDevices, so installs write the very file that later enumerations
        // of that tree read.
        if (sysRoot != "/" && !stateFile.empty()) context.stateFile = stateFile;
        // The rights check is handed over as a function, not a value; the installer calls it
        // itself.
        context.hasAdministratorRights = [] { return tessel::platform::HasAdministratorRights(); };
        const auto installed = tessel::drivers::InstallDriverPackage(device, path, context);
        if (installed.code != tessel::drivers::kInstalled) {
            TESSEL_WARN("drivers", "InstallDriver " << path << ": " << installed.message);
        }
        result = installed.code;
    } catch (...) {
        // No exception may cross into the caller.
        result = tessel::drivers::kInstallFailed;
    }
    // Set on every return after the argument check, including failures and caught exceptions.
    parameters.installerState = -1;
    return result;
}
