#pragma once
// The second task manager: downloads through the download engine "PDown.dll" with pause, resume
// and a progress report every second, and plain HTTP posts. It owns the engine wrapper for as long
// as it lives (the engine is loaded from the program folder when the manager is made).
//
// Tasks are known by ids that stay valid for the manager's life: removing or finishing one never
// renumbers another. A download added for a URL that is already in the list (ignoring case) is
// merged into it: the existing task takes the new task's callbacks; when it is still running
// nothing else happens (starting it again would throw away the engine's partial file under it),
// otherwise it is started again.
//
// Used from the GUI thread. Each task's commands run on its own control thread; engine
// notifications arrive on the engine's threads. Every callback (completion and progress) is called
// on the GUI thread through the posting hook, never on a worker.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/TPDownWrapper.h"

namespace tessel {

class TControlThread;

/// The engine's partial file of a download to `destination` (deleted when the download is stopped).
std::filesystem::path TPDownPartialPath(const std::filesystem::path& destination);

/// One transfer of TCommManager2.
struct TTaskParams2 {
    /// 1 download through the engine, 2 HTTP post of `body`.
    std::uint8_t kind = 1;
    std::string url;
    std::string body;
    std::filesystem::path destination;
    /// Kind 1: 0 or 3 download; 1 copy the local file `url` to the destination; any other value
    /// only reports whether the destination exists.
    int mode = 0;
    /// (success, code, URL): 200 after a download, 504 when the engine cannot start one, 1 when it
    /// failed; kind 2 gives the HTTP status.
    std::function<void(bool success, int code, const std::string& url)> onDone;
    /// Once a second while the engine downloads and knows the size.
    std::function<void(const PDownProgress& progress)> onProgress;
};

struct CommManager2Context {
    /// "PDown.dll" is loaded from here.
    std::filesystem::path programFolder;
    /// Runs a call later on the GUI thread, in posting order.
    std::function<void(std::function<void()> call)> postToGui;
    /// Opens the engine library (checked by the program); empty: opened as it is.
    CompanionLoader loadLibrary;
};

class TCommManager2 {
public:
    using TaskId = int;

    explicit TCommManager2(CommManager2Context context);
    /// Stops every running download, joins every control thread, then frees the engine.
    ~TCommManager2();
    TCommManager2(const TCommManager2&) = delete;
    TCommManager2& operator=(const TCommManager2&) = delete;

    /// Adds and starts a task, or merges it into the equal one; the id of the task that runs.
    TaskId AddTask(TTaskParams2 params);
    /// Pause, resume and stop; an unknown id is ignored.
    void PauseTask(TaskId id);
    void ResumeTask(TaskId id);
    void StopTask(TaskId id);

    /// The progress timer's round (every 1000 ms on the GUI thread): one progress report for each
    /// download whose timer runs and whose size is known.
    void OnProgressTimer();

    /// Whether the task's download is in progress; nothing for an unknown id.
    std::optional<bool> IsRunning(TaskId id) const;
    /// Whether the task's progress timer runs.
    bool TimerRunning(TaskId id) const;
    std::size_t TaskCount() const;
    /// Waits until every command queued so far has run (tests; the program never blocks on it).
    void WaitForCommands();

    TPDownWrapper& Engine() { return *m_engine; }

private:
    struct Task;

    std::shared_ptr<Task> Find(TaskId id) const;
    void RunCommand(const std::shared_ptr<Task>& task, std::uint8_t command);
    void Start(Task& task);
    void OnEngineEvent(TaskId id, int event);
    void Post(std::function<void()> call) const;
    void ReportDone(Task& task, bool success, int code);
    static void EngineNotify(int event, int value, void* context);

    CommManager2Context m_context;
    std::unique_ptr<TPDownWrapper> m_engine;
    mutable std::mutex m_mutex;
    std::map<TaskId, std::shared_ptr<Task>> m_tasks;
    TaskId m_nextId = 1;
    // Calls posted to the GUI thread hold this weakly, so one that arrives after the manager has
    // gone does nothing.
    std::shared_ptr<TCommManager2*> m_alive;
};

}  // namespace tessel
