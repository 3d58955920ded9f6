#pragma once
// One accepted connection of the web-service stand-in, on the server's network thread: it waits
// for a request (idle deadline), reads it whole within the request deadline and the size limits,
// has a handler thread answer it, writes the answer and waits for the next one. A refused request
// (431, 413, 400) is answered and the connection closed after the peer has had a moment to read
// the answer. A peer that half-closes after its request still gets its answer. Over TLS the
// handshake comes first, within the request deadline; the rest is the same.
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "webservice/WebService.h"
#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

/// What the server keeps of a connection: a way to end it.
class WebServiceConnection {
public:
    virtual ~WebServiceConnection() = default;
    /// Network thread: closes the socket; what is pending ends with an error and lets go of it.
    virtual void Close() = 0;

protected:
    WebServiceConnection() = default;
    WebServiceConnection(const WebServiceConnection&) = default;
    WebServiceConnection& operator=(const WebServiceConnection&) = default;
};

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

/// What every connection of one server shares, and the open connections themselves (a connection
/// may end on a handler thread, hence the mutex).
struct ConnectionShared {
    const RouteTable& routes;
    const WebServiceLimits& limits;
    boost::asio::thread_pool& handlers;
    std::mutex mutex{};
    std::unordered_map<WebServiceConnection*, std::weak_ptr<WebServiceConnection>> open{};

    std::size_t OpenCount() {
        std::lock_guard lock(mutex);
        return open.size();
    }
};

/// `Stream`: PlainStream or TlsStream (whose connections are made with the server's TLS context).
template <class Stream>
class HttpConnection final : public WebServiceConnection, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    /// `tls`: the server's TLS context, for a TlsStream connection only.
    HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared,
                   boost::asio::ssl::context* tls = nullptr);
    /// Leaves the shared open connections.
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    /// Joins the shared open connections and waits for the first request (after the handshake).
    void Start();
    void Close() override;

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    using std::enable_shared_from_this<HttpConnection<Stream>>::shared_from_this;
    using std::enable_shared_from_this<HttpConnection<Stream>>::weak_from_this;

    boost::beast::tcp_stream& Transport() { return boost::beast::get_lowest_layer(m_stream); }
    void WaitForRequest();
    void ReadRequest();
    void OnHeader(boost::beast::error_code error);
    void ReadBody();
    void OnRequest(boost::beast::error_code error);
    void Answer(WebResponse answer, bool head, bool keepAlive);
    void OnWritten(boost::beast::error_code error);
    void Refuse(unsigned status);
    void Linger();
    void DiscardUntilClosed();

    Stream m_stream;
    ConnectionShared& m_shared;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    Response m_response;
    bool m_keepAlive = false;
    std::array<char, std::size_t{16} * 1024> m_discard{};
};

}  // namespace tessel::webservice
