#pragma once
// The request series of one download segment: ranged GETs with retries until the segment is
// complete, the attempts are used up, the host is unreachable, or Cancel is called.
//
// Every request goes to the URL as given. A request for a segment that does not start at 0, or a
// retry after a transfer broke off, asks for the bytes from StartPos + Received ("Range:
// bytes=N-") and accepts only a 206 whose Content-Range starts at N (and names the same file size
// once that is known): the bytes always land at their true offsets. A server that ignores the
// range and sends the whole file (200) is never written at the wrong place: the series ends with
// RangeRefused and the caller decides. Bytes beyond the segment's length are not delivered.
//
// Between attempts the series pauses (10 s by default) on its clock; Cancel ends the pause and a
// running transfer at once. All callbacks run on the calling thread; OnData runs with the write
// lock held (the lock also guards the segment's fields), the others without it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/Clock.h"
#include "net/HttpRequestOptions.h"
#include "net/HttpTransfer.h"
#include "net/THTTPSegment.h"

namespace tessel {

class THTTP;

enum class THTTPOutcome {
    Complete,      ///< every byte of the segment was delivered
    Failed,        ///< attempts used up, or the host unreachable in the connection check
    RangeRefused,  ///< the server answered a ranged request with the whole file
    Cancelled,
};

const char* THTTPOutcomeName(THTTPOutcome outcome);

class THTTP {
public:
    static constexpr std::string_view kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";

    /// One received chunk, to be written at `position`; called with the write lock held.
    using TOnData = std::function<void(const std::uint8_t* data, std::size_t size, std::uint64_t position)>;
    using TOnSender = std::function<void(THTTP& sender)>;
    using TOnContentLength = std::function<void(std::uint64_t length)>;

    THTTP(THTTPSegment& segment, std::mutex& writeLock, Clock& clock, HttpRequestOptions options);
    THTTP(const THTTP&) = delete;
    THTTP& operator=(const THTTP&) = delete;

    /// Runs the whole series on the calling thread.
    THTTPOutcome Get(const std::string& url);
    /// Any thread: the running Get stops at once (also during a pause) and no later one starts.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    /// Before the first attempt, a host that cannot be connected to (with no proxy in between)
    /// fails the series at once instead of using up the attempts.
    void SetCheckConnection(bool check) { m_checkConnection = check; }
    /// The attempt limit; 0 or less: unlimited. Once a byte has arrived, retries are unlimited.
    void SetMaxAttempts(int attempts) { m_maxAttempts = attempts; }
    int MaxAttempts() const { return m_maxAttempts; }

    void SetOnData(TOnData handler) { m_onData = std::move(handler); }
    /// Attempts used up or host unreachable.
    void SetOnFail(TOnSender handler) { m_onFail = std::move(handler); }
    /// The file's length from the first reply, when the segment's length was not yet known.
    void SetOnContentLength(TOnContentLength handler) { m_onContentLength = std::move(handler); }
    /// The first chunk of a segment that does not start at 0 arrived (once per Get).
    void SetOnRangeStarted(TOnSender handler) { m_onRangeStarted = std::move(handler); }

    /// Requests made so far (for diagnostics and tests).
    int Requests() const { return m_requests; }

private:
    enum class Attempt { SegmentComplete, Retry, RangeRefused, Unreachable, Cancelled };

    Attempt RunAttempt(const std::string& url, const std::string& referer, const HttpProxyChoice& proxy);

    THTTPSegment& m_segment;
    std::mutex& m_writeLock;
    Clock& m_clock;
    const HttpRequestOptions m_options;
    HttpTransfer m_transfer;
    std::stop_source m_stop;
    std::atomic<bool> m_cancelled{false};

    bool m_checkConnection = false;
    int m_maxAttempts = 0;
    bool m_rangeNotified = false;
    bool m_firstAttempt = true;
    std::atomic<int> m_requests{0};

    TOnData m_onData;
    TOnSender m_onFail;
    TOnContentLength m_onContentLength;
    TOnSender m_onRangeStarted;
};

}  // namespace tessel
