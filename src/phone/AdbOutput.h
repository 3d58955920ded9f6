#pragma once
// What the Android debug bridge prints, read without trusting it: the device list and the answers
// of the few shell commands the phone page runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// The serial numbers of the phones ready for use in the output of "adb devices": the lines after
/// the line "List of devices attached" (case and surrounding blanks ignored) whose second field is
/// exactly "device". A phone that is "unauthorized" or "offline" is not ready, whatever its serial
/// number holds.
std::vector<std::string> AdbReadyDevices(std::string_view output);

/// True when the output lists at least one ready phone.
bool AdbListsPhone(std::string_view output);

/// The phone's processor family from "getprop ro.product.cpu.abi" ("arm64-v8a", "x86_64", ...):
/// the first line, trimmed; nothing when that is empty or holds anything but letters, digits, '-'
/// and '_'.
std::optional<std::string> AdbAbi(std::string_view output);

/// The lower-case SHA-256 of "sha256sum FILE" output: 64 hexadecimal digits at the start of the
/// first line followed by a blank. Nothing when the file is missing (an error text).
std::optional<std::string> AdbSha256(std::string_view output);

/// Width and height from "wm size" ("Physical size: 1080x2340"; an "Override size" line wins);
/// nothing when no line gives two positive sizes.
std::optional<std::pair<int, int>> WmSize(std::string_view output);

/// Dots per inch from "wm density" ("Physical density: 420"; an "Override density" line wins).
std::optional<int> WmDensity(std::string_view output);

}  // namespace tessel
