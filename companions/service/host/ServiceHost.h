#pragma once
// The running service: the ready mutex, the window "KestrixService", the pipe "kestrixservice" and
// the engine, on the main thread's message loop. One pipe thread serves every pipe connection from
// one poll: it accepts, hands whole requests to the loop and sends what the engine queued, so no
// client that stays idle, reads slowly or sends garbage holds up the loop or another client.
//
// What a crowd of clients can take is bounded: at most maxClients connections (a newcomer takes
// the place of the oldest one that never asked for anything, else it is refused), requests of at
// most kMaxRequest bytes, and per client maxQueued bytes of records it has not read yet; a client
// whose queue is full is dropped (the program connects and registers again).
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "engine/ServiceEngine.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/Pipe.h"
#include "platform/PipePoller.h"
#include "platform/WindowDirectory.h"
#include "service/ServiceNames.h"

namespace tessel::service {

struct HostOptions {
    ServiceScenario scenario;
    EngineTimings timings;
    /// Service time runs this many times faster than the wall clock (tests shorten the 5-second
    /// and 1-second cadences with it).
    double timeScale = 1.0;
    /// The clock the service's time is scaled from; null: the steady clock.
    Clock* clock = nullptr;
    /// Pipe connections served at once.
    std::size_t maxClients = 64;
    /// Bytes of records kept for a client that is behind with reading (beyond the pipe's own).
    std::size_t maxQueued = std::size_t{512} * 1024;
};

/// The largest request a client may send: the program's requests are a few bytes, so anything
/// longer is dropped without filling the service's memory.
inline constexpr std::size_t kMaxRequest = std::size_t{64} * 1024;

class ServiceHost {
public:
    enum class StartResult { Started, AlreadyRunning, Failed };

    ServiceHost(HardwareSource& source, HostOptions options);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    /// Takes the ready mutex, publishes the window and listens on the pipe.
    StartResult Start();
    /// Serves until request 3 or a termination request; then stops every thread.
    void Run();

private:
    class PipeLink;
    class WindowLink;
    struct ConnectionEvent;

    void PipeThread();
    void AcceptConnections(std::vector<std::shared_ptr<PipeLink>>& links);
    // Reads what the link has; false when the link ended.
    bool ReadRequests(const std::shared_ptr<PipeLink>& link);
    std::int64_t HandleEvent(platform::WindowMessage& message);
    std::int64_t HandleWindow(platform::WindowMessage& message);
    void Stop();

    HardwareSource& m_source;
    HostOptions m_options;
    // The service's time: the host clock run timeScale times faster.
    ScaledClock m_clock;
    std::unique_ptr<platform::NamedMutex> m_readyMutex;
    platform::MessageLoop m_loop;
    std::unique_ptr<platform::WindowDirectory> m_directory;
    platform::WindowHandle m_serviceWindow = 0;
    platform::WindowHandle m_eventWindow = 0;
    std::unique_ptr<platform::PipeListener> m_listener;
    std::unique_ptr<ServiceEngine> m_engine;
    platform::PipePoller m_poller;
    std::atomic<bool> m_stopping{false};
    std::thread m_pipeThread;
    bool m_refusing = false;                             // pipe thread only: the last newcomer found no place
    std::uint64_t m_refused = 0;                         // pipe thread only: newcomers refused since then
    std::vector<std::shared_ptr<PipeLink>> m_pipeLinks;  // loop thread only
    std::vector<std::pair<platform::WindowHandle, ServiceEngine::ClientKey>> m_windowClients;  // loop thread only
};

}  // namespace tessel::service
