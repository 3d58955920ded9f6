#pragma once
// The operating-system information, gathered once at start-up from the OS profile (OsProfile.h):
// version, name, edition, service pack, 64-bit, and the versions of the Windows components that
// some pages show. Linux has none of those components, so their versions stay empty unless the
// registry stand-in and the file system name them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/OsProfile.h"
#include "core/GlobalState.h"

namespace tessel {

/// Where the component versions come from.
struct OsComponentSources {
    /// The system folder (where "ComCtl32.dll" lives) and the drive that holds "Program Files";
    /// empty on this platform.
    std::filesystem::path systemFolder;
    std::filesystem::path systemDrive;
    /// Values under HKEY_LOCAL_MACHINE; nothing when missing.
    std::function<std::optional<std::string>(std::string_view key, std::string_view name)> machineString;
    std::function<std::optional<std::uint32_t>(std::string_view key, std::string_view name)> machineDword;
    /// The "FileVersion" of a file; empty when it has none.
    std::function<std::string(const std::filesystem::path& file)> fileVersion;
    std::function<bool(const std::filesystem::path& file)> fileExists;
};

/// The registry stand-in's HKEY_LOCAL_MACHINE, our version reader and the real file system.
OsComponentSources PlatformComponentSources();

class TWomOSInfo {
public:
    /// "98", "Me", "2000", "XP", "2003", "Vista", "2008", "7", "8", "Invalidated" or empty.
    std::string name;
    std::string edition;
    /// The product type of the profile from version 5 on (1 = workstation); 0 below.
    std::uint8_t productType = 0;
    std::int32_t majorVersion = 0;
    std::int32_t minorVersion = 0;
    std::int32_t buildNumber = 0;
    std::string servicePackText;
    std::string commonControlsVersion;
    std::string browserVersion;
    std::string mailClientVersion;
    std::string mediaPlayerVersion;
    std::string messengerVersion;
    std::string directXVersion;
    std::string openGlVersion;
    std::string aspiVersion;
    std::string dotNetVersion;
    std::filesystem::path programFilesFolder;
    std::filesystem::path defaultProgramFilesFolder;
    bool is64Bit = false;
    /// "SP" and the digit of the service pack text ("SP3"), or empty.
    std::string servicePack;
    std::string windowsMessengerVersion;
    /// The product type is not "workstation".
    bool server = false;

    /// Fills every field from the profile and the sources. With `state`, also sets the browser the
    /// URL opener falls back to, when that browser exists.
    static TWomOSInfo Create(const OsProfile& profile, const OsComponentSources& sources = PlatformComponentSources(),
                             GlobalState* state = nullptr);

    /// Major version above 5.
    bool IsVistaOrLater() const;
    /// Major version above 6, or 6 with a minor version above 0.
    bool IsWin7OrLater() const;
    /// Balloon notifications go through the desk band: the browser version begins with 6, 7, 8, 9 or
    /// 10 and the system is not "2000".
    bool UsesDeskBandNotifications() const;
};

/// The name of a version: 4.10 "98", 4.90 "Me", 5.0 "2000", 5.1 "XP", 5.2 "2003", 6.0 "Vista", 6.1
/// "7", 6.2 "8"; other minors of 4 to 6 give empty text, other majors (0 included) "Invalidated".
std::string OsNameFor(int major, int minor);

/// The edition text of a profile whose name is `name`; may rename "Vista" to "2008" (a server).
std::string OsEditionFor(const OsProfile& profile, std::string& name);

/// The edition text of a product type number of the edition table; empty for unknown numbers.
std::string_view ProductEditionName(std::uint32_t product);

/// "SP" and the character after "Service Pack " from version 5 on; else empty.
std::string ServicePackFor(int major, std::string_view servicePackText);

/// The .NET version from what is installed: 2.0, 3.0 and 3.5 → "3.5"; 2.0 and 3.0 → "3.0"; 2.0 →
/// "2.0"; else 1.1 → "1.1"; else 1.0 → "1.0"; else empty.
std::string DotNetVersionFor(bool v20, bool v30, bool v35, bool v11, bool v10);

}  // namespace tessel
