#pragma once
// A small synchronous HTTP and HTTPS client object: one call performs one GET or POST, keeps the
// reply body in memory with the main reply headers, keeps a cookie jar across the calls of the
// same object and reports the progress of the body. The driver query and the hardware report
// upload use it, each on a worker thread with an object of its own.
//
// The request goes to the URL as given: its scheme, host, port, path and query. The proxy is the
// user's, from the environment, with local hosts going direct (HttpProxy.h); the program's own
// proxy setting is not used here. Compressed replies are decoded before the body is kept.
// Redirects are followed (at most 10) unless switched off; the cookies and the Authorization
// header are chosen again for each host on the way.
//
// An object is used by one thread at a time; only Cancel may come from another thread while a
// call runs, and makes that call return false at once with the body read so far.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "net/HttpTransfer.h"
#include "net/TCookieRec.h"
#include "platform/SystemFolders.h"

namespace tessel {

class TWinHTTPLib;

/// After every piece of the body: percent of Content-Length (0 when the length is unknown) and
/// the speed so far in KB/s. Exceptions it throws are ignored.
using TWinHTTPProgress = std::function<void(TWinHTTPLib& sender, int percent, double speedKBps)>;

class TWinHTTPLib {
public:
    static constexpr std::string_view kDefaultUserAgent =
        "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727)";

    explicit TWinHTTPLib(Clock& clock = DefaultClock(),
                         platform::EnvironmentLookup environment = platform::ProcessEnvironment());

    /// GET when `body` is empty, otherwise a POST of `body` as a form-encoded body. False on any
    /// failure (exceptions included).
    bool Request(std::string_view url, std::string_view body = {});
    /// The whole request. POST when `bodyLength` is not 0 (a multipart body with `boundary` when
    /// `multipart` is set), GET otherwise. With `headOnly` the reply headers are read and the body
    /// is not. True when the reply arrived whole, whatever its status: callers check StatusCode.
    bool Execute(std::string_view url, const void* body, bool headOnly, std::string_view boundary, bool multipart,
                 std::size_t bodyLength);
    /// Any thread: stops the running call (which then returns false).
    void Cancel();
    bool Stopped() const { return m_stopped; }

    /// The body of the last reply as one 8-bit string.
    std::string ResponseText() const { return m_response; }
    const std::string& Response() const { return m_response; }

    /// Form encoding for query values (FormEncoding.h).
    static std::string UrlEncode(std::string_view text);

    // Request settings; a header whose value is empty is not sent.
    const std::string& Referer() const { return m_referer; }
    void SetReferer(std::string value) { m_referer = std::move(value); }
    const std::string& AcceptEncoding() const { return m_acceptEncoding; }
    void SetAcceptEncoding(std::string value) { m_acceptEncoding = std::move(value); }
    const std::string& UserAgent() const { return m_userAgent; }
    void SetUserAgent(std::string value) { m_userAgent = std::move(value); }
    const std::string& Accept() const { return m_accept; }
    void SetAccept(std::string value) { m_accept = std::move(value); }
    const std::string& Connection() const { return m_connection; }
    void SetConnection(std::string value) { m_connection = std::move(value); }
    /// Sent to the host of the URL only, not to another host a redirect leads to.
    const std::string& Authorization() const { return m_authorization; }
    void SetAuthorization(std::string value) { m_authorization = std::move(value); }
    /// Milliseconds; 0 leaves the default (connect 60 s, send and receive 30 s).
    std::int32_t ReceiveTimeout() const { return m_receiveTimeout; }
    void SetReceiveTimeout(std::int32_t milliseconds) { m_receiveTimeout = milliseconds; }
    std::int32_t ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(std::int32_t milliseconds) { m_connectTimeout = milliseconds; }
    std::int32_t SendTimeout() const { return m_sendTimeout; }
    void SetSendTimeout(std::int32_t milliseconds) { m_sendTimeout = milliseconds; }
    bool FollowRedirects() const { return m_followRedirects; }
    void SetFollowRedirects(bool follow) { m_followRedirects = follow; }
    void SetOnProgress(TWinHTTPProgress handler) { m_onProgress = std::move(handler); }
    /// A PEM file of certificate authorities to trust instead of the system's (https is always verified).
    void SetCertificateAuthorities(std::string pemFile) { m_certificateAuthorities = std::move(pemFile); }

    // The last reply.
    const std::string& StatusCode() const { return m_statusCode; }
    const std::string& ContentType() const { return m_contentType; }
    const std::string& ContentEncoding() const { return m_contentEncoding; }
    /// The reply's status line and headers, CR-LF separated.
    const std::string& RawHeaders() const { return m_rawHeaders; }
    const std::string& ResponseHeaders() const { return m_rawHeaders; }
    /// The request headers as sent.
    const std::string& RequestHeaders() const { return m_requestHeaders; }
    /// The first Set-Cookie header of the last reply.
    const std::string& SetCookie() const { return m_setCookie; }
    /// Content-Length of the last reply; 0 when absent, not numeric or above 2^31 - 1.
    std::int32_t ContentLength() const { return m_contentLength; }

    std::vector<TCookieRec>& Cookies() { return m_cookies; }
    const std::vector<TCookieRec>& Cookies() const { return m_cookies; }

private:
    bool Run(std::string_view url, std::string_view body, bool headOnly, std::string_view boundary, bool multipart);
    void ClearReply();
    void TakeHead(const HttpResponseHead& head);

    Clock& m_clock;
    platform::EnvironmentLookup m_environment;
    HttpTransfer m_transfer;
    std::atomic<bool> m_stopped{false};

    std::string m_referer;
    std::string m_acceptEncoding = "gzip, deflate";
    std::string m_userAgent{kDefaultUserAgent};
    std::string m_accept = "*/*";
    std::string m_connection = "Keep-Alive";
    std::string m_authorization;
    std::int32_t m_receiveTimeout = 30000;
    std::int32_t m_connectTimeout = 60000;
    std::int32_t m_sendTimeout = 60000;
    bool m_followRedirects = true;
    TWinHTTPProgress m_onProgress;
    std::string m_certificateAuthorities;

    std::string m_statusCode;
    std::string m_contentType;
    std::string m_contentEncoding;
    std::string m_rawHeaders;
    std::string m_requestHeaders;
    std::string m_setCookie;
    std::int32_t m_contentLength = 0;
    std::vector<TCookieRec> m_cookies;
    std::string m_response;
};

}  // namespace tessel
