#pragma once
// One TCP connection to 127.0.0.1 that sends exactly the bytes a test gives it, for the cases an
// HTTP client library will not produce: headers that never end, a body far over the limit, a
// half-closed request, a connection that stays silent. Closed when the object goes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tessel::test {

class RawHttpConnection {
public:
    explicit RawHttpConnection(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawHttpConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawHttpConnection(const RawHttpConnection&) = delete;
    RawHttpConnection& operator=(const RawHttpConnection&) = delete;

    bool Connected() const { return m_fd >= 0; }

    /// Sends all bytes; false when the server has gone.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    /// Sends `bytes` piece by piece, as a large upload goes out, and stops early when the server
    /// answers or closes first (a server that refuses an upload does not read it to the end).
    /// Returns how many bytes went out.
    std::size_t SendUntilAnswered(std::string_view bytes, std::chrono::milliseconds limit) {
        constexpr std::size_t kPiece = 64 * 1024;
        const auto end = std::chrono::steady_clock::now() + limit;
        std::size_t total = 0;
        while (total < bytes.size() && std::chrono::steady_clock::now() < end) {
            pollfd ready{m_fd, POLLIN | POLLOUT, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            if ((ready.revents & (POLLIN | POLLERR | POLLHUP)) != 0) break;
            const std::size_t piece = std::min(kPiece, bytes.size() - total);
            const ssize_t sent = ::send(m_fd, bytes.data() + total, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            if (sent > 0) total += static_cast<std::size_t>(sent);
        }
        return total;
    }

    void ShutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    /// The next response: its head and a body of its Content-Length, or what arrived of it until the
    /// server closed or `limit` passed.
    std::string ReadResponse(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::size_t length = 0;
        while ((length = WholeResponseLength()) == 0) {
            if (!ReadSome(end)) break;
        }
        const std::size_t taken = length == 0 ? m_received.size() - m_next : length;
        std::string response = m_received.substr(m_next, taken);
        m_next += taken;
        return response;
    }

    /// Everything until the server closes; false when it was still open after `limit`.
    bool ReadUntilClosed(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (ReadSome(end)) {}
        return m_closed;
    }

    const std::string& Received() const { return m_received; }

private:
    // False on end of stream, an error or the time limit.
    bool ReadSome(std::chrono::steady_clock::time_point end) {
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{m_fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (polled < 0) return false;
            if (polled == 0) continue;
            char buffer[16384];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                m_closed = true;
                return false;
            }
            m_received.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
    }

    // The length of the whole response that starts at m_next; 0 while it is incomplete.
    std::size_t WholeResponseLength() const {
        const auto headEnd = m_received.find("\r\n\r\n", m_next);
        if (headEnd == std::string::npos) return 0;
        std::string head = m_received.substr(m_next, headEnd + 2 - m_next);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        constexpr std::string_view kLength = "\r\ncontent-length:";
        const auto field = head.find(kLength);
        const std::size_t length =
            field == std::string::npos ? 0 : std::strtoull(head.c_str() + field + kLength.size(), nullptr, 10);
        const std::size_t whole = headEnd + 4 + length - m_next;
        return m_received.size() - m_next >= whole ? whole : 0;
    }

    int m_fd = -1;
    std::string m_received;
    // Where the next response that ReadResponse returns begins.
    std::size_t m_next = 0;
    bool m_closed = false;
};

/// The status code of a response ("HTTP/1.1 413 ..." gives 413); 0 when there is none.
inline int ResponseStatus(std::string_view response) {
    if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) return 0;
    return std::atoi(std::string(response.substr(9, 3)).c_str());
}

/// The body of a whole response: what follows the head.
inline std::string ResponseBody(std::string_view response) {
    const auto headEnd = response.find("\r\n\r\n");
    return headEnd == std::string_view::npos ? std::string() : std::string(response.substr(headEnd + 4));
}

}  // namespace tessel::test
