#include "platform/AdminRights.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tessel::platform {

bool HasAdministratorRights() {
    return ::geteuid() == 0;
}

bool ElevationAvailable() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path == nullptr ? "/usr/bin:/bin" : path;
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const auto folder = folders.substr(0, colon);
        if (!folder.empty() && ::access((std::filesystem::path(folder) / "pkexec").c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return false;
}

std::vector<std::string> ElevatedCommand(const std::string& helper, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"pkexec", helper};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace tessel::platform
