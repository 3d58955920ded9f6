#pragma once
// The service link controller: finds the hardware service, starts it when it does not run, waits
// until it is ready, registers with it, asks it to detect the hardware, and posts everything it
// sends, as THardwareEnvelope parameters of kHardwareRecordMessage, to an owner window. Failures
// are posted the same way, with a status instead of a record.
//
// Two channels lead to the service, one at a time: the pipe "kestrixservice" (the start mode),
// and, when no registration came over the pipe for 300 rounds, WM_COPYDATA between a hidden
// window of the controller and the service's window "KestrixService".
//
// Threads: the work loop runs on the controller's own thread; the hidden window, the pipe events
// and the flags' writers run on the creating thread (the GUI thread, whose message loop is given);
// disk-health requests come from a third thread. Writes of the work loop are handed to the
// creating thread. Rounds (100 ms) and readiness pauses (500 ms) are injectable so tests run fast.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "core/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareEnvelope.h"
#include "service/ServiceNames.h"
#include "service/ServicePipeMessage.h"
#include "service/TPipeClient.h"

namespace tessel {

/// Private messages of the controller's hidden window.
inline constexpr std::uint32_t kControllerWriteMessage = platform::WM_USER + 0x190;    ///< pipe: write request wParam
inline constexpr std::uint32_t kControllerConnectMessage = platform::WM_USER + 0x191;  ///< pipe: connect

/// Request codes of the program.
enum class ServiceRequestCode : std::int32_t {
    NewDetection = 0,
    StartDetection = 1,
    Leave = 2,
    Exit = 3,
    DiskHealth = 5,
};

class TCoreControlThread {
public:
    enum class State : std::uint8_t { Idle = 0, Registering = 2, Detecting = 3, WaitingForService = 4 };

    struct Timing {
        std::chrono::milliseconds round{100};
        std::chrono::milliseconds readyPause{500};
        int readyChecks = 120;                        // rounds of readyPause before "not started"
        int registrationRounds = 300;                 // rounds per channel before giving up on it
        int detectionRounds = 120;                    // rounds of a detection while the service is not busy
        std::chrono::milliseconds requestWait{5000};  // the longest wait of a request for its write
    };

    struct Context {
        platform::MessageLoop* loop = nullptr;           // the creating thread's loop
        platform::WindowDirectory* directory = nullptr;  // windows of other processes
        std::filesystem::path programFolder;
        /// The "Setup Path" of the installation, read when the service is not in the program folder.
        std::function<std::optional<std::string>()> setupPath;
        /// Starts the service; false when it could not be run.
        std::function<bool(const std::filesystem::path&)> startService;
        Timing timing;
        /// The clock of the rounds, pauses and waits; null: the steady clock.
        Clock* clock = nullptr;
    };

    /// Created suspended (Resume starts the work loop) on the creating thread.
    explicit TCoreControlThread(Context context);
    /// Marks destroying (nothing is posted any more), ends the work loop, disconnects the pipe and
    /// removes the hidden window.
    ~TCoreControlThread();
    TCoreControlThread(const TCoreControlThread&) = delete;
    TCoreControlThread& operator=(const TCoreControlThread&) = delete;

    void Resume();
    /// Asks the work loop to end (it then sends request 2).
    void Terminate();
    /// Waits for the work loop to end (pumping the creating thread's loop when called there).
    void WaitFor();

    void SetOwnerWindow(platform::WindowHandle window) { m_ownerWindow = window; }
    platform::WindowHandle OwnerWindow() const { return m_ownerWindow; }

    /// True when the service holds its ready mutex (also when the mutex cannot be checked for any
    /// reason other than its absence). Remembers the service window found.
    bool IsServiceReady();
    /// Starts the service when it is not ready; true when it is ready afterwards.
    bool StartService();

    void SendRequest(std::int32_t code);
    void SendRequestData(std::int32_t code, std::span<const std::uint8_t> data);
    void RequestRescan();
    void RequestServiceExit();
    void RequestDiskHealth(std::int32_t diskIndex);
    void SetRescanPending(bool pending) { m_rescanPending = pending; }
    bool RescanPending() const { return m_rescanPending; }

    State CurrentState() const { return m_state.load(); }
    bool Registered() const { return m_registered.load(); }
    bool ServiceBusy() const { return m_serviceBusy.load(); }
    bool PipeMode() const { return m_pipeMode.load(); }
    bool DetectionFinished() const { return m_detectionFinished.load(); }
    const std::filesystem::path& ServicePath() const { return m_servicePath; }
    platform::WindowHandle HiddenWindow() const { return m_hiddenWindow; }

private:
    void Execute();
    // One round of the work loop; false when a failure ends it.
    bool RoundSucceeded();
    void StartDetection();
    void Register();
    void SetState(State state);
    // Sleeps up to `duration`; false when told to terminate.
    bool Sleep(std::chrono::milliseconds duration);
    // Sleeps while the state stays idle; false when told to terminate.
    bool SleepWhileIdle();
    void PostReport(std::unique_ptr<THardwareEnvelope> envelope);
    void PostFailure(EnvelopeStatus status);
    std::optional<std::filesystem::path> LocateService() const;
    // The record of the service, from either channel, on the creating thread.
    void OnServiceRecord(std::int32_t type, std::span<const std::uint8_t> payload);
    void OnServiceMessage(TFastMemStream& stream);
    void OnPipeDisconnect();
    std::int64_t HandleWindowMessage(platform::WindowMessage& message);
    void WritePipeRequest(std::int32_t code, std::span<const std::uint8_t> payload);
    bool OnControllerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    Context m_context;
    platform::WindowHandle m_hiddenWindow = 0;
    std::atomic<State> m_state{State::Idle};
    std::atomic<platform::WindowHandle> m_ownerWindow{0};
    std::atomic<platform::WindowHandle> m_serviceWindow{0};
    std::filesystem::path m_servicePath;
    std::atomic<bool> m_registered{false};
    std::atomic<bool> m_detectionFinished{false};
    std::atomic<bool> m_serviceBusy{false};
    std::atomic<int> m_registrationWaitCount{0};
    int m_detectionWaitCount = 0;  // the work loop's own
    std::mutex m_clientIdMutex;
    ServiceClientId m_clientId;
    bool m_startDetectionAfterRegistration = true;
    std::atomic<bool> m_rescanPending{false};
    std::atomic<bool> m_pipeMode{true};
    std::atomic<bool> m_destroying{false};
    TPipeClient m_pipe;

    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
    // Requested by Terminate: ends a pause on the clock at once.
    std::stop_source m_stop;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

}  // namespace tessel
