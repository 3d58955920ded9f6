#pragma once
// The promotion worker: a few minutes after the start (a wait that ends at once when the program
// closes), it fetches the offer file from the product's file host and, when the offer runs,
// reports it on the GUI thread. At most one report per worker; none after Terminate.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/Clock.h"
#include "net/HttpRequestOptions.h"
#include "net/HttpTransfer.h"
#include "platform/MessageLoop.h"

namespace tessel {

class TQuillonThread {
public:
    struct Context {
        platform::MessageLoop* loop = nullptr;
        /// The offer file ("…/quillon_3.cab").
        std::string url;
        HttpRequestOptions options;
        Clock* clock = nullptr;
        /// The wait before the request, in rounds of 500 ms.
        std::chrono::milliseconds delay{180000};
        /// Runs on the loop's thread when the offer runs.
        std::function<void()> onOffer;
        /// Runs on the worker's thread with the answer's verdict (tests watch it); may be empty.
        std::function<void(bool valid)> onChecked;
    };

    /// Starts at once.
    explicit TQuillonThread(Context context);
    /// Terminates and waits for the worker.
    ~TQuillonThread();
    TQuillonThread(const TQuillonThread&) = delete;
    TQuillonThread& operator=(const TQuillonThread&) = delete;

    /// Any thread: ends the wait or the request at once; nothing is reported afterwards.
    void Terminate();
    bool Finished() const { return m_finished; }
    /// The offer file was asked for.
    bool Requested() const { return m_requested; }

private:
    void Execute(std::stop_token stop);
    std::string Fetch();

    Context m_context;
    platform::WindowHandle m_window = 0;
    HttpTransfer m_transfer;
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_finished{false};
    std::jthread m_thread;
};

}  // namespace tessel
