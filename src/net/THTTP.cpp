/*
 * Downloads one byte range of a URL into a THTTPSegment shared with other writers. Get repeats
 * attempts, pausing retryPause between them, until the segment is complete, the server refuses the
 * range, the download is cancelled, or the attempts run out. RunAttempt builds a request from
 * startPos plus the bytes already received, checks the reply head in onHead and stores body bytes
 * in onBody, touching the segment only under the shared write lock, and it follows redirects.
 * Cancel may come from another thread: it sets the flag, wakes the pause and aborts the running
 * transfer.
 */
#include "net/THTTP.h"

#include <algorithm>

#include "base/Log.h"
#include "net/HttpUrl.h"

namespace tessel {
const char* THTTPOutcomeName(THTTPOutcome outcome) {
    switch (outcome) {
        case THTTPOutcome::Complete:
            return "complete";
        case THTTPOutcome::Failed:
            return "failed";
        case THTTPOutcome::RangeRefused:
            return "range refused";
        case THTTPOutcome::Cancelled:
            return "cancelled";
    }
    // Reached only for a value outside the enum.
    return "?";
}

THTTP::THTTP(THTTPSegment& segment, std::mutex& writeLock, Clock& clock, HttpRequestOptions options)
    : m_segment(segment), m_writeLock(writeLock), m_clock(clock), m_options(std::move(options)), m_transfer(clock) {}

void THTTP::Cancel() {
    m_cancelled = true;
    m_stop.request_stop();
    m_transfer.Cancel();
}

THTTPOutcome THTTP::Get(const std::string& url) {
    // Reset on each call, so every Get notifies range start and checks the connection again.
    m_rangeNotified = false;
    m_firstAttempt = true;
    const auto target = ParseHttpUrl(url);
    if (!target) {
        TESSEL_TRACE("http", "not an http or https URL: " << url);
        if (m_onFail) m_onFail(*this);
        return THTTPOutcome::Failed;
    }
    const std::string referer = DownloadReferer(url);
    const HttpProxyChoice proxy = m_options.ProxyFor(*target);

    int attempts = 0;
    bool exhausted = false;
    bool unreachable = false;
    while (!m_cancelled) {
        // Zero means unlimited. With m_maxAttempts 3, attempts 1 to 3 run and the fourth pass ends
        // the loop as exhausted.
        if (m_maxAttempts > 0 && ++attempts > m_maxAttempts) {
            exhausted = true;
            break;
        }
        const Attempt attempt = RunAttempt(url, referer, proxy);
        if (attempt == Attempt::SegmentComplete) return THTTPOutcome::Complete;
        if (attempt == Attempt::RangeRefused) return THTTPOutcome::RangeRefused;
        if (attempt == Attempt::Cancelled) break;
        if (attempt == Attempt::Unreachable) {
            unreachable = true;
            break;
        }
        // WaitFor returns false once Cancel has requested a stop, which ends the pause right away.
        if (!m_clock.WaitFor(m_options.retryPause, m_stop.get_token())) break;
    }
    // Cancellation takes precedence and does not call m_onFail.
    if (m_cancelled) return THTTPOutcome::Cancelled;
    if (exhausted || unreachable) {
        TESSEL_TRACE("http", "segment at " << m_segment.startPos
                                           << " failed: " << (unreachable ? "host unreachable" : "attempts used up"));
        if (m_onFail) m_onFail(*this);
    }
    return THTTPOutcome::Failed;
}

THTTP::Attempt THTTP::RunAttempt(const std::string& url, const std::string& referer, const HttpProxyChoice& proxy) {
    // The connection check applies only to the first attempt, and only when there is no proxy.
    const bool checkConnection = m_firstAttempt && m_checkConnection && proxy.Direct();
    m_firstAttempt = false;

    std::uint64_t start = 0;
    {
        std::lock_guard lock(m_writeLock);
        // A segment whose length is known and already reached needs no request.
        if (m_segment.length != 0 && m_segment.received >= m_segment.length) return Attempt::SegmentComplete;
        start = m_segment.startPos + m_segment.received;
    }

    HttpExchange exchange;
    exchange.url = url;
    exchange.proxy = proxy;
    exchange.timeouts = m_options.timeouts;
    exchange.certificateAuthorities = m_options.certificateAuthorities;
    exchange.receiveBufferSize = m_options.receiveBufferSize;
    exchange.headers = {"Accept: */*", "Referer: " + referer, "User-Agent: " + std::string(kUserAgent)};
    // Without a Range header, a segment that starts at 0 and has received nothing asks for the
    // whole resource.
    if (start != 0) exchange.headers.push_back("Range: bytes=" + std::to_string(start) + "-");
    exchange.headers.insert(exchange.headers.end(),
                            {"Pragma: no-cache", "Cache-Control: no-cache", "Connection: close"});
    // The bytes are written as they come: no content coding may change them.
    exchange.headers.emplace_back("Accept-Encoding:");

    enum class Verdict { Accept, Retry, RangeRefused, Redirect };
    Verdict verdict = Verdict::Retry;
    bool segmentComplete = false;
    std::uint64_t knownTotal = 0;

    const auto onHead = [&](const HttpResponseHead& head) {
        // A redirect status without a Location field is handled as an ordinary reply.
        if (m_options.followRedirects && IsRedirectStatus(head.status) && head.Field("Location")) {
            verdict = Verdict::Redirect;
            return false;
        }
        const auto contentLength = ParseContentLength(head.Field("Content-Length").value_or(""));
        if (start != 0) {
            // A 200 reply to a ranged request means the server ignores ranges, which ends Get with
            // RangeRefused instead of retrying.
            if (head.status == 200) {
                verdict = Verdict::RangeRefused;
                return false;
            }
            const auto range = ParseContentRange(head.Field("Content-Range").value_or(""));
            std::uint64_t segmentEnd = 0;
            {
                std::lock_guard lock(m_writeLock);
                segmentEnd = m_segment.length != 0 ? m_segment.startPos + m_segment.length : 0;
            }
            // For example, with start 1000, "Content-Range: bytes 1000-1999/5000" and
            // Content-Length 1000, the range starts at 1000 and 1999-1000+1 = 1000. With startPos
            // 0 and length 3000, segmentEnd is 3000 and the total of 5000 covers it, so the reply
            // is accepted.
            const bool matches = head.status == 206 && range && range->first == start &&
                                 (!contentLength || *contentLength == range->last - range->first + 1) &&
                                 (segmentEnd == 0 || !range->total || *range->total >= segmentEnd);
            if (!matches) {
                TESSEL_TRACE("http", "reply " << head.status << " does not match the range from " << start);
                verdict = Verdict::Retry;
                return false;
            }
            verdict = Verdict::Accept;
            return true;
        }
        if (head.status != 200 || !contentLength) {
            verdict = Verdict::Retry;
            return false;
        }
        bool reportLength = false;
        {
            std::lock_guard lock(m_writeLock);
            // The length is set only once, while it is still unknown, and the callback fires
            // outside the lock.
            if (m_segment.length == 0 && *contentLength != 0) {
                m_segment.length = *contentLength;
                reportLength = true;
            }
            knownTotal = m_segment.length;
        }
        // A zero Content-Length with no length known before is retried.
        if (knownTotal == 0) {
            verdict = Verdict::Retry;
            return false;
        }
        if (reportLength && m_onContentLength) m_onContentLength(*contentLength);
        verdict = Verdict::Accept;
        return true;
    };

    const auto onBody = [&](const std::uint8_t* data, std::size_t size) {
        if (m_cancelled) return false;
        // Once bytes have arrived, only cancellation, a refused range or an unreachable host ends
        // Get.
        m_maxAttempts = 0;  // from the first byte on, retries are unlimited
        // Sent once per Get, and only for segments that do not start at 0.
        if (m_segment.startPos != 0 && !m_rangeNotified) {
            m_rangeNotified = true;
            if (m_onRangeStarted) m_onRangeStarted(*this);
        }
        std::lock_guard lock(m_writeLock);
        const std::uint64_t remaining =
            m_segment.length > m_segment.received ? m_segment.length - m_segment.received : 0;
        // Bytes beyond the segment end are dropped. With 100 bytes remaining and a 4096-byte
        // chunk, 100 are written, the segment is complete and returning false stops the transfer.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining));
        if (take > 0 && !m_cancelled) {
            if (m_onData) m_onData(data, take, m_segment.startPos + m_segment.received);
            m_segment.received += take;
        }
        segmentComplete = m_segment.received >= m_segment.length;
        return !segmentComplete;
    };

    std::string currentUrl = url;
    // Allows kMaxRedirects plus one requests; if the last one is still a redirect, the attempt is
    // retried.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (m_cancelled) return Attempt::Cancelled;
        exchange.url = currentUrl;
        verdict = Verdict::Retry;
        ++m_requests;
        const HttpTransferResult result = m_transfer.Perform(exchange, onHead, onBody);
        if (m_cancelled || result == HttpTransferResult::Cancelled) return Attempt::Cancelled;
        // Checked before the connection failure, so a transfer that broke off right after the last
        // byte still counts as complete.
        if (segmentComplete) return Attempt::SegmentComplete;
        if (checkConnection && result == HttpTransferResult::ConnectFailed) return Attempt::Unreachable;
        if (verdict == Verdict::RangeRefused) return Attempt::RangeRefused;
        if (verdict == Verdict::Redirect) {
            auto next = ResolveRedirect(currentUrl, m_transfer.Head().Field("Location").value_or(""));
            // A Location that cannot be resolved is retried from the original URL.
            if (!next) return Attempt::Retry;
            currentUrl = std::move(*next);
            continue;
        }
        // A reply that ended before the segment was complete broke off: the next attempt resumes.
        if (result != HttpTransferResult::Completed || verdict != Verdict::Accept) {
            TESSEL_TRACE("http", "attempt for " << url << " at " << start << ": " << HttpTransferResultName(result)
                                                << " status " << m_transfer.Head().status);
        }
        // An accepted reply that completed without filling the segment is also retried, resuming
        // from the new received count.
        return Attempt::Retry;
    }
    return Attempt::Retry;
}

}  // namespace tessel
