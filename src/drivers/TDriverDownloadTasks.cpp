/*
 * Wraps the download engine's task calls for driver rows. AddTask builds the engine task with done
 * and progress callbacks that report under the engine's own task id, while pause, resume and stop
 * pass the id straight through.
 */
#include "drivers/TDriverDownloadTasks.h"

#include "base/Log.h"

namespace tessel::drivers {

TDriverDownloadTasks::TDriverDownloadTasks(TCommManager2& manager, DoneHandler onDone, ProgressHandler onProgress)
    : m_manager(manager), m_handlers(std::make_shared<Handlers>(Handlers{std::move(onDone), std::move(onProgress)})) {}

int TDriverDownloadTasks::AddTask(const std::string& url, const std::string& destination) {
    // The callbacks run later on the GUI thread, after the id below is known.
    auto id = std::make_shared<int>(0);
    std::weak_ptr<Handlers> handlers = m_handlers;
    TTaskParams2 params;
    params.url = url;
    params.destination = destination;
    params.onDone = [handlers, id](bool success, int code, const std::string& doneUrl) {
        TESSEL_TRACE("drivers", "download " << *id << " of " << doneUrl << " ended: " << code);
        if (const auto alive = handlers.lock(); alive && alive->onDone) alive->onDone(*id, success);
    };
    params.onProgress = [handlers, id](const PDownProgress& progress) {
        if (const auto alive = handlers.lock(); alive && alive->onProgress) {
            alive->onProgress(*id, progress.percent, progress.kilobytesPerSecond);
        }
    };
    *id = m_manager.AddTask(std::move(params));
    return *id;
}

}  // namespace tessel::drivers
