#pragma once
/// Named pipes in message mode, between processes of one user.
///
/// A pipe `\\.\pipe\NAME` is the Unix socket `R/pipe/NAME` of type SOCK_SEQPACKET: every Send is
/// received whole by one Receive, in order. Both ends check the other's uid (SO_PEERCRED): a
/// listener drops connections from other users and a client refuses a listener of another user.
/// A 0-byte message cannot be told from a closed peer, so Send refuses it. Messages up to
/// kMaxPipeMessage bytes pass. Sends never raise SIGPIPE.
///
/// The socket file has mode 0600 and is removed when its listener goes. Creating a listener where
/// a socket file is left by a dead process replaces it; one where a live listener answers fails,
/// as a second server of one pipe name would on Windows.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace tessel::platform {

/// The largest message one Send may carry (the kernel passes about 212 KB whole).
inline constexpr std::size_t kMaxPipeMessage = std::size_t{200} * 1024;

/// What each end asks the kernel to let it have in flight: with the kernel's own share on top,
/// seven whole messages of 65534 bytes (four with the usual default), so a writer runs ahead of
/// its reader instead of the two taking turns. It is the usual system ceiling of the setting
/// (net.core.wmem_max), so every machine grants it; a larger system default is kept.
inline constexpr int kPipeSendBuffer = 212992;

/// How long a listener pauses accepting when no descriptor is left for a new connection.
inline constexpr std::chrono::milliseconds kAcceptPause{100};

/// Who is at the other end, as the kernel reports it.
struct PeerCredentials {
    std::int32_t pid = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
};

enum class PipeResult { Ok, Closed, TimedOut, TooLarge, Failed };

/// One connected end of a pipe. Send and Receive may run in two threads at once; Shutdown may be
/// called from any thread.
class PipeConnection {
public:
    PipeConnection(UniqueFd socket, PeerCredentials peer);
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    /// Sends one whole message; an empty one or one over kMaxPipeMessage is refused.
    PipeResult Send(std::span<const std::uint8_t> message);

    /// Sends `messages` in order, each one whole message as Send would, with as few system calls
    /// as the platform allows. Nothing is sent when one of them would be refused (empty: Failed,
    /// over kMaxPipeMessage: TooLarge). When the pipe fails part way, the messages before the
    /// failing one have been sent and the failure is returned.
    PipeResult SendMany(std::span<const std::span<const std::uint8_t>> messages);

    /// Sends as many of `messages` as the pipe takes now, without waiting for its reader; `sent`
    /// tells how many went, each whole. Ok when all went; TimedOut when the pipe is full (the rest
    /// can go once NativeHandle() polls writable); otherwise as SendMany, which refuses the whole
    /// batch before sending any when one message would be refused.
    PipeResult SendAvailable(std::span<const std::span<const std::uint8_t>> messages, std::size_t& sent);

    /// Receives one whole message; waits forever without a time-out. Closed when the peer went
    /// away (or Shutdown was called). A message over kMaxPipeMessage from a peer that does not keep
    /// the limit is dropped whole and reported as TooLarge; the connection stays usable.
    PipeResult Receive(std::vector<std::uint8_t>& message,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Receives one whole message into `buffer` and sets `received` to its length; waits as Receive
    /// does. A message longer than `buffer` is dropped whole and reported as TooLarge; the
    /// connection stays usable. Without a time-out it costs one system call per message.
    PipeResult ReceiveInto(std::span<std::uint8_t> buffer, std::size_t& received,
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Wakes a Receive blocked in another thread and ends the connection for both sides.
    void Shutdown();

    const PeerCredentials& Peer() const { return m_peer; }
    /// For poll() together with other descriptors; readable means a message or the end.
    int NativeHandle() const { return m_socket.Get(); }

private:
    PipeResult SendBatches(std::span<const std::span<const std::uint8_t>> messages, std::size_t& sent, int flags);

    UniqueFd m_socket;
    PeerCredentials m_peer;
    std::atomic<bool> m_shutdown{false};
};

/// The server end: accepts connections of this user's processes.
class PipeListener {
public:
    /// Listens on R/pipe/<name>. Nothing when another live listener already serves the name
    /// (a socket file left by a dead process is replaced).
    static std::unique_ptr<PipeListener> Create(std::string_view pipeName);
    /// Listens on a socket at `path` (the window directory uses its own folder, which must exist;
    /// the path must fit a socket address, about 107 bytes).
    static std::unique_ptr<PipeListener> CreateAt(const std::filesystem::path& path);

    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    /// The next connection from a process of this user; connections of other users are closed
    /// and skipped. Nothing on time-out or after Shutdown.
    ///
    /// When the process (or the system) has no descriptor left, the waiting connection cannot be
    /// taken and stays queued: accepting pauses for kAcceptPause, and Accept waits the pause out
    /// (within its time-out) instead of trying again at once, so a full descriptor table never
    /// keeps a core busy. Accept and PausedFor are called from one thread at a time.
    std::unique_ptr<PipeConnection> Accept(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// How long accepting still pauses after the descriptors ran out (zero when it does not): a
    /// server that polls NativeHandle() leaves it out of its poll for so long.
    std::chrono::milliseconds PausedFor() const;

    /// For poll() together with other descriptors; readable means a connection waits.
    int NativeHandle() const { return m_socket.Get(); }

    /// Wakes Accept in another thread; later Accepts return nothing at once.
    void Shutdown();

    const std::filesystem::path& Path() const { return m_path; }

private:
    PipeListener(UniqueFd socket, UniqueFd wake, std::filesystem::path path, std::uint64_t device, std::uint64_t inode);
    UniqueFd m_socket;
    UniqueFd m_wake;  // eventfd that Shutdown signals
    std::filesystem::path m_path;
    std::uint64_t m_device = 0;  // the socket file this listener bound, so that the destructor
    std::uint64_t m_inode = 0;   // never removes a file that a later listener put there
    std::chrono::steady_clock::time_point m_pausedUntil{};  // out of descriptors until then
};

/// Connects to R/pipe/<name>, waiting up to `timeout` for a listener to appear or to accept (as
/// WaitNamedPipe does). Nothing when no listener answers in time, or at once when the listener
/// belongs to another user.
std::unique_ptr<PipeConnection> ConnectPipe(std::string_view pipeName, std::chrono::milliseconds timeout);
std::unique_ptr<PipeConnection> ConnectPipeAt(const std::filesystem::path& path, std::chrono::milliseconds timeout);

}  // namespace tessel::platform
