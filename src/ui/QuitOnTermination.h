#pragma once
// SIGTERM, SIGINT and SIGHUP end a Qt program's event loop cleanly, so it runs its own shutdown
// (withdrawing its windows, saving what it keeps) instead of being killed. Call
// platform::WatchTerminationRequests early in main; make this once the application exists, and
// keep it until the loop has returned.
#include <functional>

namespace tessel {

class QuitOnTermination {
public:
    /// `beforeQuit` runs on the GUI thread just before the loop is asked to end.
    explicit QuitOnTermination(std::function<void()> beforeQuit = {});
    ~QuitOnTermination();
    QuitOnTermination(const QuitOnTermination&) = delete;
    QuitOnTermination& operator=(const QuitOnTermination&) = delete;
};

}  // namespace tessel
