#pragma once
// The download engine behind "PDown.dll": one worker thread per download on libcurl. A download is
// written into its partial file beside the save path; pausing ends the transfer but keeps the
// file, and starting it again asks the server only for the rest (a Range request from the partial
// file's size). The partial file becomes the save path once the transfer is complete. Certificates
// are checked against the system's authorities, or the PEM file TESSEL_CA_FILE names.
//
// Notifications run on the workers. Once CloseHandle has returned, the download's notification
// function is never called again and its worker has ended, so the caller may free its context and
// delete the partial file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/PDownApi.h"

namespace tessel::pdown {

class PDownEngine {
public:
    PDownEngine();
    /// Closes every download (each worker is stopped and joined).
    ~PDownEngine();
    PDownEngine(const PDownEngine&) = delete;
    PDownEngine& operator=(const PDownEngine&) = delete;

    /// Starts downloading `url` into `savePath`. A download of the same save path that is still
    /// open is started again when it is paused or failed (event 5 when its worker starts) and
    /// simply returned while it runs. 0 when the URL or path is empty. Not to be called from a
    /// notification.
    PDownHandle StartTask(const std::string& url, const std::filesystem::path& savePath, PDownNotify* notify,
                          void* context);
    /// Asks the download's transfer to end; the partial file stays and event 4 follows.
    bool StopTask(PDownHandle handle);
    /// Forgets a download for the purpose of StartTask: a later start of the same save path is a
    /// new download. The handle stays valid until CloseHandle.
    bool RemoveTask(PDownHandle handle);
    /// Releases the handle: no notification after this returns, and the worker has ended (unless
    /// this is called from the download's own notification, in which case the worker ends on
    /// its own right after it and is joined later).
    bool CloseHandle(PDownHandle handle);
    /// Fills `block` with the download's sizes and speed; false for an unknown handle.
    bool QueryTask(PDownHandle handle, PDownProgressBlock& block) const;

    /// The partial file of a save path.
    static std::filesystem::path PartialPath(const std::filesystem::path& savePath);

    /// One download (defined with the engine's code).
    struct Task;

private:
    std::shared_ptr<Task> Find(PDownHandle handle) const;
    void Launch(const std::shared_ptr<Task>& task, bool again);
    static void Run(Task& task, bool again);
    static void Notify(Task& task, int event);
    void JoinOrKeep(std::thread& worker);
    void JoinFinishedWorkers();

    std::mutex m_startMutex;
    mutable std::mutex m_mutex;
    std::map<PDownHandle, std::shared_ptr<Task>> m_tasks;
    PDownHandle m_nextHandle = 1;
    // Workers that were released from their own notification: joined by the next call from another
    // thread, or when the engine goes.
    std::vector<std::thread> m_finishedWorkers;
};

}  // namespace tessel::pdown
