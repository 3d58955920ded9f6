#pragma once
// The running service: the ready mutex, the window "KestrixService", the pipe "kestrixservice" and
// the engine, on the main thread's message loop. Each pipe connection has a reader thread that
// hands whole requests to the loop; an accepting thread hands over new connections.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "engine/ServiceEngine.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/Pipe.h"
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
};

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

    void AcceptLoop();
    void ReadLoop(std::shared_ptr<PipeLink> link);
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
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    struct Reader {
        std::thread thread;
        std::shared_ptr<PipeLink> link;
    };
    std::mutex m_readersMutex;
    std::vector<Reader> m_readers;
    std::vector<std::shared_ptr<PipeLink>> m_pipeLinks;                                        // loop thread only
    std::vector<std::pair<platform::WindowHandle, ServiceEngine::ClientKey>> m_windowClients;  // loop thread only
};

}  // namespace tessel::service
