/*
 * Replaces the running program through execv, which keeps the process id.
 */
#include "platform/ProcessImage.h"

#include <unistd.h>

namespace tessel::platform {

bool ReplaceProcessImage(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // execv comes back only on failure, so reaching this line means the old image still runs.
    return false;
}

}  // namespace tessel::platform
