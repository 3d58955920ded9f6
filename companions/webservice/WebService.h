#pragma once
// The web-service stand-in's server: every route of the table, on 127.0.0.1 only, over plain HTTP
// and, given a certificate, over https on a second port.
//
// One network thread serves every connection asynchronously, so thousands of silent or slow
// clients cost a little memory each and never hold up the others; route handlers (which write to
// SQLite) run on a small pool of their own. Each request is bounded in size and time: a header
// over its limit is refused with 431, a body over its limit with 413 however it is framed
// (declared length or chunks), and a request must arrive whole within its deadline. Beyond the
// connection cap a new connection is answered 503 and closed, and the accepted ones carry on.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "webservice/WebServiceRoutes.h"
#include "webservice/WebServiceStore.h"

namespace tessel::webservice {

struct WebServiceLimits {
    /// Request line and header fields together.
    std::size_t maxHeaderBytes = std::size_t{16} * 1024;
    /// The hardware report upload is the largest body the program sends.
    std::size_t maxBodyBytes = std::size_t{4} * 1024 * 1024;
    /// From a request's first byte until its last.
    std::chrono::milliseconds requestDeadline{10'000};
    /// How long a connection may wait for its next request (its first one too).
    std::chrono::milliseconds idleDeadline{5'000};
    /// Connections open at once; also kept below the process's descriptor limit.
    std::size_t maxConnections = 2000;
    /// Threads that run route handlers.
    std::size_t handlerThreads = 2;
};

class WebService {
public:
    /// `filesFolder`: where the file host's files are (see RouteContext).
    explicit WebService(WebServiceStore& store, const WebServiceLimits& limits = {},
                        std::filesystem::path filesFolder = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    /// Binds 127.0.0.1 at `port` (0: a free port). Returns the port, or -1 when it is taken: the
    /// port is never shared with another listener.
    int Bind(int port);
    /// Loads the certificate chain and its private key (PEM) for https; false when they cannot be used.
    bool UseTls(const std::filesystem::path& certificateChain, const std::filesystem::path& privateKey);
    /// After UseTls: binds 127.0.0.1 at `port` for https, beside the plain port; the same routes
    /// answer on both. The port, or -1 (taken, or no certificate).
    int BindTls(int port);
    /// Serves until Stop; false when it could not serve.
    bool Serve();
    /// Any thread: ends Serve (also when it has not begun yet).
    void Stop();

    /// The routes; add to them before Serve.
    RouteTable& Routes();

private:
    class Server;
    RouteContext m_context;
    std::unique_ptr<Server> m_server;
};

}  // namespace tessel::webservice
