#include "webservice/WebService.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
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
          m_retry(m_io) {}

    int Bind(int port) {
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        boost::system::error_code error;
        m_acceptor.open(endpoint.protocol(), error);
        if (error) return -1;
        SetCloseOnExec(m_acceptor.native_handle());
        // Lets a restart take its port back while old connections wait out TIME_WAIT. On Linux it
        // never lets two listeners share a port; SO_REUSEPORT, which would, is not set.
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) m_acceptor.bind(endpoint, error);
        if (!error) m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            TESSEL_TRACE("webservice", "cannot listen on port " << port << ": " << error.message());
            m_acceptor.close(error);
            return -1;
        }
        return m_acceptor.local_endpoint().port();
    }

    bool Serve() {
        if (!m_acceptor.is_open()) return false;
        Accept();
        m_io.run();
        return true;
    }

    // Closes the listener and every connection on the network thread; Serve returns once what was
    // pending has ended.
    void Stop() {
        asio::post(m_io, [this] {
            boost::system::error_code ignored;
            m_acceptor.close(ignored);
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
    void Accept() {
        m_acceptor.async_accept(
            [this](boost::system::error_code error, tcp::socket socket) { OnAccept(error, std::move(socket)); });
    }

    void OnAccept(boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
            error == asio::error::no_memory) {
            // Out of descriptors or memory: try again shortly instead of spinning on the listener.
            m_retry.expires_after(std::chrono::milliseconds(100));
            m_retry.async_wait([this](boost::system::error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        if (!error) {
            SetCloseOnExec(socket.native_handle());
            if (m_shared.OpenCount() >= m_limits.maxConnections) {
                RefuseBusy(socket);
            } else {
                std::make_shared<WebServiceConnection>(std::move(socket), m_shared)->Start();
            }
        }
        Accept();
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
    tcp::acceptor m_acceptor;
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
