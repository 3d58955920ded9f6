#include "platform/Pipe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/RuntimeRoot.h"

namespace tessel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The end of a wait that may be endless; poll() takes what is left in milliseconds (-1: forever).
class Deadline {
public:
    explicit Deadline(std::optional<std::chrono::milliseconds> timeout) {
        if (timeout) m_end = Clock::now() + std::max(*timeout, std::chrono::milliseconds(0));
    }
    int RemainingMilliseconds() const {
        if (!m_end) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_end - Clock::now()).count();
        return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::int64_t{24} * 3600 * 1000));
    }
    bool Expired() const { return m_end && Clock::now() >= *m_end; }

private:
    std::optional<Clock::time_point> m_end;
};

std::optional<sockaddr_un> SocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        TESSEL_TRACE("pipe", "socket path too long: " << path);
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

int Connect(int socket, const sockaddr_un& address) {
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

std::optional<PeerCredentials> CredentialsOf(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

// Holds flock on a folder while a socket file in it is checked, replaced or removed, so that two
// processes starting one listener at once never remove each other's fresh socket.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : m_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!m_folder) return;
        while (::flock(m_folder.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_folder.Reset();
                return;
            }
        }
    }
    bool Held() const { return m_folder.Valid(); }

private:
    UniqueFd m_folder;
};

UniqueFd NewSocket() {
    return UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// What a failed send(2) means for the pipe.
PipeResult SendFailure(int error) {
    switch (error) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
            return PipeResult::Closed;
        case EMSGSIZE:
        case ENOBUFS:
            return PipeResult::TooLarge;
        default:
            TESSEL_TRACE("pipe", "send failed: errno " << error);
            return PipeResult::Failed;
    }
}

enum class WaitOutcome { Readable, Interrupted, Closed, TimedOut, Failed };

// Waits until the socket has a message (or its end) to read.
WaitOutcome WaitReadable(int socket, int timeoutMilliseconds, const std::atomic<bool>& shutdown) {
    pollfd waitFor{socket, POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, timeoutMilliseconds);
    if (ready < 0) return errno == EINTR ? WaitOutcome::Interrupted : WaitOutcome::Failed;
    if (shutdown.load()) return WaitOutcome::Closed;  // queued messages stay unread after Shutdown
    if (ready == 0) return WaitOutcome::TimedOut;
    return WaitOutcome::Readable;
}

PipeResult ToResult(WaitOutcome outcome) {
    switch (outcome) {
        case WaitOutcome::Closed:
            return PipeResult::Closed;
        case WaitOutcome::TimedOut:
            return PipeResult::TimedOut;
        default:
            return PipeResult::Failed;
    }
}

}  // namespace

PipeConnection::PipeConnection(UniqueFd socket, PeerCredentials peer) : m_socket(std::move(socket)), m_peer(peer) {
    // The kernel reports twice what was set (the rest is its bookkeeping); a larger default stays.
    int current = 0;
    socklen_t length = sizeof(current);
    if (::getsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDBUF, &current, &length) != 0 || current < 2 * kPipeSendBuffer) {
        (void)::setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDBUF, &kPipeSendBuffer, sizeof(kPipeSendBuffer));
    }
}

PipeResult PipeConnection::Send(std::span<const std::uint8_t> message) {
    if (message.empty()) return PipeResult::Failed;  // would read as a closed pipe at the other end
    if (message.size() > kMaxPipeMessage) return PipeResult::TooLarge;
    if (m_shutdown.load()) return PipeResult::Closed;
    for (;;) {
        const ssize_t sent = ::send(m_socket.Get(), message.data(), message.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent) == message.size() ? PipeResult::Ok : PipeResult::Failed;
        }
        if (errno == EINTR) continue;
        return SendFailure(errno);
    }
}

PipeResult PipeConnection::SendMany(std::span<const std::span<const std::uint8_t>> messages) {
    std::size_t sent = 0;
    return SendBatches(messages, sent, 0);
}

PipeResult PipeConnection::SendAvailable(std::span<const std::span<const std::uint8_t>> messages, std::size_t& sent) {
    sent = 0;
    return SendBatches(messages, sent, MSG_DONTWAIT);
}

PipeResult PipeConnection::SendBatches(std::span<const std::span<const std::uint8_t>> messages, std::size_t& sent,
                                       int flags) {
    for (const auto& message : messages) {
        if (message.empty()) return PipeResult::Failed;
        if (message.size() > kMaxPipeMessage) return PipeResult::TooLarge;
    }
    // One sendmmsg carries a batch; each of its headers stays a message of its own on the socket.
    constexpr std::size_t kBatch = 64;
    std::array<iovec, kBatch> pieces{};
    std::array<mmsghdr, kBatch> headers{};
    while (sent < messages.size()) {
        if (m_shutdown.load()) return PipeResult::Closed;
        const std::size_t count = std::min(kBatch, messages.size() - sent);
        for (std::size_t i = 0; i < count; ++i) {
            const auto message = messages[sent + i];
            pieces[i].iov_base = const_cast<std::uint8_t*>(message.data());
            pieces[i].iov_len = message.size();
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_iov = &pieces[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int done =
            ::sendmmsg(m_socket.Get(), headers.data(), static_cast<unsigned int>(count), MSG_NOSIGNAL | flags);
        if (done < 0) {
            if (errno == EINTR) continue;
            // Without waiting, a full pipe is no failure: the rest goes when it can.
            if ((flags & MSG_DONTWAIT) != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeResult::TimedOut;
            return SendFailure(errno);
        }
        if (done == 0) return PipeResult::Failed;
        // Fewer than asked: the rest goes with the next call, which reports what stopped it.
        for (int i = 0; i < done; ++i) {
            if (headers[static_cast<std::size_t>(i)].msg_len != pieces[static_cast<std::size_t>(i)].iov_len) {
                return PipeResult::Failed;
            }
        }
        sent += static_cast<std::size_t>(done);
    }
    return PipeResult::Ok;
}

PipeResult PipeConnection::Receive(std::vector<std::uint8_t>& message,
                                   std::optional<std::chrono::milliseconds> timeout) {
    const Deadline deadline(timeout);
    // Without a time-out the peek itself waits; the socket is blocking and Shutdown wakes it.
    bool waitFirst = timeout.has_value();
    for (;;) {
        if (m_shutdown.load()) return PipeResult::Closed;
        if (waitFirst) {
            const auto waited = WaitReadable(m_socket.Get(), deadline.RemainingMilliseconds(), m_shutdown);
            if (waited == WaitOutcome::Interrupted) continue;
            if (waited != WaitOutcome::Readable) return ToResult(waited);
        }

        // MSG_TRUNC makes the peek report the whole length of the next message.
        const ssize_t size = ::recv(m_socket.Get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | (waitFirst ? MSG_DONTWAIT : 0));
        if (m_shutdown.load()) return PipeResult::Closed;
        if (size < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFirst = true;  // a descriptor left non-blocking: wait for it
                continue;
            }
            if (errno == ECONNRESET || errno == ENOTCONN) return PipeResult::Closed;
            return PipeResult::Failed;
        }
        if (size == 0) return PipeResult::Closed;
        if (static_cast<std::size_t>(size) > kMaxPipeMessage) {
            (void)::recv(m_socket.Get(), nullptr, 0, MSG_TRUNC | MSG_DONTWAIT);  // drops the whole message
            TESSEL_TRACE("pipe", "dropped a message of " << size << " bytes from pid " << m_peer.pid);
            return PipeResult::TooLarge;
        }
        message.resize(static_cast<std::size_t>(size));
        const ssize_t received = ::recv(m_socket.Get(), message.data(), message.size(), MSG_DONTWAIT);
        if (received == size) return PipeResult::Ok;
        message.clear();
        if (received == 0) return PipeResult::Closed;
        return PipeResult::Failed;
    }
}

PipeResult PipeConnection::ReceiveInto(std::span<std::uint8_t> buffer, std::size_t& received,
                                       std::optional<std::chrono::milliseconds> timeout) {
    received = 0;
    const Deadline deadline(timeout);
    // Without a time-out recv itself waits; the socket is blocking and Shutdown wakes it.
    bool waitFirst = timeout.has_value();
    for (;;) {
        if (m_shutdown.load()) return PipeResult::Closed;
        if (waitFirst) {
            const auto waited = WaitReadable(m_socket.Get(), deadline.RemainingMilliseconds(), m_shutdown);
            if (waited == WaitOutcome::Interrupted) continue;
            if (waited != WaitOutcome::Readable) return ToResult(waited);
        }

        // MSG_TRUNC makes recv report the whole length of the message, also when it did not fit
        // (and was dropped with the rest of it).
        const ssize_t size =
            ::recv(m_socket.Get(), buffer.data(), buffer.size(), MSG_TRUNC | (waitFirst ? MSG_DONTWAIT : 0));
        if (m_shutdown.load()) return PipeResult::Closed;
        if (size < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFirst = true;  // taken by another reader, or a descriptor left non-blocking: wait
                continue;
            }
            if (errno == ECONNRESET || errno == ENOTCONN) return PipeResult::Closed;
            return PipeResult::Failed;
        }
        if (size == 0) return PipeResult::Closed;
        if (static_cast<std::size_t>(size) > buffer.size()) {
            TESSEL_TRACE("pipe", "dropped a message of " << size << " bytes from pid " << m_peer.pid);
            return PipeResult::TooLarge;
        }
        received = static_cast<std::size_t>(size);
        return PipeResult::Ok;
    }
}

void PipeConnection::Shutdown() {
    m_shutdown.store(true);
    // The descriptor stays open until the object goes, so a Receive in another thread never sees it
    // reused; shutdown(2) wakes that Receive and tells the peer the pipe ended.
    ::shutdown(m_socket.Get(), SHUT_RDWR);
}

PipeListener::PipeListener(UniqueFd socket, UniqueFd wake, std::filesystem::path path, std::uint64_t device,
                           std::uint64_t inode)
    : m_socket(std::move(socket)), m_wake(std::move(wake)), m_path(std::move(path)), m_device(device), m_inode(inode) {}

std::unique_ptr<PipeListener> PipeListener::Create(std::string_view pipeName) {
    const auto path = RuntimeObjectPath("pipe", pipeName);
    if (!path) return nullptr;
    return CreateAt(*path);
}

std::unique_ptr<PipeListener> PipeListener::CreateAt(const std::filesystem::path& path) {
    const auto address = SocketAddress(path);
    if (!address) return nullptr;
    const FolderLock lock(path.parent_path());
    if (!lock.Held()) {
        TESSEL_TRACE("pipe", "cannot lock the folder of " << path << ": errno " << errno);
        return nullptr;
    }
    UniqueFd socket = NewSocket();
    if (!socket) return nullptr;
    const auto* socketAddress = reinterpret_cast<const sockaddr*>(&*address);
    if (::bind(socket.Get(), socketAddress, sizeof(*address)) != 0) {
        if (errno != EADDRINUSE) {
            TESSEL_TRACE("pipe", "cannot bind " << path << ": errno " << errno);
            return nullptr;
        }
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) != 0 || !S_ISSOCK(existing.st_mode)) {
            TESSEL_TRACE("pipe", "refusing to replace " << path << ": not a socket");
            return nullptr;
        }
        // Something answers on the name: a second server of one pipe is refused. EAGAIN means a
        // live listener whose queue is full.
        const UniqueFd probe = NewSocket();
        if (!probe) return nullptr;
        if (Connect(probe.Get(), *address) == 0 || errno != ECONNREFUSED) {
            TESSEL_TRACE("pipe", "pipe " << path << " is served by another listener");
            return nullptr;
        }
        TESSEL_TRACE("pipe", "replacing the stale socket " << path);
        if (::unlink(path.c_str()) != 0 || ::bind(socket.Get(), socketAddress, sizeof(*address)) != 0) {
            TESSEL_TRACE("pipe", "cannot bind " << path << " after removing the stale socket: errno " << errno);
            return nullptr;
        }
    }
    struct stat bound {};
    // No one can connect before listen(), so the file never serves anyone with a wider mode.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &bound) != 0 ||
        ::listen(socket.Get(), SOMAXCONN) != 0) {
        TESSEL_TRACE("pipe", "cannot listen on " << path << ": errno " << errno);
        ::unlink(path.c_str());
        return nullptr;
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) {
        ::unlink(path.c_str());
        return nullptr;
    }
    TESSEL_TRACE("pipe", "listening on " << path);
    return std::unique_ptr<PipeListener>(
        new PipeListener(std::move(socket), std::move(wake), path, bound.st_dev, bound.st_ino));
}

PipeListener::~PipeListener() {
    const FolderLock lock(m_path.parent_path());
    struct stat current {};
    if (::lstat(m_path.c_str(), &current) == 0 && current.st_dev == m_device && current.st_ino == m_inode) {
        ::unlink(m_path.c_str());
    }
}

std::unique_ptr<PipeConnection> PipeListener::Accept(std::optional<std::chrono::milliseconds> timeout) {
    const Deadline deadline(timeout);
    const auto ownUid = ::geteuid();
    for (;;) {
        // While the descriptors ran out, only Shutdown is waited for; the connection stays queued.
        const auto paused = PausedFor();
        const bool pausing = paused.count() > 0;
        int wait = deadline.RemainingMilliseconds();
        if (pausing)
            wait = wait < 0 ? static_cast<int>(paused.count()) : std::min(wait, static_cast<int>(paused.count()));
        pollfd waitFor[2] = {{m_wake.Get(), POLLIN, 0}, {m_socket.Get(), POLLIN, 0}};
        const int ready = ::poll(waitFor, pausing ? 1 : 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            TESSEL_TRACE("pipe", "poll on " << m_path << " failed: errno " << errno);
            return nullptr;
        }
        if (waitFor[0].revents != 0) return nullptr;  // shut down
        if (ready == 0) {
            if (pausing && !deadline.Expired()) continue;  // the pause is over: try again
            return nullptr;
        }

        UniqueFd connection(::accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                TESSEL_TRACE("pipe", "no descriptor for a connection on " << m_path << " (errno " << errno
                                                                          << "); accepting pauses");
                m_pausedUntil = Clock::now() + kAcceptPause;
                continue;
            }
            TESSEL_TRACE("pipe", "accept on " << m_path << " failed: errno " << errno);
            return nullptr;
        }
        const auto peer = CredentialsOf(connection.Get());
        if (!peer) {
            TESSEL_TRACE("pipe", "refused a connection without credentials on " << m_path);
            continue;
        }
        if (peer->uid != ownUid) {
            TESSEL_TRACE("pipe", "refused pid " << peer->pid << " of uid " << peer->uid << " on " << m_path);
            continue;
        }
        TESSEL_TRACE("pipe", "accepted pid " << peer->pid << " on " << m_path);
        return std::make_unique<PipeConnection>(std::move(connection), *peer);
    }
}

std::chrono::milliseconds PipeListener::PausedFor() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_pausedUntil - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void PipeListener::Shutdown() {
    const std::uint64_t one = 1;
    // The counter stays above zero, so every later Accept returns at once too.
    (void)!::write(m_wake.Get(), &one, sizeof(one));
}

std::unique_ptr<PipeConnection> ConnectPipe(std::string_view pipeName, std::chrono::milliseconds timeout) {
    const auto path = RuntimeObjectPath("pipe", pipeName);
    if (!path) return nullptr;
    return ConnectPipeAt(*path, timeout);
}

std::unique_ptr<PipeConnection> ConnectPipeAt(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    const auto address = SocketAddress(path);
    if (!address) return nullptr;
    const Deadline deadline(timeout);
    for (;;) {
        UniqueFd socket = NewSocket();
        if (!socket) return nullptr;
        if (Connect(socket.Get(), *address) == 0) {
            const auto peer = CredentialsOf(socket.Get());
            if (!peer || peer->uid != ::geteuid()) {
                TESSEL_TRACE("pipe", "refusing the listener on " << path << ": it belongs to another user");
                return nullptr;
            }
            const int flags = ::fcntl(socket.Get(), F_GETFL);
            if (flags < 0 || ::fcntl(socket.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return nullptr;
            TESSEL_TRACE("pipe", "connected to " << path << " (pid " << peer->pid << ")");
            return std::make_unique<PipeConnection>(std::move(socket), *peer);
        }
        // No file yet, a file without a listener, or a listener whose queue is full: wait for it.
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) {
            TESSEL_TRACE("pipe", "cannot connect to " << path << ": errno " << errno);
            return nullptr;
        }
        if (deadline.Expired()) {
            TESSEL_TRACE("pipe", "no listener on " << path);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, deadline.RemainingMilliseconds())));
    }
}

}  // namespace tessel::platform
