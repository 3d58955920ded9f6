#pragma once
// The sensor thread: it lives from program start to exit, asks the main window for the automatic
// memory optimisation when the memory load stays high, and keeps the program's own working set
// trimmed. It reads nothing from the record store itself: the GUI thread hands it the loads and
// the settings, and it answers only by posting a message.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/Clock.h"
#include "monitor/MemoryOptimisationTrigger.h"
#include "platform/MessageLoop.h"

namespace tessel {

class TSensorThread {
public:
    /// The main window's command message and its memory-optimisation command.
    static constexpr std::uint32_t kCommandMessage = platform::WM_USER + 0x79;
    static constexpr std::uint64_t kMemoryOptimisationCommand = 13;

    struct Timing {
        std::chrono::milliseconds round{100};
        int roundsPerPass = 49;
    };

    struct Context {
        platform::MessageLoop* loop = nullptr;
        /// Receives kCommandMessage with kMemoryOptimisationCommand.
        platform::WindowHandle mainWindow = 0;
        /// Trims the working set; empty: platform::TrimWorkingSet.
        std::function<void()> trimWorkingSet;
        /// The clock of the passes and of the 5-minute interval; null: the steady clock.
        Clock* clock = nullptr;
        Timing timing;
    };

    explicit TSensorThread(Context context);
    /// Terminates and joins.
    ~TSensorThread();
    TSensorThread(const TSensorThread&) = delete;
    TSensorThread& operator=(const TSensorThread&) = delete;

    /// Trims the working set once and starts the loop.
    void Start();
    /// Ends the loop at its next round; WaitFor joins it.
    void Terminate();
    void WaitFor();
    /// Holds the loop between passes (the detailed report writes meanwhile) and lets it go on.
    void Suspend();
    void Resume();

    /// Written on the GUI thread whenever the loads change.
    void SetReadings(const MemoryReadings& readings);
    /// Written on the GUI thread when the settings are loaded or changed.
    void SetSettings(const MemoryOptimisationSettings& settings);

    /// Passes run so far.
    int Passes() const { return m_passes; }

private:
    void Run();
    void Trim() const;

    Context m_context;
    std::atomic<std::int32_t> m_memoryLoad{0};
    std::atomic<std::int32_t> m_cpuUsage{0};
    std::atomic<bool> m_automatic{false};
    std::atomic<std::int32_t> m_percent{75};
    std::atomic<bool> m_whenIdle{true};
    std::atomic<int> m_passes{0};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_terminated = false;
    bool m_suspended = false;
    // Requested by Terminate: ends the pause between passes at once.
    std::stop_source m_stop;
    std::thread m_thread;
};

}  // namespace tessel
