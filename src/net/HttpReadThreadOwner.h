#pragma once
// The owner of fire-and-forget readers (the statistics pings): it starts each reader it is given,
// frees the ones that have finished whenever another is added, and at the end cancels and joins
// those still running, so no reader outlives what it uses.
#include <memory>
#include <mutex>
#include <vector>

#include "net/THttpReadThread.h"

namespace tessel {

class HttpReadThreadOwner {
public:
    HttpReadThreadOwner() = default;
    /// Cancels and joins every reader still running.
    ~HttpReadThreadOwner();
    HttpReadThreadOwner(const HttpReadThreadOwner&) = delete;
    HttpReadThreadOwner& operator=(const HttpReadThreadOwner&) = delete;

    /// Starts `reader` and keeps it until it has finished.
    void Start(std::unique_ptr<THttpReadThread> reader);
    /// Readers kept (running, or finished and not yet freed).
    std::size_t Count();

private:
    void ReapFinishedLocked();

    std::mutex m_mutex;
    std::vector<std::unique_ptr<THttpReadThread>> m_readers;
};

}  // namespace tessel
