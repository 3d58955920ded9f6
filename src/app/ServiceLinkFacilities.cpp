/*
 * Gives the service link controller two system calls: a detached start of the service, and the
 * installed setup path read from the registry settings.
 */
#include "app/ServiceLinkFacilities.h"

#include "platform/Process.h"
#include "settings/RegistrySettings.h"

namespace tessel {

bool StartServiceProcess(const std::filesystem::path& path) {
    auto started = platform::Spawn({path.string()});
    if (!started) return false;
    started.child->Detach();
    return true;
}

std::optional<std::string> InstalledSetupPath() {
    const auto registry = RegistrySettings::FromEnvironment();
    if (!registry) return std::nullopt;
    std::string path = registry->ReadString(RegistryValueId::SetupPath);
    // An empty value counts as unset, so callers never receive an empty path.
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace tessel
