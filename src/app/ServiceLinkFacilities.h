#pragma once
// What the program's service link controller uses of the system: how it starts the hardware
// service and where it finds an installed one.
#include <filesystem>
#include <optional>
#include <string>

namespace tessel {

/// Starts the service without arguments and without waiting; it outlives the program.
bool StartServiceProcess(const std::filesystem::path& path);

/// The installation's "Setup Path" from the registry; nothing when unset.
std::optional<std::string> InstalledSetupPath();

}  // namespace tessel
