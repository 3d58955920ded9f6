/*
 * Keeps the manager's tasks in an id-keyed map of shared pointers and drives each one through its
 * own TControlThread. AddTask, PauseTask, ResumeTask and StopTask only queue a command, and
 * RunCommand carries it out on that thread, starting, stopping or closing the engine handle that
 * is held under the task's own mutex. Engine notifications and completion reports are posted to
 * the GUI thread with a weak reference to m_alive, and they look the task up again by id there, so
 * a manager or task that is gone by then is skipped. The destructor first empties the map, then
 * terminates every control thread, and only then stops the remaining handles and frees the engine.
 */
#include "net/TCommManager2.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "net/TControlThread.h"
#include "net/TWinHTTPLib.h"

namespace tessel {

// Shared by the GUI-thread API, the task's control thread and posted calls; running and timer are
// atomics, read without taking the mutex.
struct TCommManager2::Task {
    // What the engine's notification finds through its context pointer.
    struct NotifyContext {
        TCommManager2* manager = nullptr;
        TaskId id = 0;
    };

    TaskId id = 0;
    // 1 is an engine download and 2 is an HTTP post; only kind 1 tasks are merged by URL.
    std::uint8_t kind = 1;
    std::string url;
    std::string body;
    std::filesystem::path destination;
    int mode = 0;

    std::mutex mutex;  // the callbacks (swapped by a merge) and the engine handle
    std::function<void(bool, int, const std::string&)> onDone;
    std::function<void(const PDownProgress&)> onProgress;
    // Zero means no engine task is open; every path that closes a handle first swaps it out for
    // zero under the mutex, so no other path closes it again.
    PDownHandle handle = 0;

    // Set just before the engine is started, and cleared by a stop, a finish, a failure or a
    // failed start; a pause leaves it set.
    std::atomic<bool> running{false};
    // Gates OnProgressTimer; it is set only after the engine has handed back a handle.
    std::atomic<bool> timer{false};
    // Its address is the engine's context pointer. The Task lives behind a shared_ptr and is never
    // moved, so the address stays fixed for the task's life.
    NotifyContext notifyContext;
    std::unique_ptr<TControlThread> control;
};

namespace {

bool SameUrlIgnoringCase(const std::string& a, const std::string& b) {
    // The four-iterator std::equal returns false when the lengths differ; each char goes through
    // unsigned char because tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    // With the error_code overload, a path that cannot be inspected counts as missing instead of
    // throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace

// m_engine is built from m_context after the move, which works only because m_context is declared
// before m_engine.
TCommManager2::TCommManager2(CommManager2Context context)
    : m_context(std::move(context)),
      m_engine(std::make_unique<TPDownWrapper>(m_context.programFolder / "PDown.dll", m_context.loadLibrary)),
      m_alive(std::make_shared<TCommManager2*>(this)) {}

TCommManager2::~TCommManager2() {
    // Cleared first, so any report or engine event still queued on the GUI thread finds the
    // manager gone and does nothing.
    m_alive.reset();
    std::map<TaskId, std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(m_mutex);
        // Once the map is empty, Find returns null and a command still running on a control thread
        // skips the task.
        tasks.swap(m_tasks);
    }
    // All threads are joined before any handle is touched, so no Start or Stop can race the
    // shutdown below.
    for (auto& [id, task] : tasks) task->control->Terminate();
    for (auto& [id, task] : tasks) {
        try {
            task->timer = false;
            PDownHandle handle = 0;
            {
                std::lock_guard lock(task->mutex);
                std::swap(handle, task->handle);
            }
            if (handle == 0) continue;
            if (task->running) m_engine->StopTask(handle);
            // No notification with this task as its context arrives once the handle is closed.
            m_engine->CloseHandle(handle);
            if (task->running) {
                std::error_code error;
                std::filesystem::remove(TPDownPartialPath(task->destination), error);
            }
        } catch (...) {
            // One task that cannot be stopped does not keep the others running.
        }
    }
    // The tasks, and with them their already-joined control threads, are freed before the engine
    // they used.
    tasks.clear();
    m_engine.reset();
}

std::filesystem::path TPDownPartialPath(const std::filesystem::path& destination) {
    auto partial = destination;
    // The suffix is appended to the whole file name, so an extension is kept and not replaced.
    partial += std::string(kPDownPartialSuffix);
    return partial;
}

void TCommManager2::Post(std::function<void()> call) const {
    // Without a hook the call is dropped, so no completion or engine event is ever delivered.
    if (m_context.postToGui) m_context.postToGui(std::move(call));
}

std::shared_ptr<TCommManager2::Task> TCommManager2::Find(TaskId id) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(id);
    // A copy of the shared pointer keeps the task alive for the caller even if the destructor
    // empties the map right after.
    return found == m_tasks.end() ? nullptr : found->second;
}

TCommManager2::TaskId TCommManager2::AddTask(TTaskParams2 params) {
    if (params.kind == 1) {
        std::shared_ptr<Task> equal;
        {
            std::lock_guard lock(m_mutex);
            // Checks the tasks in ascending id order and takes the first kind 1 task whose URL
            // differs only in letter case.
            for (const auto& [id, task] : m_tasks) {
                if (task->kind == 1 && SameUrlIgnoringCase(task->url, params.url)) {
                    equal = task;
                    break;
                }
            }
        }
        if (equal) {
            {
                std::lock_guard lock(equal->mutex);
                // The earlier caller's callbacks are dropped, so only the newest caller hears
                // about the merged task.
                equal->onDone = std::move(params.onDone);
                equal->onProgress = std::move(params.onProgress);
            }
            TESSEL_TRACE("net", "task " << equal->id << " merged" << (equal->running ? " while running" : ""));
            // A finished task is started again; if its destination exists and it now has onDone,
            // Start reports 200 without downloading.
            if (!equal->running) equal->control->Queue(TControlThread::kStart);
            return equal->id;
        }
    }
    auto task = std::make_shared<Task>();
    task->kind = params.kind;
    task->url = std::move(params.url);
    task->body = std::move(params.body);
    task->destination = std::move(params.destination);
    task->mode = params.mode;
    task->onDone = std::move(params.onDone);
    task->onProgress = std::move(params.onProgress);
    {
        std::lock_guard lock(m_mutex);
        // Ids come from a counter that is only incremented, so a number is never handed out twice.
        task->id = m_nextId++;
        m_tasks.emplace(task->id, task);
    }
    // Filled in before the control thread exists and before kStart is queued, so the engine never
    // sees an incomplete context.
    task->notifyContext = Task::NotifyContext{this, task->id};
    // The control thread is joined before the task is freed (destructor), so it may hold it raw.
    Task* raw = task.get();
    task->control = std::make_unique<TControlThread>([this, raw](std::uint8_t command) {
        // The task is looked up by id on every command, so a command that runs after the
        // destructor has emptied the map does nothing. The returned pointer keeps the task alive
        // while RunCommand runs.
        const auto held = Find(raw->id);
        if (held) RunCommand(held, command);
    });
    task->control->Queue(TControlThread::kStart);
    return task->id;
}

void TCommManager2::PauseTask(TaskId id) {
    // An unknown id yields null from Find and nothing is queued.
    if (const auto task = Find(id)) task->control->Queue(TControlThread::kPause);
}

void TCommManager2::ResumeTask(TaskId id) {
    if (const auto task = Find(id)) task->control->Queue(TControlThread::kStart);
}

void TCommManager2::StopTask(TaskId id) {
    if (const auto task = Find(id)) task->control->Queue(TControlThread::kStop);
}

void TCommManager2::ReportDone(Task& task, bool success, int code) {
    const TaskId id = task.id;
    // Only the weak pointer, id and result are captured; the task itself is looked up again on the
    // GUI thread.
    std::weak_ptr<TCommManager2*> alive = m_alive;
    // The callbacks are read when the report runs, so a merge made meanwhile receives it.
    Post([alive, id, success, code] {
        const auto manager = alive.lock();
        if (!manager) return;
        const auto found = (*manager)->Find(id);
        if (!found) return;
        std::function<void(bool, int, const std::string&)> onDone;
        {
            std::lock_guard lock(found->mutex);
            onDone = found->onDone;
        }
        // The URL is read at the time of delivery, not at the time of posting.
        if (onDone) onDone(success, code, found->url);
    });
}

void TCommManager2::RunCommand(const std::shared_ptr<Task>& task, std::uint8_t command) {
    TESSEL_TRACE("net", "task " << task->id << " command " << int(command));
    switch (command) {
        case TControlThread::kStart:
            Start(*task);
            break;
        case TControlThread::kPause: {
            // The handle is stopped but kept, and running stays true, so a later kStop still
            // removes the partial file and a later kStart replaces the handle.
            task->timer = false;
            PDownHandle handle = 0;
            {
                std::lock_guard lock(task->mutex);
                handle = task->handle;
            }
            if (handle != 0) m_engine->StopTask(handle);
            break;
        }
        case TControlThread::kStop: {
            task->timer = false;
            // A task that never started, or one that already finished or failed, keeps its
            // destination and any partial file.
            if (!task->running) break;
            PDownHandle handle = 0;
            {
                std::lock_guard lock(task->mutex);
                // Taken out under the mutex so a finish event handled at the same moment cannot
                // close the same handle a second time.
                std::swap(handle, task->handle);
            }
            if (handle != 0) {
                m_engine->StopTask(handle);
                m_engine->CloseHandle(handle);
            }
            // The engine's worker has ended with CloseHandle, so nothing writes the file any more.
            std::error_code error;
            std::filesystem::remove(TPDownPartialPath(task->destination), error);
            task->running = false;
            break;
        }
        default:
            break;
    }
}

void TCommManager2::Start(Task& task) {
    // The progress reports stop until this start succeeds.
    task.timer = false;
    if (task.kind == 2) {
        TWinHTTPLib http;
        const bool ok = http.Request(task.url, task.body);
        int status = 0;
        const auto& text = http.StatusCode();
        // from_chars leaves status at 0 when the text is not a number; for example "404" reports
        // (false, 404) and an empty status reports (false, 0).
        std::from_chars(text.data(), text.data() + text.size(), status);
        ReportDone(task, ok && status == 200, status);
        return;
    }
    if (task.mode == 0 || task.mode == 3) {
        bool hasDone = false;
        {
            std::lock_guard lock(task.mutex);
            hasDone = static_cast<bool>(task.onDone);
        }
        // An existing destination short-circuits only when there is someone to tell; without
        // onDone the file is downloaded again.
        if (hasDone && Exists(task.destination)) {
            ReportDone(task, true, 200);
            return;
        }
        task.running = true;
        const PDownHandle handle =
            m_engine->StartTask(task.url, task.destination, &TCommManager2::EngineNotify, &task.notifyContext);
        PDownHandle previous = 0;
        {
            std::lock_guard lock(task.mutex);
            previous = task.handle;
            task.handle = handle;
        }
        // A handle left over from an earlier start, for example one that was paused and is now
        // being resumed, is closed once it has been replaced.
        if (previous != 0 && previous != handle) m_engine->CloseHandle(previous);
        if (handle == 0) {
            task.running = false;
            // A zero handle means the engine could not start; the task is reported with code 504
            // and is not running.
            ReportDone(task, false, 504);
            return;
        }
        task.timer = true;
        return;
    }
    if (task.mode == 1) {
        // A local copy; its errors show as a missing destination below.
        std::error_code error;
        // Any existing destination is overwritten.
        std::filesystem::copy_file(task.url, task.destination, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    const bool exists = Exists(task.destination);
    // Every mode other than 0 and 3 ends here, reporting 200 when the destination exists and 0
    // when it does not.
    ReportDone(task, exists, exists ? 200 : 0);
}

void TCommManager2::EngineNotify(int event, int, void* context) {
    // Runs on an engine thread: it only reads the context and posts, and it ignores the second
    // argument.
    const auto* notify = static_cast<const Task::NotifyContext*>(context);
    TCommManager2& manager = *notify->manager;
    const TaskId id = notify->id;
    std::weak_ptr<TCommManager2*> alive = manager.m_alive;
    manager.Post([alive, id, event] {
        if (const auto held = alive.lock()) (*held)->OnEngineEvent(id, event);
    });
}

void TCommManager2::OnEngineEvent(TaskId id, int event) {
    const auto task = Find(id);
    if (!task) return;
    TESSEL_TRACE("net", "task " << id << " engine event " << event);
    switch (event) {
        // The handle is removed from the engine and closed here, and is zeroed first, so the
        // destructor and kStop find nothing left to close.
        case kPDownFinished: {
            task->timer = false;
            task->running = false;
            PDownHandle handle = 0;
            std::function<void(bool, int, const std::string&)> onDone;
            {
                std::lock_guard lock(task->mutex);
                std::swap(handle, task->handle);
                onDone = task->onDone;
            }
            if (handle != 0) {
                m_engine->StopTask(handle);
                m_engine->RemoveTask(handle);
                m_engine->CloseHandle(handle);
            }
            // Already on the GUI thread, so onDone is called directly instead of being posted.
            if (onDone) onDone(true, 200, task->url);
            break;
        }
        case kPDownFailedHttp:
        // The handle stays open; it is closed later by the next start, by kStop or by the
        // destructor.
        case kPDownFailedTransfer: {
            task->timer = false;
            task->running = false;
            std::function<void(bool, int, const std::string&)> onDone;
            {
                std::lock_guard lock(task->mutex);
                onDone = task->onDone;
            }
            // A failure always reports code 1, whatever the engine's own reason was.
            if (onDone) onDone(false, 1, task->url);
            break;
        }
        case kPDownPaused:
            task->timer = false;
            break;
        case kPDownRunningAgain:
            task->timer = true;
            break;
        default:
            break;
    }
}

void TCommManager2::OnProgressTimer() {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(m_mutex);
        // A snapshot of the map is taken so the callbacks run without m_mutex held; that mutex is
        // not recursive, so a callback that calls AddTask or Find would otherwise deadlock.
        for (const auto& [id, task] : m_tasks) tasks.push_back(task);
    }
    for (const auto& task : tasks) {
        if (!task->timer || !task->running) continue;
        PDownHandle handle = 0;
        std::function<void(const PDownProgress&)> onProgress;
        {
            std::lock_guard lock(task->mutex);
            handle = task->handle;
            onProgress = task->onProgress;
        }
        if (handle == 0) continue;
        PDownProgressBlock block{};
        // A query that returns 0 skips this task for this round only.
        if (m_engine->QueryTaskEx(handle, block) == 0) continue;
        const auto progress = ReadPDownProgress(block);
        // Nothing is reported when ReadPDownProgress yields no value.
        if (progress && onProgress) onProgress(*progress);
    }
}

std::optional<bool> TCommManager2::IsRunning(TaskId id) const {
    const auto task = Find(id);
    if (!task) return std::nullopt;
    return task->running.load();
}

bool TCommManager2::TimerRunning(TaskId id) const {
    const auto task = Find(id);
    return task && task->timer;
}

std::size_t TCommManager2::TaskCount() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

void TCommManager2::WaitForCommands() {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(m_mutex);
        // Only the tasks that exist now are waited on; a task added while waiting is not.
        for (const auto& [id, task] : m_tasks) tasks.push_back(task);
    }
    for (const auto& task : tasks) task->control->WaitIdle();
}

}  // namespace tessel
