#pragma once
// The connection scan: lists the debug bridge's devices until a ready phone shows up (up to 30
// tries, a second apart) and reports the result. Its handlers run on the worker; the page posts
// them on to its own thread.
#include <atomic>
#include <functional>
#include <thread>

#include "phone/PhoneSession.h"

namespace tessel {

class TPhoneScanThread {
public:
    struct Handlers {
        std::function<void()> start;
        std::function<void(bool found)> result;
        std::function<void()> end;
    };
    static constexpr int kAttempts = 30;

    TPhoneScanThread(PhoneContext context, Handlers handlers, int attempts = kAttempts);
    /// Stops the scan and waits for the worker.
    ~TPhoneScanThread();
    void Stop() { m_thread.request_stop(); }
    /// The worker has reported its end.
    bool Finished() const { return m_finished.load(); }

private:
    void Run(const std::stop_token& stop);

    PhoneContext m_context;
    Handlers m_handlers;
    int m_attempts;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread;
};

}  // namespace tessel
