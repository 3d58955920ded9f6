#pragma once
// What the optimizer does with the superuser's right. Sysctls need it: the page hands the ones it
// could not write to the helper "TesselOptiHelper", started through pkexec after the user agreed,
// so the desktop's own authentication asks for the password. The helper writes only the sysctls
// of the catalogue, and only small numbers, whatever it is asked.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/OptimizerModel.h"

namespace tessel {

inline constexpr std::string_view kOptiHelperName = "TesselOptiHelper";

/// The helper's exit codes.
enum class OptiHelperExit { Done = 0, WriteFailed = 1, Refused = 2, NoRight = 3 };

/// A sysctl of the catalogue and a decimal value of at most 9 digits.
bool IsPrivilegedSysctlAllowed(std::string_view path, std::string_view value);

/// The helper's arguments for the writes ("net/ipv4/tcp_sack=1"); writes that are not allowed are
/// left out.
std::vector<std::string> OptiHelperArguments(const std::vector<OptiPrivilegedWrite>& writes);

/// Runs the helper through pkexec and waits for it (a worker's job: the password dialog may stay
/// open a long time). Empty when the writes were made, else the text to show.
std::string ApplyPrivilegedSysctls(const std::vector<OptiPrivilegedWrite>& writes, const std::filesystem::path& helper);

/// Asks logind to restart the computer (platform/SystemRestart.h); when it refuses or is missing,
/// opens the desktop's restart dialog ("gnome-session-quit --reboot"), else asks the service
/// manager to restart. False when none of them could be started.
bool RequestSystemRestart();

}  // namespace tessel
