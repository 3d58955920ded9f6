#pragma once
// The client of the benchmark on the phone: one line request per connection to a forwarded port
// on this machine. Requests may come from the worker and, for a cancel, from another thread; a
// closed client answers every later request with empty text at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

class TPhoneClient {
public:
    /// Sends one line to a port and returns the answer line (with its line end), or nothing.
    using Transport = std::function<std::optional<std::string>(std::uint16_t port, std::string_view line)>;

    static constexpr std::uint16_t kFirstPort = 6666;
    static constexpr int kPortCount = 11;  // 6666 … 6676
    static constexpr std::chrono::milliseconds kTimeout{1000};

    /// `transport` empty: the loopback address with the 1000 ms time-out.
    explicit TPhoneClient(Transport transport = {}, std::uint16_t firstPort = kFirstPort);

    /// The answer without its line end; empty when the request failed or the client is closed.
    std::string Request(std::string_view command);
    /// Asks "VERSION" on the ports in order and keeps the first that answers a positive number;
    /// the first port when none does.
    std::uint16_t DiscoverPort();
    void Close() { m_closed.store(true); }
    bool Closed() const { return m_closed.load(); }
    std::uint16_t Port() const { return m_port.load(); }
    std::uint16_t FirstPort() const { return m_firstPort; }

private:
    Transport m_transport;
    std::uint16_t m_firstPort;
    std::atomic<std::uint16_t> m_port;
    std::atomic<bool> m_closed{false};
};

}  // namespace tessel
