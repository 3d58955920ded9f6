#pragma once
// What the program and its driver helper "TesselDriverHelper" say to each other. The program
// starts the helper through pkexec to install one row's package into the real root; the helper
// takes its request as "--name=value" arguments and answers with one line on its standard output:
//
//   TesselDriverHelper verdict result=0 rolled-back=0 why=<the row's words>
//
// Both sides build and read these here. The helper runs as the superuser, so every argument is
// checked before anything is done: a request with one argument out of place is refused whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::drivers {

inline constexpr std::string_view kDriverHelperName = "TesselDriverHelper";
/// The start of the verdict line.
inline constexpr std::string_view kDriverHelperVerdictTag = "TesselDriverHelper verdict ";

/// The helper's exit codes. pkexec itself answers 126 (the user dismissed the prompt) and 127 (not
/// authorised), so the helper never uses them.
enum class DriverHelperExit { Done = 0, Refused = 2, NoRight = 3 };

/// One install: the unpacked package (a folder or a .deb) for one device. Only the device's
/// identity and the offer come from the program; the helper reads the device's state itself.
struct DriverHelperRequest {
    std::filesystem::path package;
    std::string instanceId;
    std::string classGuid;      ///< may be empty
    std::string serverVersion;  ///< the offered version
    std::string infName;        ///< the INF the offer names; may be empty
    std::uint8_t deviceType = 0;
    std::filesystem::path backupDir;  ///< the user's backup folder
    std::string date;                 ///< "yyyymmdd"
    std::string systemName;           ///< the system backups are named after; may be empty

    bool operator==(const DriverHelperRequest&) const = default;
};

/// The helper's arguments for `request` (without the helper's own name).
std::vector<std::string> DriverHelperArguments(const DriverHelperRequest& request);

struct DriverHelperParse {
    std::optional<DriverHelperRequest> request;
    std::string error;  ///< why the arguments were refused (English, for the helper's stderr)
};

/// The request in `arguments`; refused when an argument is unknown, repeated or missing, a value
/// looks like an option or holds a control character, the package is not an absolute path to an
/// existing folder or .deb file, the backup folder is not absolute, a path climbs with "..", the
/// date is not 8 digits, the class is not a {GUID}, the version or INF name holds anything but
/// plain name characters, or the type is not a number from 0 to 255.
DriverHelperParse ParseDriverHelperArguments(std::span<const std::string> arguments);

/// What the helper found; `result` is 0 installed, 1 restart needed, 2 failed.
struct DriverHelperVerdict {
    int result = 2;
    bool rolledBack = false;
    std::string why;

    bool operator==(const DriverHelperVerdict&) const = default;
};

/// The verdict line, ending in a newline; line breaks and other control characters in `why` become
/// blanks, so the line stays one line.
std::string FormatDriverHelperVerdict(const DriverHelperVerdict& verdict);

/// The verdict in the helper's output: its last line that starts with the tag (the packages' own
/// tools may have written before it). Nothing when there is none or that line is malformed.
std::optional<DriverHelperVerdict> ParseDriverHelperVerdict(std::string_view output);

}  // namespace tessel::drivers
