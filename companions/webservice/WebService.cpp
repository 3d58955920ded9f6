#include "webservice/WebService.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "settings/RegistrySettings.h"
#include "webservice/WebServiceConnection.h"

namespace tessel::webservice {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Descriptors kept back from the connections: the listener, the database and its journal files,
// standard streams.
constexpr std::size_t kReservedDescriptors = 32;

// Answered to a connection beyond the cap; it fits any fresh socket's send buffer.
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\nRetry-After: 1\r\n\r\n";

void SetCloseOnExec(int descriptor) {
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

WebServiceLimits WithinDescriptorLimit(WebServiceLimits limits) {
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
        const auto usable = static_cast<std::size_t>(descriptors.rlim_cur);
        limits.maxConnections = std::min(
            limits.maxConnections, usable > 2 * kReservedDescriptors ? usable - kReservedDescriptors : usable / 2);
    }
    limits.maxConnections = std::max<std::size_t>(limits.maxConnections, 1);
    limits.handlerThreads = std::max<std::size_t>(limits.handlerThreads, 1);
    return limits;
}

}  // namespace

// The listener and the network thread's loop. Members go in reverse order: the handler pool
// (joined) before the loop, the loop (and the connections it still holds) before the routes,
// limits and counter the connections share.
class WebService::Server {
public:
    explicit Server(const WebServiceLimits& limits)
        : m_limits(WithinDescriptorLimit(limits)),
          m_shared{m_routes, m_limits, m_handlers},
          m_handlers(m_limits.handlerThreads),
          m_acceptor(m_io),
          m_tlsAcceptor(m_io),
          m_retry(m_io) {}

    int Bind(int port) { return Listen(m_acceptor, port); }

    bool UseTls(const std::filesystem::path& certificateChain, const std::filesystem::path& privateKey) {
        auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        boost::system::error_code error;
        // TLS 1.2 and later only.
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                 asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                 asio::ssl::context::no_tlsv1_1,
                             error);
        if (!error) context->use_certificate_chain_file(certificateChain.string(), error);
        if (!error) context->use_private_key_file(privateKey.string(), asio::ssl::context::pem, error);
        if (error) {
            TESSEL_TRACE("webservice", "cannot use the TLS certificate: " << error.message());
            return false;
        }
        m_tls = std::move(context);
        return true;
    }

    int BindTls(int port) { return m_tls ? Listen(m_tlsAcceptor, port) : -1; }

    bool Serve() {
        if (!m_acceptor.is_open() && !m_tlsAcceptor.is_open()) return false;
        if (m_acceptor.is_open()) Accept(m_acceptor);
        if (m_tlsAcceptor.is_open()) Accept(m_tlsAcceptor);
        m_io.run();
        return true;
    }

    // Closes the listener and every connection on the network thread; Serve returns once what was
    // pending has ended.
    void Stop() {
        asio::post(m_io, [this] {
            boost::system::error_code ignored;
            m_acceptor.close(ignored);
            m_tlsAcceptor.close(ignored);
            m_retry.cancel();
            std::vector<std::shared_ptr<WebServiceConnection>> open;
            {
                std::lock_guard lock(m_shared.mutex);
                for (const auto& [connection, handle] : m_shared.open) {
                    if (auto alive = handle.lock()) open.push_back(std::move(alive));
                }
            }
            for (const auto& connection : open) connection->Close();
        });
    }

    RouteTable& Routes() { return m_routes; }

private:
    static int Listen(tcp::acceptor& acceptor, int port) {
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        boost::system::error_code error;
        acceptor.open(endpoint.protocol(), error);
        if (error) return -1;
        SetCloseOnExec(acceptor.native_handle());
        // Lets a restart take its port back while old connections wait out TIME_WAIT. On Linux it
        // never lets two listeners share a port; SO_REUSEPORT, which would, is not set.
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            TESSEL_TRACE("webservice", "cannot listen on port " << port << ": " << error.message());
            acceptor.close(error);
            return -1;
        }
        return acceptor.local_endpoint().port();
    }

    void Accept(tcp::acceptor& acceptor) {
        acceptor.async_accept([this, &acceptor](boost::system::error_code error, tcp::socket socket) {
            OnAccept(acceptor, error, std::move(socket));
        });
    }

    void OnAccept(tcp::acceptor& acceptor, boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
            error == asio::error::no_memory) {
            // Out of descriptors or memory: try again shortly instead of spinning on the listener.
            m_retry.expires_after(std::chrono::milliseconds(100));
            m_retry.async_wait([this, &acceptor](boost::system::error_code waited) {
                if (!waited) Accept(acceptor);
            });
            return;
        }
        if (!error) {
            SetCloseOnExec(socket.native_handle());
            if (m_shared.OpenCount() >= m_limits.maxConnections) {
                RefuseBusy(socket);
            } else if (&acceptor == &m_tlsAcceptor) {
                std::make_shared<HttpConnection<TlsStream>>(std::move(socket), m_shared, m_tls.get())->Start();
            } else {
                std::make_shared<HttpConnection<PlainStream>>(std::move(socket), m_shared)->Start();
            }
        }
        Accept(acceptor);
    }

    // Beyond the cap a connection is answered at once and closed; the accepted ones keep their
    // place, and the listener's backlog never fills up with connections nobody will serve.
    static void RefuseBusy(tcp::socket& socket) {
        boost::system::error_code ignored;
        socket.non_blocking(true, ignored);
        socket.send(asio::buffer(kBusy.data(), kBusy.size()), 0, ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    RouteTable m_routes;
    WebServiceLimits m_limits;
    ConnectionShared m_shared;
    asio::io_context m_io{1};
    asio::thread_pool m_handlers;
    std::unique_ptr<asio::ssl::context> m_tls;
    tcp::acceptor m_acceptor;
    tcp::acceptor m_tlsAcceptor;
    asio::steady_timer m_retry;
};

WebService::WebService(WebServiceStore& store, const WebServiceLimits& limits, std::filesystem::path filesFolder)
    : m_context{store, std::string(RegistrySettings::Definition(RegistryValueId::ReportKey).defaultValue),
                std::move(filesFolder)},
      m_server(std::make_unique<Server>(limits)) {
    RegisterRoutes(m_server->Routes(), m_context);
}

WebService::~WebService() = default;

int WebService::Bind(int port) {
    return m_server->Bind(port);
}

bool WebService::UseTls(const std::filesystem::path& certificateChain, const std::filesystem::path& privateKey) {
    return m_server->UseTls(certificateChain, privateKey);
}

int WebService::BindTls(int port) {
    return m_server->BindTls(port);
}

bool WebService::Serve() {
    return m_server->Serve();
}

void WebService::Stop() {
    m_server->Stop();
}

RouteTable& WebService::Routes() {
    return m_server->Routes();
}

}  // namespace tessel::webservice
