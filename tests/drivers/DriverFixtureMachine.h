#pragma once
// The fixture machine's devices read through the real driver library, with the state file its
// installs write, and a package for its Wi-Fi card (problem 28: no driver bound) whose INF binds
// what the test says.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/DriverLibrary.h"
#include "drivers/TWinInfParser.h"
#include "support/TestSupport.h"

namespace tessel::test {

inline constexpr const char* kFixtureState = "absent\tUSB\\VID_18D1&PID_4EE7&MI_01\\1-2:1.1\n";
inline constexpr const char* kFixtureWifi = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00";

struct FixtureMachine {
    TempDir dir;
    std::filesystem::path state = dir.Path() / "state";
    std::filesystem::path package = dir.Path() / "package";
    ScopedEnv sysroot{"TESSEL_DRIVER_SYSROOT", Fixture("sysfs/driver-devices").string()};
    ScopedEnv stateFile{"TESSEL_DRIVER_STATE", state.string()};
    drivers::DriverLibrary library{drivers::DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR)};

    /// `addService`: the INF's AddService line ("" binds nothing).
    explicit FixtureMachine(const std::string& addService) {
        Write(state, kFixtureState);
        Write(package / "rtw88.inf", "[Version]\nDriverVer=01/02/2024,6.1.0-18\n[In]\nCopyFiles=@rtw8822b_fw.bin\n" +
                                         addService + "[DestinationDirs]\nDefaultDestDir=11,rtw88\n");
        Write(package / "rtw8822b_fw.bin", "firmware");
    }

    /// The Wi-Fi card as the library enumerates it.
    std::optional<drivers::THardwareData> Wifi() {
        std::vector<drivers::THardwareData> devices;
        if (!library.EnumDeviceDriversInfo(devices)) return std::nullopt;
        const auto wifi = std::find_if(devices.begin(), devices.end(),
                                       [](const auto& device) { return device.HardwareId == kFixtureWifi; });
        if (wifi == devices.end()) return std::nullopt;
        return *wifi;
    }
    drivers::InfLocations Locations() const {
        return {dir.Path() / "root", "6.1.0-18-amd64", "var/lib/tessel/drivers/inf"};
    }
    std::filesystem::path Firmware() const { return dir.Path() / "root/lib/firmware/updates/rtw88/rtw8822b_fw.bin"; }

private:
    static void Write(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, content);
    }
};

}  // namespace tessel::test
