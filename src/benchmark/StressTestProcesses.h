#pragma once
// The temperature stress test "Display3D.exe" skews every measurement. Only the program folder's
// own copy running as this user is ours to end: a program of that name elsewhere, or another
// user's, is left alone.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessel {

inline constexpr std::string_view kStressTestProgram = "Display3D.exe";

/// The pids of the stress tests of `programFolder` running as `userId` (the file name compared
/// without regard to case), read from `procRoot`.
std::vector<int> FindOwnStressTests(const std::filesystem::path& programFolder, std::uint32_t userId,
                                    const std::filesystem::path& procRoot = "/proc");

}  // namespace tessel
