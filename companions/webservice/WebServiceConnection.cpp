#include "webservice/WebServiceConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Log.h"

namespace tessel::webservice {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

// A refused request's sender may still be sending (a body over the limit); what it sends is read
// and dropped for a moment, so that closing does not reset the connection before it has read the
// answer.
constexpr std::chrono::milliseconds kLinger{1000};

constexpr std::size_t kFirstRead = 4096;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The methods the stand-in understands; any other is a bad request, as before any route is asked.
bool KnownMethod(http::verb method) {
    switch (method) {
        case http::verb::get:
        case http::verb::head:
        case http::verb::post:
        case http::verb::put:
        case http::verb::delete_:
        case http::verb::connect:
        case http::verb::options:
        case http::verb::trace:
        case http::verb::patch:
            return true;
        default:
            return false;
    }
}

bool IsHttpError(const beast::error_code& error) {
    return error.category() == make_error_code(http::error::bad_method).category();
}

template <class Stream>
Stream MakeStream(asio::ip::tcp::socket socket, asio::ssl::context* tls) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        return Stream(std::move(socket), *tls);
    } else {
        return Stream(std::move(socket));
    }
}

}  // namespace

template <class Stream>
HttpConnection<Stream>::HttpConnection(asio::ip::tcp::socket socket, ConnectionShared& shared, asio::ssl::context* tls)
    : m_stream(MakeStream<Stream>(std::move(socket), tls)), m_shared(shared) {}

template <class Stream>
HttpConnection<Stream>::~HttpConnection() {
    std::lock_guard lock(m_shared.mutex);
    m_shared.open.erase(this);
}

template <class Stream>
void HttpConnection<Stream>::Start() {
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.open.emplace(this, weak_from_this());
    }
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        // A peer that never finishes its handshake is dropped like one that never sends a request.
        Transport().expires_after(m_shared.limits.requestDeadline);
        m_stream.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](beast::error_code error) {
            if (error) {
                TESSEL_TRACE("webservice", "TLS handshake failed: " << error.message());
                self->Close();
                return;
            }
            self->WaitForRequest();
        });
    } else {
        WaitForRequest();
    }
}

template <class Stream>
void HttpConnection<Stream>::WaitForRequest() {
    // A pipelined request may already be here.
    if (m_buffer.size() > 0) {
        ReadRequest();
        return;
    }
    Transport().expires_after(m_shared.limits.idleDeadline);
    m_stream.async_read_some(m_buffer.prepare(kFirstRead),
                             [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                 // Silent for too long, or gone: there is nothing to answer.
                                 if (error) {
                                     self->Close();
                                     return;
                                 }
                                 self->m_buffer.commit(bytes);
                                 self->ReadRequest();
                             });
}

template <class Stream>
void HttpConnection<Stream>::ReadRequest() {
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(m_shared.limits.maxHeaderBytes));
    // The parser counts a chunked body's chunks against the same limit as a declared length.
    m_parser->body_limit(static_cast<std::uint64_t>(m_shared.limits.maxBodyBytes));
    // One deadline for the whole request, headers and body: trickling bytes does not extend it.
    Transport().expires_after(m_shared.limits.requestDeadline);
    http::async_read_header(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
}

template <class Stream>
void HttpConnection<Stream>::OnHeader(beast::error_code error) {
    if (error) {
        OnRequest(error);
        return;
    }
    if (!KnownMethod(m_parser->get().method())) {
        Refuse(400);
        return;
    }
    if (m_parser->is_done()) {
        OnRequest({});
        return;
    }
    // A client that asks (curl does for larger uploads) waits for this before it sends its body.
    if (beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
        asio::async_write(m_stream, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](beast::error_code written, std::size_t) {
                              if (written) {
                                  self->Close();
                                  return;
                              }
                              self->ReadBody();
                          });
        return;
    }
    ReadBody();
}

template <class Stream>
void HttpConnection<Stream>::ReadBody() {
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRequest(error); });
}

template <class Stream>
void HttpConnection<Stream>::OnRequest(beast::error_code error) {
    if (error == http::error::header_limit) {
        Refuse(431);
        return;
    }
    if (error == http::error::body_limit) {
        Refuse(413);
        return;
    }
    // Ended mid-request, past its deadline, or gone: the connection is already of no use.
    if (error == http::error::end_of_stream || error == http::error::partial_message ||
        error == beast::error::timeout || (error && !IsHttpError(error))) {
        Close();
        return;
    }
    if (error) {
        TESSEL_TRACE("webservice", "bad request: " << error.message());
        Refuse(400);
        return;
    }

    auto& message = m_parser->get();
    WebRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.path = DecodeTargetPath(request.target);
    const auto question = request.target.find('?');
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = std::move(message.body());
    request.secure = std::is_same_v<Stream, TlsStream>;
    const bool head = message.method() == http::verb::head;
    const bool keepAlive = message.version() == 11 && message.keep_alive();
    m_parser.reset();

    // Handlers write to SQLite, which may wait on its lock: they run on the handler threads, and
    // the answer comes back to this connection's network thread.
    asio::post(m_shared.handlers, [self = shared_from_this(), request = std::move(request), head, keepAlive]() mutable {
        WebResponse answer;
        try {
            answer = self->m_shared.routes.Answer(request);
        } catch (const std::exception& exception) {
            TESSEL_TRACE("webservice", "route failed: " << exception.what());
            answer = WebResponse{};
            answer.status = 500;
        }
        // The handler thread lets go of the connection here, so it ends on the network thread.
        auto executor = self->Transport().get_executor();
        asio::post(executor, [self = std::move(self), answer = std::move(answer), head, keepAlive]() mutable {
            self->Answer(std::move(answer), head, keepAlive);
        });
    });
}

template <class Stream>
void HttpConnection<Stream>::Answer(WebResponse answer, bool head, bool keepAlive) {
    m_keepAlive = keepAlive;
    m_response = {};
    m_response.version(11);
    m_response.result(static_cast<unsigned>(answer.status));
    if (!keepAlive) m_response.set(http::field::connection, "close");
    m_response.set(http::field::content_length, std::to_string(answer.body.size()));
    for (const auto& [name, value] : answer.headers) m_response.insert(name, value);
    if (keepAlive) {
        // Tells the client how long the connection waits for its next request.
        const auto idle = std::chrono::ceil<std::chrono::seconds>(m_shared.limits.idleDeadline);
        m_response.set(http::field::keep_alive, "timeout=" + std::to_string(idle.count()));
    }
    // A HEAD answer carries the fields of the GET answer, its length included, and no body.
    if (!head) m_response.body() = std::move(answer.body);
    Transport().expires_after(m_shared.limits.requestDeadline);
    http::async_write(m_stream, m_response,
                      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnWritten(error); });
}

template <class Stream>
void HttpConnection<Stream>::OnWritten(beast::error_code error) {
    if (error) {
        Close();
    } else if (m_keepAlive) {
        WaitForRequest();
    } else {
        Linger();
    }
}

template <class Stream>
void HttpConnection<Stream>::Refuse(unsigned status) {
    m_parser.reset();
    m_keepAlive = false;
    m_response = {};
    m_response.version(11);
    m_response.result(status);
    m_response.set(http::field::connection, "close");
    m_response.set(http::field::content_length, "0");
    Transport().expires_after(kLinger);
    http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error) {
            self->Close();
            return;
        }
        self->Linger();
    });
}

template <class Stream>
void HttpConnection<Stream>::Linger() {
    beast::error_code ignored;
    Transport().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    Transport().expires_after(kLinger);
    DiscardUntilClosed();
}

template <class Stream>
void HttpConnection<Stream>::DiscardUntilClosed() {
    m_stream.async_read_some(asio::buffer(m_discard),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 if (error) {
                                     self->Close();
                                     return;
                                 }
                                 self->DiscardUntilClosed();
                             });
}

template <class Stream>
void HttpConnection<Stream>::Close() {
    beast::error_code ignored;
    Transport().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    Transport().close();
}

template class HttpConnection<PlainStream>;
template class HttpConnection<TlsStream>;

}  // namespace tessel::webservice
