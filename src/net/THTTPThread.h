#pragma once
// The worker of one download segment: a thread that runs the segment's request series (THTTP).
// Its owner (the download manager) starts it, may cancel it, and joins it; the destructor cancels
// and joins. A cancelled worker delivers nothing more: no data, no end report.
//
// Callbacks run on the worker thread; OnData with the download's write lock held.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/Clock.h"
#include "net/HttpRequestOptions.h"
#include "net/THTTP.h"
#include "net/THTTPSegment.h"

namespace tessel {

class THTTPThread;

using TOnThreadEvent = std::function<void(THTTPThread& sender)>;

class THTTPThread {
public:
    THTTPThread(THTTPSegment& segment, std::string url, std::mutex& writeLock, Clock& clock,
                HttpRequestOptions options);
    ~THTTPThread();
    THTTPThread(const THTTPThread&) = delete;
    THTTPThread& operator=(const THTTPThread&) = delete;

    // Set before Start.
    void SetMaxAttempts(int attempts) { m_http.SetMaxAttempts(attempts); }
    void SetCheckConnection(bool check) { m_http.SetCheckConnection(check); }
    void SetOnData(THTTP::TOnData handler);
    void SetOnContentLength(THTTP::TOnContentLength handler) { m_http.SetOnContentLength(std::move(handler)); }
    void SetOnRangeStarted(TOnThreadEvent handler);
    void SetOnFail(TOnThreadEvent handler);
    /// The series ended without being cancelled (whatever its outcome).
    void SetOnDone(TOnThreadEvent handler) { m_onDone = std::move(handler); }

    void Start();
    /// Any thread: stops the series at once; no callback fires afterwards (one already running
    /// finishes).
    void Cancel();
    void Join();

    bool Cancelled() const { return m_cancelled; }
    /// How the series ended; meaningful once OnDone fired or the thread was joined.
    THTTPOutcome Outcome() const { return m_outcome; }
    THTTPSegment& Segment() { return m_segment; }
    int Requests() const { return m_http.Requests(); }

private:
    void Execute();

    THTTPSegment& m_segment;
    const std::string m_url;
    THTTP m_http;
    std::atomic<bool> m_cancelled{false};
    std::atomic<THTTPOutcome> m_outcome{THTTPOutcome::Cancelled};
    TOnThreadEvent m_onDone;
    std::jthread m_thread;
};

}  // namespace tessel
