/*
 * Runs one segment's request series on a worker thread and filters its callbacks: each handler
 * passed to a setter is wrapped so it is skipped once Cancel has set the flag, and Execute stores
 * the outcome before reporting the end. The destructor cancels and then joins, so the series has
 * stopped before its segment reference and handlers go away.
 */
#include "net/THTTPThread.h"

namespace tessel {

THTTPThread::THTTPThread(THTTPSegment& segment, std::string url, std::mutex& writeLock, Clock& clock,
                         HttpRequestOptions options)
    : m_segment(segment), m_url(std::move(url)), m_http(segment, writeLock, clock, std::move(options)) {}

THTTPThread::~THTTPThread() {
    Cancel();
    Join();
}

void THTTPThread::SetOnData(THTTP::TOnData handler) {
    m_http.SetOnData(
        [this, handler = std::move(handler)](const std::uint8_t* data, std::size_t size, std::uint64_t position) {
            if (!m_cancelled && handler) handler(data, size, position);
        });
}

void THTTPThread::SetOnRangeStarted(TOnThreadEvent handler) {
    m_http.SetOnRangeStarted([this, handler = std::move(handler)](THTTP&) {
        if (!m_cancelled && handler) handler(*this);
    });
}

void THTTPThread::SetOnFail(TOnThreadEvent handler) {
    m_http.SetOnFail([this, handler = std::move(handler)](THTTP&) {
        if (!m_cancelled && handler) handler(*this);
    });
}

void THTTPThread::Start() {
    if (m_thread.joinable()) return;
    m_thread = std::jthread([this] { Execute(); });
}

void THTTPThread::Cancel() {
    // The flag is set before the series is told to stop, so a chunk arriving in between is already
    // dropped by the wrapper.
    m_cancelled = true;
    m_http.Cancel();
}

void THTTPThread::Join() {
    // A join from the worker's own thread, for example from inside OnDone, would deadlock, so such
    // a call just returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void THTTPThread::Execute() {
    const THTTPOutcome outcome = m_http.Get(m_url);
    // Stored before OnDone so that the handler reads the final outcome through Outcome().
    m_outcome = outcome;
    if (!m_cancelled && m_onDone) m_onDone(*this);
}

}  // namespace tessel
