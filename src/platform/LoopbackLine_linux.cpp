#include "platform/LoopbackLine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>

#include "platform/UniqueFd.h"

namespace tessel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, because poll treats a negative time-out as "wait
// forever"; with 0 it returns at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True when poll reports any event, and POLLERR or POLLHUP count too, so the send or recv that
// follows is what reports such a failure.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, RemainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        // An interrupted poll is retried, and RemainingMs shrinks each time, so signals cannot
        // stretch the wait past the deadline.
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<std::string> RequestLoopbackLine(std::uint16_t port, std::string_view line,
                                               std::chrono::milliseconds timeout, std::size_t limit) {
    // One deadline for all steps: a 500 ms time-out bounds the whole exchange, not each step.
    const auto deadline = Clock::now() + timeout;
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally fails with EINPROGRESS; it has finished once the socket
    // turns writable, and SO_ERROR then tells whether it succeeded.
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !WaitFor(socket.Get(), POLLOUT, deadline)) return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return std::nullopt;
    }
    std::string request(line);
    request += "\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(socket.Get(), POLLOUT, deadline)) return std::nullopt;
        const ssize_t count = ::send(socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(count);
    }
    std::string answer;
    char buffer[1024];
    // Ends at the first LF, at `limit` bytes, at end of stream, on time-out or on a receive error;
    // each recv asks for at most min(1024, limit minus what is held).
    while (answer.find('\n') == std::string::npos && answer.size() < limit) {
        if (!WaitFor(socket.Get(), POLLIN, deadline)) break;
        const ssize_t count = ::recv(socket.Get(), buffer, std::min(sizeof buffer, limit - answer.size()), 0);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    // A partial answer with no LF is still returned; only an empty one counts as nothing.
    if (answer.empty()) return std::nullopt;
    const auto newline = answer.find('\n');
    // Drops bytes that arrived after the first LF: "ok\nmore" becomes "ok\n".
    if (newline != std::string::npos) answer.resize(newline + 1);
    return answer;
}

}  // namespace tessel::platform
