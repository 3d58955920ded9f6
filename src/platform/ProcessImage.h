#pragma once
/// Replacing the running program with another program image: the stand-in for a program that
/// starts its successor and ends. The process keeps its id; descriptors opened close-on-exec (the
/// single-instance lock among them) are closed, so the new image can take them again.
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::platform {

/// Runs `program` in place of this process with `arguments` (argv, the first being the program's
/// name). Returns only when that fails, with false.
bool ReplaceProcessImage(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace tessel::platform
