#pragma once
/// The right to change the system's own driver folders and packages: this process runs as the
/// administrator (root), or a small helper is started through the system's elevation prompt
/// (pkexec) once the user has confirmed. Nothing here asks on its own.
#include <string>
#include <vector>

namespace tessel::platform {

/// True when this process may write the system's folders itself (effective uid 0).
bool HasAdministratorRights();

/// True when an elevation tool exists to start a helper with administrator rights.
bool ElevationAvailable();

/// The argument array that starts `helper` with `arguments` through the elevation tool; only to be
/// spawned after the user confirmed.
std::vector<std::string> ElevatedCommand(const std::string& helper, const std::vector<std::string>& arguments);

}  // namespace tessel::platform
