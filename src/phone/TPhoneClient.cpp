/*
 * Sends one-line commands to the phone's benchmark over a replaceable transport and finds which
 * forwarded port answers. Request always uses the current port in m_port, and DiscoverPort
 * rewrites that port while it probes. Once the client is closed, neither method touches the
 * transport again.
 */
#include "phone/TPhoneClient.h"

#include <utility>

#include "base/Log.h"
#include "phone/PhoneProtocol.h"
#include "platform/LoopbackLine.h"

namespace tessel {

TPhoneClient::TPhoneClient(Transport transport, std::uint16_t firstPort)
    : m_transport(std::move(transport)), m_firstPort(firstPort), m_port(firstPort) {
    // An empty transport is replaced by the loopback request with kTimeout, so Request never calls
    // an empty function.
    if (!m_transport) {
        m_transport = [](std::uint16_t port, std::string_view line) {
            return platform::RequestLoopbackLine(port, line, kTimeout);
        };
    }
}

std::string TPhoneClient::Request(std::string_view command) {
    // A closed client answers with empty text without calling the transport.
    if (m_closed.load()) return {};
    const auto answer = m_transport(m_port.load(), command);
    std::string text = answer ? std::string(TrimAnswerLine(*answer)) : std::string();
    TESSEL_TRACE("phone", "request " << command << " on " << m_port.load() << ": " << text.substr(0, 120));
    return text;
}

std::uint16_t TPhoneClient::DiscoverPort() {
    for (int i = 0; i < kPortCount && !m_closed.load(); ++i) {
        const auto port = static_cast<std::uint16_t>(m_firstPort + i);
        // The port is stored before the probe because Request reads m_port. For example, with 6666
        // first and an answer only on 6668, the third try returns 6668.
        m_port.store(port);
        if (ParsePhoneVersion(Request(kPhoneVersionCommand))) return port;
    }
    // If no port answered, or the client was closed during the probe, the client falls back to the
    // first port.
    m_port.store(m_firstPort);
    return m_firstPort;
}

}  // namespace tessel
