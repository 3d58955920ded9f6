#pragma once
/// The right to change the system's own driver folders and packages: this process runs as the
/// administrator (root), or a small helper is started through the system's elevation prompt
/// (pkexec) once the user has confirmed. Nothing here asks on its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

/// True when this process may write the system's folders itself (effective uid 0).
bool HasAdministratorRights();

/// True when an elevation tool exists to start a helper with administrator rights.
bool ElevationAvailable();

/// The argument array that starts `helper` with `arguments` through the elevation tool; only to be
/// spawned after the user confirmed.
std::vector<std::string> ElevatedCommand(const std::string& helper, const std::vector<std::string>& arguments);

/// The user who started this process through the elevation tool: the PKEXEC_UID value `text` when
/// it is a plain decimal uid other than 0; nothing else.
std::optional<std::uint32_t> ElevationRequester(std::optional<std::string_view> text);

/// Makes `uid` (and its primary group) the owner of `folder` and of everything below it. Links are
/// changed themselves, never followed. False when any entry could not be changed.
bool GiveTreeToUser(const std::filesystem::path& folder, std::uint32_t uid);

}  // namespace tessel::platform
