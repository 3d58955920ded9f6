#pragma once
// The backup sets on disk as the restore list shows them: reading, sorting, deleting entries and
// restoring them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/TWinInfParser.h"

namespace tessel::drivers {

struct TBackupData {
    std::string DriverDes;
    std::uint8_t DeviceType = 0;
    std::string SizeText;
    std::filesystem::path Folder;
    std::string ClassGuid;
    std::string DevId;
    std::string HardwareId;
    std::string InfPath;
    std::string Number;
    // Ours besides: the entry's device, its byte count, its saved .deb and the files it holds.
    std::string InstanceId;
    std::uint64_t FileSize = 0;
    std::string PackageFile;
    std::vector<std::string> InstalledFiles;
};

struct TBackupHeader {
    std::string Name;
    std::string OS;
    std::string Platform;
    std::string SizeText;
    std::string DateText;
    std::filesystem::path DatPath;
    std::vector<TBackupData> Entries;
    std::uint64_t FileSize = 0;
};

/// A size as written in the description (a 64-bit decimal number; anything else is 0).
std::uint64_t ParseBackupSize(std::string_view text);
/// A byte count as the lists show it: "512 字节", "1.50 KB", "12.3 MB", "4.00 GB".
std::string ShortSizeText(std::uint64_t bytes);

/// One set folder; nothing when it holds no readable "driverback.dat". `is64Bit` fills an empty
/// Platform.
std::optional<TBackupHeader> ReadBackupSet(const std::filesystem::path& setFolder, bool is64Bit = true);
/// Every set below `backupDir` (folders not starting with '.'), ordered by the two numbers of
/// their names ("20240102_3" → 20240102 × 100 + 3).
std::vector<TBackupHeader> LoadBackupSets(const std::filesystem::path& backupDir, bool is64Bit = true);

/// Removes the entries numbered `numbers` from `set` and from its description; an entry's folder is
/// removed only when no remaining entry uses it, only when it lies directly inside the set, and a
/// link is removed as a link. The whole set folder goes when no entry is left. False when the
/// description could not be rewritten.
bool DeleteBackupEntries(TBackupHeader& set, const std::vector<std::string>& numbers);

struct RestoreOutcome {
    bool ok = false;
    std::string message;
};

/// Puts an entry's driver back into the install root: its saved .deb through dpkg when it has
/// one, else its files copied back to their installed places (the entry's INF read again, or the
/// module file of the kernel's own driver).
RestoreOutcome RestoreBackupEntry(const TBackupData& entry, const InfLocations& locations);

}  // namespace tessel::drivers
