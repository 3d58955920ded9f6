/*
 * Provides loopback HTTP fixtures. One acceptor thread takes connections and starts a Serve thread
 * for each. That thread reads a single request, appends it to the shared log under the mutex and
 * then runs the handler on the open socket. One mutex and one condition variable guard the log,
 * the named notes, the release counter, the open sockets and the stopping flag, so every waiter
 * wakes on any change and rechecks its own condition. ServeContent and ServeStatus build replies
 * on a ServerConnection. LoopbackProxy is such a server whose handler checks credentials and
 * relays each request to a loopback origin.
 */
#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the HTTP layer's tests: each connection carries one
// request, which is recorded and handed to the test's handler; the handler writes whatever bytes
// the case needs (a range honoured or ignored, a body cut off, a stall, a missing length) and the
// connection closes when it returns. Also a forward proxy that demands Basic credentials.
//
// Everything is torn down in the destructor: held connections are released, sockets shut down and
// every thread joined.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/HttpHeaders.h"

namespace tessel::test {

using namespace std::chrono_literals;

// One parsed request. The body holds exactly the bytes read, which can be more than Content-Length
// when the client sent extra data.
struct RawRequest {
    std::string method;
    std::string target;
    std::vector<HttpHeaderField> headers;  ///< in the order they arrived
    std::string body;

    std::optional<std::string> Header(std::string_view name) const { return FindHeader(headers, name); }
    /// The target without its query.
    std::string Path() const { return target.substr(0, target.find('?')); }
};

class LoopbackHttpServer;

// A handler's view of one accepted socket. It does not own the descriptor, which Serve closes
// after the handler returns.
class ServerConnection {
public:
    ServerConnection(LoopbackHttpServer& server, int fd) : m_server(server), m_fd(fd) {}

    /// Sends all bytes; false when the client has gone.
    bool Send(std::string_view bytes) const {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a write to a peer that has gone return an error instead of
            // raising SIGPIPE in the test process.
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // A failed or zero-byte send ends the loop, so a partial write reports false.
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    /// Waits until the test releases held connections or the server goes (at most `limit`).
    inline void Hold(std::chrono::milliseconds limit = 60s);

private:
    LoopbackHttpServer& m_server;
    int m_fd;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const RawRequest& request, ServerConnection& connection)>;

    // The zeroed port lets the kernel choose a free one; getsockname then reads back the port it
    // chose. The acceptor starts only after m_port is known.
    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_listener);
            // Closes the socket before throwing, so a failed constructor leaves no open descriptor
            // and no thread.
            throw std::runtime_error("the test server cannot listen on 127.0.0.1");
        }
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    // The order matters. Shutting down open sockets under the lock makes blocked recv and send
    // calls in Serve threads return. The notify wakes Hold and WaitForNote. Shutting down the
    // listener makes accept4 fail, so AcceptLoop sees m_stopping and returns. Only after the
    // acceptor is joined can m_threads no longer grow.
    ~LoopbackHttpServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        }
        m_changed.notify_all();
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        // The threads are joined outside the lock because each Serve thread takes the mutex as its
        // last step; joining under the lock would deadlock.
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& thread : threads) thread.join();
        ::close(m_listener);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(std::string_view pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
    }

    // Returns a copy so the caller can read it while Serve threads keep appending.
    std::vector<RawRequest> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::size_t RequestCount() {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }
    /// Waits until `count` requests have arrived.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(m_mutex);
        // True once `count` requests are logged, false after the limit; a request is logged before
        // its handler runs.
        return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
    }

    /// Counts an event of the test's choosing ("stalled", "range sent") and wakes its waiters.
    void Note(const std::string& name) {
        {
            std::lock_guard lock(m_mutex);
            ++m_notes[name];
        }
        m_changed.notify_all();
    }
    bool WaitForNote(const std::string& name, int count = 1, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(m_mutex);
        // A stopping server returns false even when the count was reached, so a wait ends instead
        // of hanging through teardown.
        return m_changed.wait_for(lock, limit, [&] { return m_notes[name] >= count || m_stopping; }) && !m_stopping;
    }
    /// Lets every held connection go on.
    void ReleaseHeld() {
        {
            std::lock_guard lock(m_mutex);
            ++m_releases;
        }
        m_changed.notify_all();
    }

private:
    friend class ServerConnection;

    // The counter is sampled on entry, so only a ReleaseHeld that happens after the hold began
    // frees it; an earlier release is not kept.
    void HoldConnection(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        const int releases = m_releases;
        m_changed.wait_for(lock, limit, [&] { return m_stopping || m_releases != releases; });
    }

    // A failed accept ends the loop only once m_stopping is set; any other failure simply retries.
    void AcceptLoop() {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return;
                continue;
            }
            // Registering the socket and its thread under the same lock as the stopping check
            // ensures that the destructor's shutdown pass covers every socket and its join covers
            // every thread.
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads until the blank line that ends the head, giving up on a closed socket, an error or a
    // head past 1 MiB. It then parses the request line and the header lines and reads the body by
    // Content-Length.
    static std::optional<RawRequest> ReadRequest(int fd) {
        std::string data;
        char buffer[8192];
        std::size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0 || data.size() > std::size_t{1024} * 1024) return std::nullopt;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        RawRequest request;
        std::string_view head(data.data(), headEnd);
        const auto lineEnd = head.find("\r\n");
        const std::string_view requestLine = head.substr(0, lineEnd);
        const auto firstSpace = requestLine.find(' ');
        // The target lies between the first and last space. For example, "GET /a?b=1 HTTP/1.1"
        // gives method "GET" and target "/a?b=1".
        const auto secondSpace = requestLine.rfind(' ');
        // A line with one space, or none, has no target and is refused.
        if (firstSpace == std::string_view::npos || secondSpace <= firstSpace) return std::nullopt;
        request.method = std::string(requestLine.substr(0, firstSpace));
        request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
        // With no line break the head is only the request line, so there are no headers.
        std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
        while (!rest.empty()) {
            const auto end = rest.find("\r\n");
            // Lines that do not parse as a header are skipped, and the rest are kept.
            if (auto field = ParseHeaderLine(rest.substr(0, end))) request.headers.push_back(std::move(*field));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
        // Bytes received past the head are the start of the body.
        request.body = data.substr(headEnd + 4);
        // A missing or unreadable Content-Length counts as 0, so only bytes already received end
        // up in the body.
        const auto length = ParseContentLength(request.Header("Content-Length").value_or("0")).value_or(0);
        while (request.body.size() < length) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return std::nullopt;
            request.body.append(buffer, static_cast<std::size_t>(got));
        }
        return request;
    }

    void Serve(int fd) {
        // A 20 s receive timeout keeps a silent client from holding this thread until teardown.
        timeval timeout{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // An unreadable request is neither logged nor handed to the handler; the socket is just
        // closed.
        if (auto request = ReadRequest(fd)) {
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(*request);
            }
            // Notifying after the lock is released lets WaitForRequests waiters see the new entry.
            m_changed.notify_all();
            ServerConnection connection(*this, fd);
            m_handler(*request, connection);
        }
        // Closing under the lock keeps the destructor's shutdown pass from running on a descriptor
        // that is already closed or has been reused by a new accept.
        std::lock_guard lock(m_mutex);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Set once, by the destructor; it ends accepts, holds and note waits.
    bool m_stopping = false;
    // Bumped by each ReleaseHeld; holds compare it with the value they sampled.
    int m_releases = 0;
    // Descriptors of connections still being served, which the destructor shuts down.
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
    std::vector<RawRequest> m_requests;
    // Counts per note name; a name never noted reads as 0 through operator[].
    std::map<std::string, int> m_notes;
};

inline void ServerConnection::Hold(std::chrono::milliseconds limit) {
    m_server.HoldConnection(limit);
}

/// How ServeContent answers.
struct ServeOptions {
    // How ServeContent answers.
    std::string contentType = "application/octet-stream";
    /// Answer "Range: bytes=N-" with 206 and the rest of the content; otherwise always 200 whole.
    bool honourRanges = true;
    /// Send Content-Length (otherwise the end of the body is the end of the connection).
    bool sendLength = true;
    std::string contentEncoding;
    /// Extra header lines ("Name: value").
    std::vector<std::string> headers;
    /// Close the connection after this many body bytes.
    std::optional<std::size_t> cutAfter;
    /// Send the body in pieces of this size.
    std::size_t pieceSize = 16384;
    /// Called after each piece with the body bytes sent so far; may hold the connection.
    std::function<void(std::size_t sent, ServerConnection& connection)> afterPiece;
};

/// The start of a "Range: bytes=N-" request, if any.
inline std::optional<std::size_t> RangeStart(const RawRequest& request) {
    // Only the start is used. "bytes=500-" gives 500, and so does "bytes=500-999", since stoull
    // stops at the dash.
    const auto range = request.Header("Range");
    if (!range || range->rfind("bytes=", 0) != 0) return std::nullopt;
    return static_cast<std::size_t>(std::stoull(range->substr(6)));
}

// Writes a head and then the body from the range start, in pieces, calling afterPiece after each.
// Returns early once a send fails, or once cutAfter bytes have gone, so Serve closes a short body.
inline void ServeContent(const RawRequest& request, ServerConnection& connection, std::string_view content,
                         const ServeOptions& options = {}) {
    std::size_t first = 0;
    std::string status = "200 OK";
    std::string head;
    const auto start = options.honourRanges ? RangeStart(request) : std::nullopt;
    if (start) {
        if (*start >= content.size()) {
            connection.Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                            std::to_string(content.size()) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // For example, start 400 of 1000 bytes gives "Content-Range: bytes 400-999/1000" and a
        // 600-byte body.
        first = *start;
        status = "206 Partial Content";
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(content.size() - 1) + "/" +
                std::to_string(content.size()) + "\r\n";
    }
    const std::string_view body = content.substr(first);
    // The status line goes in front, so any Content-Range already built follows Content-Type.
    head = "HTTP/1.1 " + status + "\r\nContent-Type: " + options.contentType + "\r\n" + head;
    if (options.sendLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!options.contentEncoding.empty()) head += "Content-Encoding: " + options.contentEncoding + "\r\n";
    for (const auto& line : options.headers) head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!connection.Send(head)) return;
    std::size_t sent = 0;
    // cutAfter counts bytes of the body actually sent, after the range start. For example, a
    // 600-byte body with cutAfter 100 sends 100 bytes and then returns.
    const std::size_t limit = std::min(body.size(), options.cutAfter.value_or(body.size()));
    while (sent < limit) {
        // With the default 16384 and 40000 bytes, the pieces are 16384, 16384 and 7232.
        const std::size_t piece = std::min(options.pieceSize, limit - sent);
        if (!connection.Send(body.substr(sent, piece))) return;
        sent += piece;
        if (options.afterPiece) options.afterPiece(sent, connection);
    }
}

/// A simple reply with a status and a text body.
inline void ServeStatus(ServerConnection& connection, int status, std::string_view reason, std::string_view body,
                        const std::vector<std::string>& headers = {}) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& line : headers) reply += line + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    // The send result is ignored; a client that has gone simply gets nothing.
    connection.Send(reply);
}

/// A port on 127.0.0.1 where nothing listens.
inline int RefusedPort() {
    // The socket is bound to a system-chosen port and then closed without listening. Connections
    // to that port are refused as long as nothing else binds it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    // Throws when binding or reading the port back failed.
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

/// Deterministic bytes of every value, so a byte at a wrong offset shows.
inline std::string PatternContent(std::size_t size, unsigned seed = 7) {
    std::string content(size, '\0');
    std::uint32_t state = seed;
    for (auto& byte : content) {
        // Each byte is taken from the high bits of a running state, so the same size and seed
        // always give the same bytes.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return content;
}

/// A forward proxy for plain http that requires "Basic" credentials and relays each request to
/// the origin named in its absolute URL (any host name is taken to be this machine).
class LoopbackProxy {
public:
    // m_expected is declared before m_server, so it is initialised before the server's threads can
    // call Relay. In reverse, the server is destroyed first, joining those threads while
    // m_expected still exists.
    LoopbackProxy(std::string expectedAuthorization)
        : m_expected(std::move(expectedAuthorization)),
          m_server([this](const RawRequest& request, ServerConnection& connection) { Relay(request, connection); }) {}

    int Port() const { return m_server.Port(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    std::vector<RawRequest> Requests() { return m_server.Requests(); }
    std::size_t RequestCount() { return m_server.RequestCount(); }

private:
    void Relay(const RawRequest& request, ServerConnection& connection) {
        // A request without the header compares as empty, so it also gets 407.
        if (request.Header("Proxy-Authorization").value_or("") != m_expected) {
            ServeStatus(connection, 407, "Proxy Authentication Required", "",
                        {"Proxy-Authenticate: Basic realm=\"t\""});
            return;
        }
        // "http://host:port/path?query"
        constexpr std::string_view kScheme = "http://";
        // A proxy request must carry an absolute URL; an origin-form target is refused with 400.
        if (request.target.rfind(kScheme, 0) != 0) {
            ServeStatus(connection, 400, "Bad Request", "absolute URL expected");
            return;
        }
        const std::string rest = request.target.substr(kScheme.size());
        const auto slash = rest.find('/');
        const std::string authority = rest.substr(0, slash);
        const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
        const auto colon = authority.rfind(':');
        const int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));

        const int origin = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(origin, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(origin);
            ServeStatus(connection, 502, "Bad Gateway", "");
            return;
        }
        // The origin receives only the path, in origin form.
        std::string forwarded = request.method + " " + path + " HTTP/1.1\r\n";
        for (const auto& field : request.headers) {
            // The proxy's own headers and the client's Connection are not forwarded. Connection:
            // close is added so the origin closes after its reply, which ends the copy loop below.
            if (HeaderNameEquals(field.name, "Proxy-Authorization") ||
                HeaderNameEquals(field.name, "Proxy-Connection") || HeaderNameEquals(field.name, "Connection")) {
                continue;
            }
            forwarded += field.name + ": " + field.value + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n" + request.body;
        (void)::send(origin, forwarded.data(), forwarded.size(), MSG_NOSIGNAL);
        char buffer[65536];
        // Copies the reply unchanged until the origin closes, fails, or the client has gone.
        for (;;) {
            const ssize_t got = ::recv(origin, buffer, sizeof buffer, 0);
            if (got <= 0 || !connection.Send(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
        }
        ::close(origin);
    }

    std::string m_expected;
    LoopbackHttpServer m_server;
};

}  // namespace tessel::test
