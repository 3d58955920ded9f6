/*
 * Runs one GET on a thread of its own and follows redirects hop by hop: each hop builds an
 * exchange from the options, keeps the status of the final reply and appends its body to the text
 * under m_textLock. OnDone then fires unless the reader was cancelled, and m_finished is set only
 * after it returns.
 */
#include "net/THttpReadThread.h"

#include "base/Log.h"
#include "net/HttpUrl.h"
#include "net/THTTP.h"

namespace tessel {
HttpRequestOptions THttpReadThread::ReaderOptions(const TProxySetting& proxy) {
    HttpRequestOptions options;
    options.proxy = proxy;
    options.followRedirects = true;
    return options;
}

THttpReadThread::THttpReadThread(HttpRequestOptions options, Clock& clock)
    : m_options(std::move(options)), m_transfer(clock) {}

THttpReadThread::~THttpReadThread() {
    Cancel();
    Join();
}

void THttpReadThread::Start() {
    if (m_thread.joinable()) return;
    m_thread = std::jthread([this] { Execute(); });
}

void THttpReadThread::Cancel() {
    m_cancelled = true;
    m_transfer.Cancel();
}

void THttpReadThread::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

std::string THttpReadThread::ResponseText() const {
    std::lock_guard lock(m_textLock);
    return m_responseText;
}

void THttpReadThread::Execute() {
    Read();
    if (!m_cancelled && m_onDone) m_onDone(*this);
    m_finished = true;
}

void THttpReadThread::Read() {
    {
        std::lock_guard lock(m_textLock);
        m_responseText.clear();
    }
    auto target = ParseHttpUrl(m_url);
    if (!target) {
        TESSEL_TRACE("http", "reader: not an http or https URL: " << m_url);
        return;
    }
    std::string currentUrl = m_url;
    // hop runs from 0 to kMaxRedirects, so at most kMaxRedirects redirects are followed; on the
    // last hop a redirect reply is taken as final.
    for (int hop = 0; hop <= kMaxRedirects && !m_cancelled; ++hop) {
        HttpExchange exchange;
        exchange.url = currentUrl;
        exchange.userAgent = std::string(THTTP::kUserAgent);
        // The proxy is chosen per target, so after a redirect to another host it is chosen again
        // for that host.
        exchange.proxy = m_options.ProxyFor(*target);
        exchange.timeouts = m_options.timeouts;
        exchange.decodeContent = true;
        exchange.certificateAuthorities = m_options.certificateAuthorities;
        exchange.receiveBufferSize = m_options.receiveBufferSize;

        bool redirecting = false;
        const auto onHead = [&](const HttpResponseHead& head) {
            redirecting = m_options.followRedirects && IsRedirectStatus(head.status) &&
                          head.Field("Location").has_value() && hop < kMaxRedirects;
            if (!redirecting) m_statusCode = head.status;
            return true;
        };
        const auto onBody = [&](const std::uint8_t* data, std::size_t size) {
            // A redirect's body is discarded; only the final reply's text is kept.
            if (redirecting) return true;
            std::lock_guard lock(m_textLock);
            m_responseText.append(reinterpret_cast<const char*>(data), size);
            return true;
        };
        const HttpTransferResult result = m_transfer.Perform(exchange, onHead, onBody);
        // A final reply, or a redirect whose transfer did not complete, ends the read here.
        if (!redirecting || result != HttpTransferResult::Completed) return;
        auto next = ResolveRedirect(currentUrl, m_transfer.Head().Field("Location").value_or(""));
        auto nextTarget = next ? ParseHttpUrl(*next) : std::nullopt;
        // A Location that cannot be resolved, or one that is not http or https, ends the read with
        // status 0 and no text.
        if (!nextTarget) return;
        currentUrl = std::move(*next);
        target = std::move(nextTarget);
    }
}

}  // namespace tessel
