#pragma once
// One HTTP exchange on libcurl: one request, one reply, no redirect followed (the layers above
// decide about redirects, because each has its own rules for them). It runs on the calling
// thread; another thread can cancel it, which ends it at once rather than at the next time-out.
//
// Time-outs run on an Clock and count from the last sign of progress: the connect time-out
// until the connection (and for https the handshake) is made, the send time-out while the request
// body goes out, the receive time-out while waiting for the reply and between its bytes.
//
// https always verifies the server's certificate and name; a caller may name the certificate
// authorities to trust instead of the system's, never switch the check off.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "net/HttpHeaders.h"
#include "net/HttpProxy.h"

namespace tessel {

struct HttpTimeouts {
    std::chrono::milliseconds connect{60000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
};

struct HttpExchange {
    std::string url;
    /// "GET" or "POST".
    std::string method = "GET";
    /// Request headers in the order they are sent ("Name: value"). "Name:" alone keeps libcurl from
    /// sending a header of that name itself.
    std::vector<std::string> headers;
    /// The POST body (the caller keeps it alive during Perform).
    std::string_view body;
    std::string userAgent;
    HttpProxyChoice proxy;
    HttpTimeouts timeouts;
    /// Replies in gzip, deflate, br or zstd are decoded before the body handler sees them.
    bool decodeContent = false;
    /// A PEM file of the certificate authorities to trust instead of the system's; empty: the system's.
    std::string certificateAuthorities;
    /// Bytes read from the connection at a time; 0: libcurl's default.
    std::size_t receiveBufferSize = 0;
    /// Keep the request headers as sent (RequestHeaders).
    bool captureRequestHeaders = false;
};

struct HttpResponseHead {
    int status = 0;
    std::vector<HttpHeaderField> fields;
    /// The status line and the header lines, each ending in CR-LF.
    std::string raw;

    std::optional<std::string> Field(std::string_view name) const { return FindHeader(fields, name); }
    /// Every value of the fields named `name`, in order.
    std::vector<std::string> Fields(std::string_view name) const;
};

enum class HttpTransferResult {
    Completed,      ///< the whole reply arrived
    Stopped,        ///< a handler asked to stop; not an error
    Cancelled,      ///< Cancel was called
    TimedOut,       ///< no progress within the time-out of the phase
    ConnectFailed,  ///< the name did not resolve or the connection was refused
    Failed,         ///< any other failure: a body cut off, a certificate refused, a protocol error
};

const char* HttpTransferResultName(HttpTransferResult result);

class HttpTransfer {
public:
    /// Called once the head of the reply has arrived (interim 1xx replies are skipped); false stops.
    using HeadHandler = std::function<bool(const HttpResponseHead& head)>;
    /// Called for each piece of the body; false stops.
    using BodyHandler = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    explicit HttpTransfer(Clock& clock = DefaultClock());
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Runs the exchange. Handlers run on this thread. A cancel that came before the call (and was
    /// not cleared) makes it return Cancelled without connecting.
    HttpTransferResult Perform(const HttpExchange& exchange, const HeadHandler& onHead, const BodyHandler& onBody);

    /// Any thread: ends the running Perform, and every later one until ClearCancel.
    void Cancel();
    void ClearCancel();
    bool CancelRequested() const;

    /// The head of the last reply (status 0 when none arrived).
    const HttpResponseHead& Head() const;
    /// The request headers of the last request as sent, when captured.
    const std::string& RequestHeaders() const;
    /// Body bytes of the last reply as they came over the wire (before decoding).
    std::uint64_t WireBytesReceived() const;
    /// What went wrong in the last Perform, for diagnostics.
    const std::string& ErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tessel
