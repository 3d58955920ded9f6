#pragma once
// A program update around the program's own start and end: a staged update is applied before
// anything of the program folder is used, and the program that applied it starts again as the new
// version; "restart after update" starts the program again once it has ended.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/StagedUpdate.h"

namespace tessel {

/// Applies an update staged in `programFolder` (checked with the built-in key) for a program of
/// `runningVersion`.
update::ApplyResult ApplyStagedUpdateAtStart(const std::filesystem::path& programFolder,
                                             std::string_view runningVersion);

/// Runs `programFolder`/"Tessel" with `arguments` in place of this process when the process ends
/// normally (after main has returned and its objects are gone).
void RestartProgramAtExit(const std::filesystem::path& programFolder, std::vector<std::string> arguments);

}  // namespace tessel
