#pragma once
// The driver rows' downloads on the second task manager (the download engine): each row's
// download is one engine task, paused, resumed and stopped through it. Completions and progress
// reach the caller on the GUI thread, where the manager delivers every callback, named by the task
// the row was given.
#include <functional>
#include <memory>
#include <string>

#include "drivers/TDriverQueues.h"
#include "net/TCommManager2.h"

namespace tessel::drivers {

class TDriverDownloadTasks final : public DriverDownloadTasks {
public:
    /// A download ended; `success`: the engine wrote the whole file to its destination.
    using DoneHandler = std::function<void(int task, bool success)>;
    /// Once a second while the engine downloads and knows the size.
    using ProgressHandler = std::function<void(int task, double percent, double kilobytesPerSecond)>;

    TDriverDownloadTasks(TCommManager2& manager, DoneHandler onDone, ProgressHandler onProgress = {});
    /// A completion still queued for the GUI thread when this goes is dropped.
    ~TDriverDownloadTasks() override = default;
    TDriverDownloadTasks(const TDriverDownloadTasks&) = delete;
    TDriverDownloadTasks& operator=(const TDriverDownloadTasks&) = delete;

    int AddTask(const std::string& url, const std::string& destination) override;
    void PauseTask(int task) override { m_manager.PauseTask(task); }
    void ResumeTask(int task) override { m_manager.ResumeTask(task); }
    void StopTask(int task) override { m_manager.StopTask(task); }

private:
    struct Handlers {
        DoneHandler onDone;
        ProgressHandler onProgress;
    };

    TCommManager2& m_manager;
    // Held here only; the manager's callbacks see it weakly, so one that runs after this object has
    // gone does nothing.
    std::shared_ptr<Handlers> m_handlers;
};

}  // namespace tessel::drivers
