#include "webservice/WebService.h"

namespace tessel::webservice {
namespace {

// Request bodies the stand-in accepts (the hardware report upload is the largest).
constexpr std::size_t kMaxRequestBody = std::size_t{4} * 1024 * 1024;

}  // namespace

WebService::WebService(WebServiceStore& store) : m_context{store} {
    m_server.set_payload_max_length(kMaxRequestBody);
    RegisterRoutes(m_server, m_context);
}

int WebService::Bind(int port) {
    if (port == 0) return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool WebService::Serve() {
    return m_server.listen_after_bind();
}

}  // namespace tessel::webservice
