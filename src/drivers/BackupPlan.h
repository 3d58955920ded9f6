#pragma once
// The page's backup of the ticked devices before it starts: the new set's folder, the bytes the
// backup will copy, and whether the set's file system has room for them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "drivers/TDriverBackup.h"

namespace tessel::drivers {

inline constexpr const char* kNoSpaceTitle = "可用磁盘不足";
inline constexpr const char* kNoSpaceText = "可用磁盘空间不足，无法完成备份操作。";

/// The bytes an ordinary user may still write on the file system holding a path (or the nearest
/// folder above it that exists); nothing when that cannot be found out.
using FreeBytesFunction = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

struct BackupPlan {
    std::filesystem::path setFolder;
    std::vector<THardwareData> devices;
    /// The sum of the devices' estimates.
    std::uint64_t neededBytes = 0;
};

/// Turns a device as the enumerator reads it into an inventory record (TDriverUpdate::MakeRecord).
using MakeRecordFunction = std::function<THardwareData(const THardwareData&)>;

/// The backup candidates of a fresh enumeration, in its order: the present devices with a hardware
/// id, made into records by `makeRecord` (empty: the type comes from the class GUID alone), that
/// IsBackupCandidate accepts.
std::vector<THardwareData> BackupCandidates(const std::vector<THardwareData>& enumerated,
                                            const MakeRecordFunction& makeRecord);

/// The plan for backing up `devices` on `date` ("yyyymmdd") into a new set below `backupDir`.
BackupPlan PlanBackup(std::vector<THardwareData> devices, const std::filesystem::path& backupDir, std::string_view date,
                      const BackupContext& context);

/// Whether the set's file system has room for the plan. When the free space cannot be found out
/// the backup goes ahead: a copy that fails is logged and the rest of the backup still runs.
bool HasRoomFor(const BackupPlan& plan, const FreeBytesFunction& freeBytes);

}  // namespace tessel::drivers
