#pragma once
// A downloaded update waits in the program folder's "Update" folder until the next start:
// "update.dat" holds the signed manifest and "package.tar.gz" the package it describes. At the
// next start the package is checked again (signature, size, SHA-256, a version newer than the
// running one) and the program folder is swapped for one made from the package, keeping the files
// the package does not bring (settings, logs, data folders).
//
// Only a program folder that belongs to the user (a portable install) is swapped; a system-wide
// install is updated by the system's package manager.
#include <filesystem>
#include <string>
#include <string_view>

#include "update/UpdateManifest.h"

namespace tessel::update {

inline constexpr std::string_view kUpdateFolderName = "Update";
inline constexpr std::string_view kStagedManifestName = "update.dat";
inline constexpr std::string_view kStagedPackageName = "package.tar.gz";

/// True when the user owns the folder and may write it and the folder that holds it (so it can
/// be replaced by a sibling).
bool ProgramFolderBelongsToUser(const std::filesystem::path& folder);

/// Moves the downloaded `package` into the folder's "Update" folder beside the manifest text.
/// The caller has checked both. False when the files cannot be written.
bool StageUpdate(const std::filesystem::path& programFolder, std::string_view manifestText,
                 const std::filesystem::path& package);

enum class ApplyResult {
    NothingStaged,
    Applied,
    Refused,       ///< the staged files did not check out; they were deleted
    NotOwnFolder,  ///< the folder is not the user's; the staged files were deleted
    Failed,        ///< the package could not be unpacked or the folders not swapped; nothing changed
};

/// Applies a staged update of `programFolder` signed with `key` when its version is newer than
/// `runningVersion`. The "Update" folder is gone afterwards whatever the result.
ApplyResult ApplyStagedUpdate(const std::filesystem::path& programFolder, const PublicKey& key,
                              std::string_view runningVersion);

/// The result as a word for the log ("applied", "refused", ...).
const char* ApplyResultName(ApplyResult result);

}  // namespace tessel::update
