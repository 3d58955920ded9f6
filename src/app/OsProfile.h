#pragma once
// The Windows-compatible operating-system profile the program's version gates read. The program
// runs on Linux, so no Windows version exists to ask: by default it behaves as on version 6.1 ("7"),
// a workstation, 64-bit when the program is. The profile is never taken from the Linux kernel's
// version; $TESSEL_OS_PROFILE or a setting replaces it, mainly for tests of the gates.
//
// Profile text: "key=value" pairs separated by ";", blanks around keys and values ignored, keys not
// given keep their default. Keys:
//   version      major.minor or major.minor.build ("5.1.2600")
//   servicepack  the service pack text ("Service Pack 3")
//   producttype  1 workstation, 2 domain controller, 3 server
//   suite        the suite mask, decimal or 0x-hexadecimal
//   product      the product type number of the edition table (48 = "Professional"); 0 = none
//   64bit        1 or 0
//   metrics      a ","-list of starter, mediacenter, tabletpc, serverr2 (system metrics that name
//                editions of version 5)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemFolders.h"

namespace tessel {

struct OsProfile {
    int major = 6;
    int minor = 1;
    int build = 0;
    std::string servicePackText;
    std::uint8_t productType = 1;
    std::uint32_t suiteMask = 0;
    std::uint32_t product = 0;
    bool is64Bit = sizeof(void*) == 8;
    bool starter = false;
    bool mediaCenter = false;
    bool tabletPc = false;
    bool serverR2 = false;
};

/// The environment variable that replaces the profile.
inline constexpr std::string_view kOsProfileVariable = "TESSEL_OS_PROFILE";

/// The default profile with the keys of `text` applied; nothing when a pair is malformed, a key is
/// unknown or a value out of range.
std::optional<OsProfile> ParseOsProfile(std::string_view text);

/// The profile in force: the environment's text when set and valid, else the setting's, else the
/// default. An invalid text is traced and passed over.
OsProfile ResolveOsProfile(const std::optional<std::string>& environmentText,
                           const std::optional<std::string>& settingText);

/// ResolveOsProfile with $TESSEL_OS_PROFILE from `environment`.
OsProfile LoadOsProfile(const std::optional<std::string>& settingText = std::nullopt,
                        const platform::EnvironmentLookup& environment = platform::ProcessEnvironment());

}  // namespace tessel
