#pragma once
// A one-shot reader: one GET on a thread of its own, whose body is collected as text and handed
// to a completion callback. It serves the statistics pings and is the base of the ranking reader.
//
// The request goes to the URL as given (scheme, host, port, path and query), through the
// program's proxy setting (its credentials are the proxy's, never the server's), with redirects
// followed and compressed replies decoded. Each step waits at most 5 seconds for progress. There
// are no retries: whatever happens, OnDone runs exactly once on the reader's thread, and
// ResponseText holds what arrived (possibly nothing). A consumer that touches the user interface
// hands the result over to the GUI thread itself.
//
// The reader has an owner that joins it: its destructor cancels a running request (OnDone then
// does not run) and waits for the thread. Fire-and-forget callers keep their readers in an
// HttpReadThreadOwner. A derived reader whose fields OnDone reads joins in its own destructor.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/Clock.h"
#include "net/HttpRequestOptions.h"
#include "net/HttpTransfer.h"

namespace tessel {

class THttpReadThread;

using TOnReadDone = std::function<void(THttpReadThread& sender)>;

class THttpReadThread {
public:
    /// The reader's defaults: the proxy setting given, redirects followed, 5-second steps.
    static HttpRequestOptions ReaderOptions(const TProxySetting& proxy = {});

    explicit THttpReadThread(HttpRequestOptions options = ReaderOptions(), Clock& clock = DefaultClock());
    virtual ~THttpReadThread();
    THttpReadThread(const THttpReadThread&) = delete;
    THttpReadThread& operator=(const THttpReadThread&) = delete;

    // Set before Start.
    void SetURL(std::string url) { m_url = std::move(url); }
    const std::string& URL() const { return m_url; }
    void SetOnDone(TOnReadDone handler) { m_onDone = std::move(handler); }

    /// Starts the request (once).
    void Start();
    /// Any thread: ends the request at once; OnDone does not run afterwards.
    void Cancel();
    /// Waits for the thread (not from the reader's own thread).
    void Join();
    /// OnDone has run (or the reader ended cancelled).
    bool Finished() const { return m_finished; }

    /// The body collected so far; safe to read from any thread.
    std::string ResponseText() const;
    /// The status of the reply; 0 when none arrived.
    int StatusCode() const { return m_statusCode; }

private:
    void Execute();
    void Read();

    const HttpRequestOptions m_options;
    HttpTransfer m_transfer;
    std::string m_url;
    TOnReadDone m_onDone;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_statusCode{0};
    mutable std::mutex m_textLock;
    std::string m_responseText;
    std::jthread m_thread;
};

}  // namespace tessel
