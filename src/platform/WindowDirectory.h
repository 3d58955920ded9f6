#pragma once
/// Top-level windows that other processes of this user can find and message: FindWindow by class
/// and caption, EnumWindows, PostMessage, SendMessageTimeout and WM_COPYDATA across processes.
///
/// A published window is an entry file R/windows/<8 hex digits>.window naming its process, class,
/// caption and the socket of its process's message host (R/windows/host-<pid>-<n>.sock). A process
/// that publishes windows runs one host thread; it accepts connections of this user only, reads
/// one request each and queues the message on the owning MessageLoop, so messages from elsewhere
/// are handled on the loop's thread like local ones, in the order they arrived. The host waits on
/// every connection at once: one that stays silent is closed after 2 seconds and holds up no
/// other, and of more than 64 silent at once the oldest goes. Entries of dead
/// processes are ignored and removed by whoever finds them. Handles are non-zero, positive as
/// int32, and unique among the published windows of the user.
///
/// Across processes only value parameters travel (wParam, lParam, and the bytes of WM_COPYDATA);
/// WM_COPYDATA is sent, never posted.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"

namespace tessel::platform {

class PipeConnection;
class PipeListener;
class PipePoller;

/// Result of a message sent to another window.
enum class SendStatus { Handled, NoWindow, TimedOut, Hung, Failed };

struct SendOutcome {
    SendStatus status = SendStatus::Failed;
    std::int64_t result = 0;
    bool Ok() const { return status == SendStatus::Handled; }
};

/// What the directory knows of a window.
struct WindowEntry {
    WindowHandle handle = 0;
    std::int32_t pid = 0;
    std::string className;
    std::string caption;
    std::filesystem::path host;
};

class WindowDirectory {
public:
    /// Messages for windows of this process are queued on `loop`.
    explicit WindowDirectory(MessageLoop& loop);
    /// Withdraws this process's windows and stops the host thread.
    ~WindowDirectory();
    WindowDirectory(const WindowDirectory&) = delete;
    WindowDirectory& operator=(const WindowDirectory&) = delete;

    /// Creates a window on the loop and publishes it; 0 when the runtime root is unusable.
    WindowHandle CreateWindow(std::string_view className, std::string_view caption, MessageHandler handler);
    void DestroyWindow(WindowHandle window);
    bool SetWindowText(WindowHandle window, std::string_view caption);

    /// The first live window whose class (ASCII case-insensitive) and caption (exact) match; an
    /// absent criterion matches every window. 0 when there is none.
    WindowHandle FindWindow(std::optional<std::string_view> className, std::optional<std::string_view> caption) const;
    /// Every live published window, oldest first.
    std::vector<WindowEntry> EnumWindows() const;
    std::optional<WindowEntry> Window(WindowHandle window) const;
    bool IsWindow(WindowHandle window) const { return Window(window).has_value(); }

    /// Queues a message for a window of any process of this user; false when it does not exist.
    bool PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0);
    /// Sends a message and waits up to `timeout` for its result; with `abortIfHung` a receiver whose
    /// loop has not pumped for 5 seconds answers Hung at once.
    SendOutcome SendMessageTimeout(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                   std::int64_t lParam, std::chrono::milliseconds timeout, bool abortIfHung = true);
    /// Sends WM_COPYDATA: wParam is the sending window, the receiver gets a CopyData parameter.
    SendOutcome SendCopyData(WindowHandle window, WindowHandle sender, std::uint64_t dwData,
                             std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                             bool abortIfHung = true);

    /// The loop that delivers this process's messages.
    MessageLoop& Loop() { return m_loop; }

    /// How long a queued message may wait before this process counts as hung (5 seconds).
    void SetHungLimit(std::chrono::milliseconds limit) { m_hungLimit = limit; }

private:
    SendOutcome Deliver(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                        std::uint64_t dwData, std::span<const std::uint8_t> payload, bool send,
                        std::chrono::milliseconds timeout, bool abortIfHung);
    bool EnsureHost();
    void HostThread();
    void ServeRequest(const std::shared_ptr<PipeConnection>& connection, std::vector<std::uint8_t>& bytes);
    bool WriteEntry(const WindowEntry& entry, bool createNew) const;

    MessageLoop& m_loop;
    mutable std::mutex m_mutex;
    std::vector<WindowHandle> m_published;
    std::unique_ptr<PipeListener> m_listener;
    std::unique_ptr<PipePoller> m_poller;  // wakes the host thread
    std::filesystem::path m_folder;
    std::thread m_host;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::chrono::milliseconds> m_hungLimit{std::chrono::seconds(5)};
};

}  // namespace tessel::platform
