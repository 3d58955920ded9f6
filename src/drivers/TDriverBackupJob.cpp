/*
 * Runs driver backup, restore and device refresh in the background. Each factory turns its work
 * into a list of step closures, and the private constructor's jthread runs them in order. After
 * each step the worker counts it as done, counts a false return or a thrown std::exception as a
 * failure, and calls the progress report. At the end it calls the finished report with the
 * summary, also when stopped early. Both reports run on the worker thread.
 */
#include "drivers/TDriverBackupJob.h"

#include <cctype>
#include <system_error>

#include "base/Log.h"

namespace tessel::drivers {

// True only when the device has problem code 0, a non-empty DriverDes, an INF path that exists and
// is not marked BackupExcluded, and a provider that does not contain the excluded maker's name;
// the provider is lowercased first so any casing matches, and an exists() error counts as missing.
bool IsBackupCandidate(const THardwareData& device) {
    std::string provider = device.Provider;
    for (char& c : provider) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code error;
    return device.Problem == 0 && !device.DriverDes.empty() && !device.InfPath.empty() &&
           std::filesystem::exists(device.InfPath, error) && !device.BackupExcluded &&
           provider.find("microsoft") == std::string::npos;
}

TDriverBackupJob::TDriverBackupJob(std::vector<Step> steps, Progress progress, Finished finished)
    : m_thread([steps = std::move(steps), progress = std::move(progress),
                finished = std::move(finished)](const std::stop_token& stop) {
          JobSummary summary;
          for (std::size_t i = 0; i < steps.size(); ++i) {
              // The stop request is checked only between steps. A step already running always
              // finishes and is counted, then stopped is set and the loop ends before the next
              // step.
              if (stop.stop_requested()) {
                  summary.stopped = true;
                  break;
              }
              bool ok = false;
              try {
                  ok = steps[i](summary.notes);
              } catch (const std::exception& error) {
                  // One device that fails does not end the run: the next one is tried.
                  summary.notes.emplace_back(error.what());
              }
              ++summary.done;
              // A step that threw leaves ok false, so it counts as failed with its message kept in
              // the notes.
              if (!ok) ++summary.failed;
              if (progress) progress(i, steps.size());
          }
          if (finished) finished(summary);
      }) {}

TDriverBackupJob::~TDriverBackupJob() {
    Stop();
    Join();
}

void TDriverBackupJob::Join() {
    if (m_thread.joinable()) m_thread.join();
}

std::unique_ptr<TDriverBackupJob> TDriverBackupJob::Backup(std::vector<THardwareData> devices,
                                                           const std::filesystem::path& setFolder,
                                                           const BackupContext& context, Progress progress,
                                                           Finished finished) {
    std::vector<Step> steps;
    steps.reserve(devices.size());
    for (auto& device : devices) {
        steps.emplace_back([device = std::move(device), setFolder, context](std::vector<std::string>& notes) {
            TDriverBackup backup(device, setFolder, context);
            const auto outcome = backup.Backup();
            notes.insert(notes.end(), outcome.notes.begin(), outcome.notes.end());
            return outcome.written;
        });
    }
    return std::unique_ptr<TDriverBackupJob>(
        new TDriverBackupJob(std::move(steps), std::move(progress), std::move(finished)));
}

std::unique_ptr<TDriverBackupJob> TDriverBackupJob::Restore(std::vector<TBackupData> entries,
                                                            const InfLocations& locations, std::atomic<bool>& restoring,
                                                            Progress progress, Finished finished) {
    std::vector<Step> steps;
    // The mark is set as step 0 on the worker, so it goes up only once the run starts. The
    // caller's atomic is held by reference and must outlive the job.
    steps.emplace_back([&restoring](std::vector<std::string>&) {
        restoring = true;
        return true;
    });
    for (auto& entry : entries) {
        steps.emplace_back([entry = std::move(entry), locations](std::vector<std::string>& notes) {
            const auto outcome = RestoreBackupEntry(entry, locations);
            if (!outcome.ok) notes.push_back(outcome.message);
            return outcome.ok;
        });
    }
    // The mark is cleared however the run ends, before the owner hears of the end.
    auto done = [&restoring, finished = std::move(finished)](const JobSummary& summary) {
        restoring = false;
        JobSummary entriesOnly = summary;
        // Step 0 is the mark, so it is taken out of done: 4 steps run for 3 entries give done 3.
        // Failed needs no change, since the mark step always returns true.
        entriesOnly.done = summary.done == 0 ? 0 : summary.done - 1;
        if (finished) finished(entriesOnly);
    };
    auto entryProgress = [progress = std::move(progress)](std::size_t index, std::size_t total) {
        // Reports shift the same way. For 3 entries, step 0 reports nothing, step 1 reports (0, 3)
        // and step 3 reports (2, 3).
        if (progress && index > 0) progress(index - 1, total - 1);
    };
    return std::unique_ptr<TDriverBackupJob>(
        new TDriverBackupJob(std::move(steps), std::move(entryProgress), std::move(done)));
}

std::unique_ptr<TDriverBackupJob> TDriverBackupJob::Refresh(DeviceEnumerator& enumerator,
                                                            std::vector<THardwareData>& devices, Finished finished) {
    std::vector<Step> steps;
    // Runs on the worker and replaces the caller's vector with whatever was read, also when the
    // enumerator reports failure, so the vector must outlive the job.
    steps.emplace_back([&enumerator, &devices](std::vector<std::string>&) {
        std::vector<THardwareData> read;
        const bool ok = enumerator.EnumDeviceDriversInfo(read);
        devices = std::move(read);
        return ok;
    });
    return std::unique_ptr<TDriverBackupJob>(new TDriverBackupJob(std::move(steps), {}, std::move(finished)));
}

}  // namespace tessel::drivers
