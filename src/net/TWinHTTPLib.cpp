/*
 * Performs one HTTP request per call through an HttpTransfer, following redirects in a loop. Each
 * hop builds a fresh HttpExchange from the object's header settings, cookie jar and time-outs, and
 * the transfer reports the reply head and the body pieces through two callbacks. Execute clears
 * the previous reply and the cancel flag, and then Run checks the header values and loops over
 * hops. Run stores every hop's Set-Cookie headers in m_cookies but keeps only the final reply's
 * head (TakeHead) and body. Cancel sets m_stopped and cancels the transfer, and Run checks the
 * flag before each hop and after each transfer.
 */
#include "net/TWinHTTPLib.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "base/Log.h"
#include "net/FormEncoding.h"
#include "net/HttpProxy.h"
#include "net/HttpUrl.h"

namespace tessel {
namespace {

using std::chrono::milliseconds;

// What a time-out of 0 leaves in place.
constexpr milliseconds kDefaultConnectTimeout{60000};
constexpr milliseconds kDefaultSendTimeout{30000};
constexpr milliseconds kDefaultReceiveTimeout{30000};

// Zero and negative settings both fall back: -5 with a 30 s fallback gives 30 s.
milliseconds TimeoutOrDefault(std::int32_t value, milliseconds fallback) {
    return value > 0 ? milliseconds(value) : fallback;
}

// A value set by the caller goes into a header line: a line break in it would add headers.
bool IsHeaderSafe(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

}  // namespace

TWinHTTPLib::TWinHTTPLib(Clock& clock, platform::EnvironmentLookup environment)
    : m_clock(clock), m_environment(std::move(environment)), m_transfer(clock) {}

std::string TWinHTTPLib::UrlEncode(std::string_view text) {
    return tessel::UrlEncode(text);
}

void TWinHTTPLib::Cancel() {
    m_stopped = true;
    m_transfer.Cancel();
}

bool TWinHTTPLib::Request(std::string_view url, std::string_view body) {
    try {
        // Sends the text as a plain form body: no boundary, not multipart, not head-only. An empty
        // text makes a GET.
        return Execute(url, body.data(), false, {}, false, body.size());
    } catch (const std::exception& error) {
        TESSEL_TRACE("http", "request failed: " << error.what());
        return false;
    }
}

bool TWinHTTPLib::Execute(std::string_view url, const void* body, bool headOnly, std::string_view boundary,
                          bool multipart, std::size_t bodyLength) {
    // Each call starts uncancelled and without the previous reply, so the getters never mix values
    // from two calls.
    m_stopped = false;
    m_transfer.ClearCancel();
    m_response.clear();
    ClearReply();
    // A null pointer or a zero length both give an empty body, which Run turns into a GET.
    const std::string_view bodyText = bodyLength != 0 && body != nullptr
                                          ? std::string_view(static_cast<const char*>(body), bodyLength)
                                          : std::string_view();
    return Run(url, bodyText, headOnly, boundary, multipart);
}

void TWinHTTPLib::ClearReply() {
    m_statusCode.clear();
    m_contentType.clear();
    m_contentEncoding.clear();
    m_rawHeaders.clear();
    m_requestHeaders.clear();
    m_setCookie.clear();
    m_contentLength = 0;
}

void TWinHTTPLib::TakeHead(const HttpResponseHead& head) {
    m_statusCode = std::to_string(head.status);
    m_contentType = head.Field("Content-Type").value_or("");
    m_contentEncoding = head.Field("Content-Encoding").value_or("");
    m_rawHeaders = head.raw;
    m_setCookie = head.Field("Set-Cookie").value_or("");
    const auto length = ParseContentLength(head.Field("Content-Length").value_or(""));
    // Lengths above 2^31 - 1 and values that do not parse both give 0: "3000000000" gives 0, as
    // does a missing header.
    m_contentLength = length && *length <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                          ? static_cast<std::int32_t>(*length)
                          : 0;
}

bool TWinHTTPLib::Run(std::string_view url, std::string_view body, bool headOnly, std::string_view boundary,
                      bool multipart) {
    // A CR, LF or NUL in any of these settings fails the call before a connection is made.
    for (const auto* value :
         {&m_referer, &m_acceptEncoding, &m_userAgent, &m_accept, &m_connection, &m_authorization}) {
        if (!IsHeaderSafe(*value)) return false;
    }
    if (multipart && !IsHeaderSafe(boundary)) return false;

    auto target = ParseHttpUrl(url);
    if (!target) return false;
    // Kept so that Authorization goes only to the first URL's host, while cookies are looked up
    // again for each hop's host.
    const std::string originalHost = target->host;
    std::string currentUrl(url);
    std::string method = body.empty() ? "GET" : "POST";

    // The cancel flag is checked at the top of each hop, so a Cancel between hops ends the loop
    // before another connection is made.
    for (int hop = 0;; ++hop) {
        if (m_stopped) return false;
        HttpExchange exchange;
        exchange.url = currentUrl;
        exchange.method = method;
        exchange.userAgent = m_userAgent;
        // The proxy is chosen again for each hop's target, so hosts on a redirect chain can be
        // routed differently.
        exchange.proxy = ProxyFromEnvironment(*target, m_environment);
        exchange.timeouts = {TimeoutOrDefault(m_connectTimeout, kDefaultConnectTimeout),
                             TimeoutOrDefault(m_sendTimeout, kDefaultSendTimeout),
                             TimeoutOrDefault(m_receiveTimeout, kDefaultReceiveTimeout)};
        exchange.decodeContent = true;
        exchange.certificateAuthorities = m_certificateAuthorities;
        exchange.captureRequestHeaders = true;

        const std::string cookies = CookieHeaderFor(m_cookies, target->host);
        if (!cookies.empty()) exchange.headers.push_back("Cookie: " + cookies);
        // An empty Accept becomes a bare "Accept:" line, like the Accept-Encoding line below, so
        // the transfer adds no value of its own.
        exchange.headers.push_back(m_accept.empty() ? "Accept:" : "Accept: " + m_accept);
        if (!m_referer.empty()) exchange.headers.push_back("Referer: " + m_referer);
        // An empty value also keeps libcurl from offering encodings of its own.
        exchange.headers.push_back(m_acceptEncoding.empty() ? "Accept-Encoding:"
                                                            : "Accept-Encoding: " + m_acceptEncoding);
        if (!m_connection.empty()) exchange.headers.push_back("Connection: " + m_connection);
        exchange.headers.emplace_back("Accept-Language: zh-cn");
        if (!m_authorization.empty() && target->host == originalHost) {
            exchange.headers.push_back("Authorization: " + m_authorization);
        }
        if (method == "POST") {
            exchange.body = body;
            exchange.headers.push_back(multipart
                                           ? "Content-Type: multipart/form-data; boundary=" + std::string(boundary)
                                           : "Content-Type: application/x-www-form-urlencoded");
            // The body goes at once, without waiting for a "100 Continue".
            exchange.headers.emplace_back("Expect:");
        }

        bool redirecting = false;
        std::uint64_t received = 0;
        Clock::TimePoint bodyStart{};
        const auto onHead = [&](const HttpResponseHead& head) {
            // A reply counts as a redirect only when following is on, IsRedirectStatus accepts the
            // status, a Location field is present and hops are left. At the last allowed hop, the
            // redirect reply is therefore kept as the final reply.
            redirecting = m_followRedirects && IsRedirectStatus(head.status) && head.Field("Location").has_value() &&
                          hop < kMaxRedirects;
            if (!redirecting) TakeHead(head);
            // Speed is measured from the arrival of the head, not from the start of the request.
            bodyStart = m_clock.Now();
            // Returning false for a head-only call asks the transfer to stop after the head; the
            // check below accepts that Stopped result as a whole reply.
            return redirecting || !headOnly;
        };
        const auto onBody = [&](const std::uint8_t* data, std::size_t size) {
            if (redirecting) return true;  // the body of a redirect is not kept
            m_response.append(reinterpret_cast<const char*>(data), size);
            received += size;
            if (m_onProgress) {
                // Percent and speed count the bytes as they came over the wire, which for a
                // compressed reply are fewer than the decoded ones.
                const std::uint64_t wire = m_contentEncoding.empty() ? received : m_transfer.WireBytesReceived();
                // Example: Content-Length 2000 and 500 wire bytes give 25. The min caps the value
                // at 100 when more bytes arrive than were announced.
                const int percent = m_contentLength > 0
                                        ? static_cast<int>(std::min<std::uint64_t>(100, wire * 100 / m_contentLength))
                                        : 0;
                const auto elapsed = std::chrono::duration_cast<milliseconds>(m_clock.Now() - bodyStart).count();
                // Example: 2048 bytes after 500 ms give 2 KB over 0.5 s, so 4.0 KB/s. Before one
                // whole millisecond has passed, the speed is 0.
                const double speed = elapsed > 0 ? (static_cast<double>(wire) / 1024.0) / (elapsed / 1000.0) : 0.0;
                try {
                    m_onProgress(*this, percent, speed);
                } catch (...) {
                    // A handler's failure does not end the transfer.
                }
            }
            return true;
        };

        const HttpTransferResult result = m_transfer.Perform(exchange, onHead, onBody);
        // Read after every hop, so after redirects these are the headers of the last request sent.
        m_requestHeaders = m_transfer.RequestHeaders();
        const HttpResponseHead& head = m_transfer.Head();
        if (head.status != 0) {
            // Cookies from every hop, redirects included, are stored under that hop's host before
            // the next hop builds its Cookie line.
            for (const auto& setCookie : head.Fields("Set-Cookie")) {
                if (!StoreSetCookie(m_cookies, setCookie, target->host)) {
                    TESSEL_TRACE("http", "cookie refused from " << target->host);
                }
            }
        }
        // A head-only call that stopped itself after a real head counts as whole. A Stopped result
        // on a redirect, or one without any head, does not.
        const bool whole = result == HttpTransferResult::Completed ||
                           (result == HttpTransferResult::Stopped && headOnly && !redirecting && head.status != 0);
        if (!whole || m_stopped) return false;
        if (!redirecting) return true;

        auto next = ResolveRedirect(currentUrl, *head.Field("Location"));
        auto nextTarget = next ? ParseHttpUrl(*next) : std::nullopt;
        // A Location that ResolveRedirect or ParseHttpUrl rejects ends the chain. The redirect
        // reply becomes the result, with an empty body because redirect bodies are not kept.
        if (!nextTarget) {
            TakeHead(head);
            return true;
        }
        // A 303, and a 301 or 302 after a POST, continue with a GET, as browsers do.
        if (head.status == 303 || (method == "POST" && (head.status == 301 || head.status == 302))) {
            method = "GET";
            // The body is dropped as well, so the next hop sends no Content-Type. A 307 or 308
            // keeps the POST and its body.
            body = {};
        }
        currentUrl = std::move(*next);
        target = std::move(nextTarget);
    }
}

}  // namespace tessel
