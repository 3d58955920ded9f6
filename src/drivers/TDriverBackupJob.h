#pragma once
// The backup, restore and refresh workers behind the page's progress form: one thread that works
// through a list of devices or entries in order, reports after each one and ends with a summary.
// The owner keeps the job; destroying it stops the work after the current item and joins the
// thread. Reports are called on the worker: the page turns them into posted messages.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/TDriverBackup.h"

namespace tessel::drivers {

/// A device may be backed up when it works, has a name and an INF or module file that exists, is
/// not the kernel's own driver and does not come from the system's maker.
bool IsBackupCandidate(const THardwareData& device);

struct JobSummary {
    std::size_t done = 0;    ///< items worked through
    std::size_t failed = 0;  ///< of them, the ones that did not succeed
    bool stopped = false;    ///< the owner stopped the job early
    std::vector<std::string> notes;
};

class TDriverBackupJob {
public:
    /// After item `index` (0-based) of `total`.
    using Progress = std::function<void(std::size_t index, std::size_t total)>;
    using Finished = std::function<void(const JobSummary&)>;

    /// Backs up every device into one set.
    static std::unique_ptr<TDriverBackupJob> Backup(std::vector<THardwareData> devices,
                                                    const std::filesystem::path& setFolder,
                                                    const BackupContext& context, Progress progress, Finished finished);
    /// Restores every entry; `restoring` is set for the duration (the new-device watch waits).
    static std::unique_ptr<TDriverBackupJob> Restore(std::vector<TBackupData> entries, const InfLocations& locations,
                                                     std::atomic<bool>& restoring, Progress progress,
                                                     Finished finished);
    /// Reads the devices again; `devices` is filled before `finished` is called.
    static std::unique_ptr<TDriverBackupJob> Refresh(DeviceEnumerator& enumerator, std::vector<THardwareData>& devices,
                                                     Finished finished);

    ~TDriverBackupJob();
    TDriverBackupJob(const TDriverBackupJob&) = delete;
    TDriverBackupJob& operator=(const TDriverBackupJob&) = delete;

    /// Stops after the current item; Join then returns soon.
    void Stop() { m_thread.request_stop(); }
    void Join();

private:
    using Step = std::function<bool(std::vector<std::string>& notes)>;
    TDriverBackupJob(std::vector<Step> steps, Progress progress, Finished finished);

    std::jthread m_thread;
};

}  // namespace tessel::drivers
