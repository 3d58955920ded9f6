/*
 * Chooses the devices to back up from an enumeration, sums what backing them up into a new set
 * folder will take, and checks that sum against the free space there; BackupCandidates feeds
 * PlanBackup, whose plan HasRoomFor then tests.
 */
#include "drivers/BackupPlan.h"

#include "drivers/DeviceTypes.h"
#include "drivers/TDriverBackupJob.h"

namespace tessel::drivers {

std::vector<THardwareData> BackupCandidates(const std::vector<THardwareData>& enumerated,
                                            const MakeRecordFunction& makeRecord) {
    std::vector<THardwareData> candidates;
    for (const auto& values : enumerated) {
        if (values.HardwareId.empty() || values.NotPresent) continue;
        THardwareData device = values;
        if (makeRecord) {
            // Without makeRecord only DeviceType is filled in, from the class GUID; with it the
            // whole copy is replaced by the record it returns.
            device = makeRecord(values);
        } else {
            device.DeviceType = ClassToDeviceType(device.ClassGuid);
        }
        if (IsBackupCandidate(device)) candidates.push_back(std::move(device));
    }
    return candidates;
}

BackupPlan PlanBackup(std::vector<THardwareData> devices, const std::filesystem::path& backupDir, std::string_view date,
                      const BackupContext& context) {
    BackupPlan plan;
    plan.setFolder = NewBackupSetFolder(backupDir, date);
    for (const auto& device : devices) plan.neededBytes += TDriverBackup(device, plan.setFolder, context).Estimate();
    plan.devices = std::move(devices);
    return plan;
}

bool HasRoomFor(const BackupPlan& plan, const FreeBytesFunction& freeBytes) {
    if (!freeBytes) return true;
    const auto available = freeBytes(plan.setFolder);
    // No free-space function, or an unknown answer, lets the plan through; 500 bytes needed
    // against 400 free gives false.
    return !available || *available >= plan.neededBytes;
}

}  // namespace tessel::drivers
