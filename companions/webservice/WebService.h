#pragma once
// The web-service stand-in's server: every route of the table, on 127.0.0.1 only.
#include <httplib.h>

#include "webservice/WebServiceRoutes.h"
#include "webservice/WebServiceStore.h"

namespace tessel::webservice {

class WebService {
public:
    explicit WebService(WebServiceStore& store);
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    /// Binds 127.0.0.1 at `port` (0: a free port). Returns the port, or -1 when it is taken.
    int Bind(int port);
    /// Serves until Stop; false when it could not serve.
    bool Serve();
    /// Any thread: ends Serve.
    void Stop() { m_server.stop(); }

    httplib::Server& Server() { return m_server; }

private:
    RouteContext m_context;
    httplib::Server m_server;
};

}  // namespace tessel::webservice
