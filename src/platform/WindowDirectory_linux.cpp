/*
 * Keeps published windows as small key=value files in a per-user folder and carries messages to
 * them over local sockets. CreateWindow writes an entry naming this process's host socket and
 * registers the handle with the MessageLoop; EnumWindows, FindWindow and Window read entries back,
 * dropping those whose process has ended. Deliver hands messages for this process's windows
 * straight to the loop and sends the others as one encoded request over a connection to the
 * owner's host socket, waiting for a reply only when sending. The host thread, started by the
 * first successful CreateWindow, polls the listener and every connection still owing a request and
 * passes each request to ServeRequest, which queues it on the loop and answers a send once the
 * loop completes it. m_mutex guards m_published and the entry files this object writes.
 */
#include "platform/WindowDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/Pipe.h"
#include "platform/PipePoller.h"
#include "platform/RuntimeRoot.h"
#include "platform/WindowProtocol.h"

namespace tessel::platform {
namespace {

// ReadEntry refuses any file longer than this.
constexpr std::size_t kMaxEntrySize = 4096;
// A post waits for no reply, so this bounds only the connect to the owner's host socket.
constexpr auto kPostConnectTimeout = std::chrono::milliseconds(1000);
// How long the host keeps an accepted connection that has not yet delivered a whole request.
constexpr auto kRequestReadTimeout = std::chrono::milliseconds(2000);
// Connections whose request has not come yet; a newcomer beyond them closes the oldest.
constexpr std::size_t kMaxWaitingConnections = 64;

// Eight zero-padded lowercase hex digits: handle 0x1A2B gives "00001a2b.window", the form
// HandleFromName accepts back.
std::string EntryName(WindowHandle window) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x.window", window);
    return name;
}

// Only '%', newline and carriage return are encoded, so a value stays on its own key=value line;
// '%' itself becomes %25, so a literal "%0A" is written as "%250A" and reads back unchanged.
std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Decodes only the three upper-case codes Escape writes; any other '%' is copied as is and
        // scanning goes on at the next character.
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string_view code = value.substr(i + 1, 2);
            if (code == "25")
                out += '%';
            else if (code == "0A")
                out += '\n';
            else if (code == "0D")
                out += '\r';
            else {
                out += value[i];
                continue;
            }
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// ASCII-only folding: bytes outside A-Z, UTF-8 ones included, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Signal 0 only checks the target; EPERM means the process exists but belongs to someone else, so
// it still counts as alive.
bool ProcessAlive(std::int32_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::filesystem::path> WindowsFolder() {
    // RuntimeObjectPath makes R/windows; the object name only has to be valid.
    const auto probe = RuntimeObjectPath("windows", "probe");
    // Without the folder nothing can be published or found.
    if (!probe) return std::nullopt;
    return probe->parent_path();
}

struct ParsedEntry {
    WindowEntry entry;
    // Nanoseconds since the epoch on the writer's clock, used only to order EnumWindows; stays 0
    // when missing or unreadable.
    long long created = 0;
};

std::optional<ParsedEntry> ReadEntry(const std::filesystem::path& file, WindowHandle handle) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte past the limit is requested, so an oversized file reads as kMaxEntrySize + 1 bytes
    // and is refused.
    std::string text(kMaxEntrySize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxEntrySize) return std::nullopt;

    ParsedEntry parsed;
    parsed.entry.handle = handle;
    std::istringstream lines(text);
    std::string line;
    bool havePid = false;
    bool haveHost = false;
    // Lines without '=' and unknown keys are skipped; a repeated key overwrites the earlier value.
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view key(line.data(), equals);
        const std::string value = Unescape(std::string_view(line).substr(equals + 1));
        if (key == "pid") {
            try {
                // stoi takes a leading number and ignores the rest ("12x" gives 12); with no
                // number at all, the whole entry is rejected, whereas a bad created value only
                // leaves 0.
                parsed.entry.pid = std::stoi(value);
                havePid = true;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (key == "class") {
            parsed.entry.className = value;
        } else if (key == "caption") {
            parsed.entry.caption = value;
        } else if (key == "host") {
            // The host socket lives beside the entry; a name that leads elsewhere is not ours.
            if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..") {
                return std::nullopt;
            }
            parsed.entry.host = file.parent_path() / value;
            haveHost = true;
        } else if (key == "created") {
            try {
                parsed.created = std::stoll(value);
            } catch (const std::exception&) {}
        }
    }
    // pid and host are required; class and caption default to empty.
    if (!havePid || !haveHost) return std::nullopt;
    return parsed;
}

std::optional<WindowHandle> HandleFromName(const std::string& name) {
    // Exactly eight lowercase hex digits plus ".window", which passes over the .tmp- files and
    // host sockets sharing the folder.
    if (name.size() != 15 || name.substr(8) != ".window") return std::nullopt;
    WindowHandle handle = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = name[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        handle = (handle << 4) | static_cast<WindowHandle>(digit);
    }
    // 0 is never a handle, so "00000000.window" is ignored.
    if (handle == 0) return std::nullopt;
    return handle;
}

// Reads an entry and checks its process still runs; a dead process's entry is removed.
std::optional<ParsedEntry> LiveEntry(const std::filesystem::path& folder, WindowHandle handle) {
    const auto file = folder / EntryName(handle);
    auto parsed = ReadEntry(file, handle);
    if (!parsed) return std::nullopt;
    // Cleanup falls to whichever reader sees the entry first; a failed removal is ignored, and the
    // entry is still reported missing.
    if (!ProcessAlive(parsed->entry.pid)) {
        TESSEL_TRACE("messages", "removing window 0x" << std::hex << handle << " of ended process " << std::dec
                                                      << parsed->entry.pid);
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

WindowDirectory::WindowDirectory(MessageLoop& loop) : m_loop(loop) {}

WindowDirectory::~WindowDirectory() {
    std::vector<WindowHandle> published;
    {
        std::lock_guard lock(m_mutex);
        // DestroyWindow takes m_mutex itself, so the list is copied under the lock and the windows
        // are destroyed after it is released.
        published = m_published;
    }
    for (WindowHandle window : published) DestroyWindow(window);
    // Entries are withdrawn before the host stops; the flag, the listener shutdown and the poller
    // wake together make HostThread leave its wait, so the join returns.
    m_stopping = true;
    if (m_listener) m_listener->Shutdown();
    if (m_poller) m_poller->Wake();
    if (m_host.joinable()) m_host.join();
    if (m_listener) {
        std::error_code ignored;
        // The socket file is removed only once the thread accepting on it has ended.
        std::filesystem::remove(m_listener->Path(), ignored);
    }
}

bool WindowDirectory::EnsureHost() {
    // Runs under m_mutex from CreateWindow, so one host serves every window of this directory.
    if (m_listener) return true;
    const auto folder = WindowsFolder();
    if (!folder) return false;
    // Shared by every directory in the process, so two directories of pid 4242 get
    // host-4242-1.sock and host-4242-2.sock.
    static std::atomic<int> s_hostCounter{0};
    const auto path =
        *folder / ("host-" + std::to_string(::getpid()) + "-" + std::to_string(++s_hostCounter) + ".sock");
    m_listener = PipeListener::CreateAt(path);
    if (!m_listener) return false;
    m_folder = *folder;
    m_poller = std::make_unique<PipePoller>();
    // Started last, because HostThread uses m_listener and m_poller from its first pass.
    m_host = std::thread([this] { HostThread(); });
    return true;
}

bool WindowDirectory::WriteEntry(const WindowEntry& entry, bool createNew) const {
    const auto final = m_folder / EntryName(entry.handle);
    // The pid in the temporary name keeps writers of different processes apart; mode 0600 keeps
    // the entry readable by this user only.
    const auto temporary = m_folder / (".tmp-" + std::to_string(::getpid()) + "-" + EntryName(entry.handle));
    // Stamped with the current time on every write, rewrites included.
    const auto created =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::ostringstream text;
    text << "pid=" << entry.pid << "\nclass=" << Escape(entry.className) << "\ncaption=" << Escape(entry.caption)
         << "\nhost=" << entry.host.filename().string() << "\ncreated=" << created << "\n";
    const std::string content = text.str();
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!written) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // A new entry is linked in so that a handle another process holds is never taken over; a
    // changed entry replaces the old one in one step.
    const int result =
        createNew ? ::link(temporary.c_str(), final.c_str()) : ::rename(temporary.c_str(), final.c_str());
    // link leaves the temporary as a second name, which is removed whether or not the link worked;
    // a successful rename has already moved it.
    if (createNew) ::unlink(temporary.c_str());
    return result == 0;
}

WindowHandle WindowDirectory::CreateWindow(std::string_view className, std::string_view caption,
                                           MessageHandler handler) {
    std::lock_guard lock(m_mutex);
    if (!EnsureHost()) return 0;
    WindowEntry entry;
    entry.pid = ::getpid();
    entry.className = className;
    entry.caption = caption;
    entry.host = m_listener->Path();

    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Masked to 31 bits, so handles are positive as int32; zero and handles this loop already
        // owns are skipped without touching the disk.
        const WindowHandle candidate = static_cast<WindowHandle>(random() & 0x7FFFFFFF);
        if (candidate == 0 || m_loop.IsWindow(candidate)) continue;
        entry.handle = candidate;
        if (!WriteEntry(entry, true)) {
            // EEXIST means another entry already holds the handle, so a new one is drawn; any
            // other write failure gives up.
            if (errno == EEXIST) continue;
            return 0;
        }
        // The entry is published before the loop has the window, so a request that arrives in
        // between is refused by ServeRequest; if the loop refuses the handle, the entry is taken
        // back and another handle is tried.
        if (!m_loop.CreateWindowWithHandle(candidate, handler)) {
            std::error_code ignored;
            std::filesystem::remove(m_folder / EntryName(candidate), ignored);
            continue;
        }
        m_published.push_back(candidate);
        TESSEL_TRACE("messages", "window 0x" << std::hex << candidate << " class \"" << className << "\" published");
        return candidate;
    }
    // After 64 failed draws, no window is created.
    return 0;
}

void WindowDirectory::DestroyWindow(WindowHandle window) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_published.begin(), m_published.end(), window);
    // Handles not published through this directory are left alone.
    if (found == m_published.end()) return;
    m_published.erase(found);
    m_loop.DestroyWindow(window);
    std::error_code ignored;
    std::filesystem::remove(m_folder / EntryName(window), ignored);
}

bool WindowDirectory::SetWindowText(WindowHandle window, std::string_view caption) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_published.begin(), m_published.end(), window) == m_published.end()) return false;
    // The entry is read back so that pid, class and host are kept; rename then swaps the whole
    // file at once, so a reader sees either the old text or the new.
    auto parsed = ReadEntry(m_folder / EntryName(window), window);
    if (!parsed) return false;
    parsed->entry.caption = caption;
    return WriteEntry(parsed->entry, false);
}

std::vector<WindowEntry> WindowDirectory::EnumWindows() const {
    std::vector<ParsedEntry> found;
    const auto folder = WindowsFolder();
    if (!folder) return {};
    std::error_code error;
    // A folder that cannot be listed yields no windows, and no error is reported.
    for (const auto& item : std::filesystem::directory_iterator(*folder, error)) {
        const auto handle = HandleFromName(item.path().filename().string());
        if (!handle) continue;
        if (auto parsed = LiveEntry(*folder, *handle)) found.push_back(std::move(*parsed));
    }
    // Oldest first by created; equal stamps fall back to the handle, so the order is the same on
    // every call.
    std::sort(found.begin(), found.end(), [](const ParsedEntry& a, const ParsedEntry& b) {
        return a.created != b.created ? a.created < b.created : a.entry.handle < b.entry.handle;
    });
    std::vector<WindowEntry> windows;
    windows.reserve(found.size());
    for (auto& parsed : found) windows.push_back(std::move(parsed.entry));
    return windows;
}

std::optional<WindowEntry> WindowDirectory::Window(WindowHandle window) const {
    if (window == 0) return std::nullopt;
    const auto folder = WindowsFolder();
    if (!folder) return std::nullopt;
    auto parsed = LiveEntry(*folder, window);
    if (!parsed) return std::nullopt;
    return std::move(parsed->entry);
}

WindowHandle WindowDirectory::FindWindow(std::optional<std::string_view> className,
                                         std::optional<std::string_view> caption) const {
    // The list is oldest first, so the oldest match wins; with both criteria absent, that is the
    // oldest live window.
    for (const auto& window : EnumWindows()) {
        if (className && !EqualsIgnoreCase(window.className, *className)) continue;
        if (caption && window.caption != *caption) continue;
        return window.handle;
    }
    return 0;
}

bool WindowDirectory::PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam) {
    // A post never checks for a hung receiver and gets a fixed connect timeout; Handled means only
    // that the request was queued or written.
    return Deliver(window, message, wParam, lParam, 0, {}, false, kPostConnectTimeout, false).Ok();
}

SendOutcome WindowDirectory::SendMessageTimeout(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                                std::int64_t lParam, std::chrono::milliseconds timeout,
                                                bool abortIfHung) {
    return Deliver(window, message, wParam, lParam, 0, {}, true, timeout, abortIfHung);
}

SendOutcome WindowDirectory::SendCopyData(WindowHandle window, WindowHandle sender, std::uint64_t dwData,
                                          std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                                          bool abortIfHung) {
    // The sending window travels as wParam, lParam is 0, and the bytes go as the payload.
    return Deliver(window, WM_COPYDATA, sender, 0, dwData, bytes, true, timeout, abortIfHung);
}

SendOutcome WindowDirectory::Deliver(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                     std::int64_t lParam, std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                     bool send, std::chrono::milliseconds timeout, bool abortIfHung) {
    SendOutcome outcome;
    // A request that would not fit one pipe message fails as Failed before any lookup.
    if (payload.size() + kWindowRequestHeaderSize > kMaxPipeMessage) return outcome;

    // A window of this process is served by its loop directly.
    if (m_loop.IsWindow(window)) {
        WindowMessage local;
        local.window = window;
        local.message = message;
        local.wParam = wParam;
        local.lParam = lParam;
        if (message == WM_COPYDATA) {
            local.parameter =
                std::make_unique<CopyData>(dwData, std::vector<std::uint8_t>(payload.begin(), payload.end()));
        }
        if (!send) {
            outcome.status = m_loop.PostMessage(std::move(local), nullptr) ? SendStatus::Handled : SendStatus::NoWindow;
            return outcome;
        }
        // A send from the loop's own thread skips the hung check; from any other thread, a loop
        // that has not pumped within m_hungLimit answers Hung and nothing is queued.
        if (abortIfHung && !m_loop.OnLoopThread() && m_loop.IsHung(m_hungLimit.load())) {
            outcome.status = SendStatus::Hung;
            return outcome;
        }
        const auto result = m_loop.SendMessage(window, std::move(local), timeout);
        // An empty result from the loop is reported as TimedOut.
        outcome.status = result ? SendStatus::Handled : SendStatus::TimedOut;
        outcome.result = result.value_or(0);
        return outcome;
    }

    // Window re-reads the entry and removes it if its process has ended, so a stale handle gives
    // NoWindow here.
    const auto entry = Window(window);
    if (!entry) {
        outcome.status = SendStatus::NoWindow;
        return outcome;
    }
    // One deadline covers both connect and reply: with a 1000 ms timeout and a 300 ms connect,
    // Receive gets about 700 ms, and never less than 0.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto connection = ConnectPipeAt(entry->host, timeout);
    if (!connection) {
        // A failed connect is NoWindow when the owner has ended meanwhile (its entry is now gone),
        // and Failed otherwise.
        outcome.status = Window(window) ? SendStatus::Failed : SendStatus::NoWindow;
        return outcome;
    }
    WindowRequest request;
    request.kind = send ? WindowRequestKind::Send : WindowRequestKind::Post;
    request.flags = abortIfHung ? kWindowRequestAbortIfHung : 0;
    request.window = window;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    request.dwData = dwData;
    request.payload.assign(payload.begin(), payload.end());
    TESSEL_TRACE("messages", (send ? "send 0x" : "post 0x")
                                 << std::hex << message << " to window 0x" << window << " of process " << std::dec
                                 << entry->pid << " wParam 0x" << std::hex << wParam << " lParam 0x" << lParam);
    // A failed write leaves the default status, Failed.
    if (connection->Send(EncodeWindowRequest(request)) != PipeResult::Ok) return outcome;
    // A post counts as Handled once written; the host never replies to posts.
    if (!send) {
        outcome.status = SendStatus::Handled;
        return outcome;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::vector<std::uint8_t> replyBytes;
    const PipeResult received = connection->Receive(replyBytes, std::max(left, std::chrono::milliseconds(0)));
    if (received == PipeResult::TimedOut) {
        outcome.status = SendStatus::TimedOut;
        return outcome;
    }
    // A closed or broken connection, or a reply that does not decode, leaves Failed.
    const auto reply = received == PipeResult::Ok ? DecodeWindowReply(replyBytes) : std::nullopt;
    if (!reply) return outcome;
    switch (reply->status) {
        case WindowReplyStatus::Handled:
            outcome.status = SendStatus::Handled;
            break;
        case WindowReplyStatus::NoWindow:
            outcome.status = SendStatus::NoWindow;
            break;
        case WindowReplyStatus::Hung:
            outcome.status = SendStatus::Hung;
            break;
    }
    outcome.result = reply->result;
    return outcome;
}

void WindowDirectory::HostThread() {
    using SteadyClock = std::chrono::steady_clock;
    // deadline is the time of accept plus kRequestReadTimeout.
    struct Waiting {
        std::shared_ptr<PipeConnection> connection;
        SteadyClock::time_point deadline;
    };
    // Oldest first: every connection is waited for at once, so a silent one delays no other.
    std::vector<Waiting> waiting;
    std::vector<PipeWatch> watches;
    while (!m_stopping) {
        const auto now = SteadyClock::now();
        // Connections past their deadline are dropped before each wait.
        std::erase_if(waiting, [now](const Waiting& entry) {
            if (entry.deadline > now) return false;
            TESSEL_TRACE("messages", "no window request from process " << entry.connection->Peer().pid
                                                                       << " in time; connection closed");
            return true;
        });
        // During a listener pause the listener is left out of the poll (-1), and the wait ends
        // when the pause does, so accepting resumes on time.
        const auto paused = m_listener->PausedFor();
        std::optional<std::chrono::milliseconds> timeout;
        if (paused.count() > 0) timeout = paused;
        if (!waiting.empty()) {
            // Rounded up so the wait ends at or after the first deadline: 1500.4 ms left gives
            // 1501 ms, and the next pass drops that connection instead of spinning through 0 ms
            // waits.
            const auto untilFirst = std::chrono::ceil<std::chrono::milliseconds>(waiting.front().deadline - now);
            timeout = timeout ? std::min(*timeout, untilFirst) : untilFirst;
        }
        // watches[0] is the listener and watches[i + 1] belongs to waiting[i]; the reads below
        // rely on this pairing.
        watches.assign(1, PipeWatch{paused.count() > 0 ? -1 : m_listener->NativeHandle()});
        for (const Waiting& entry : waiting) watches.push_back(PipeWatch{entry.connection->NativeHandle()});
        m_poller->Wait(watches, timeout);
        if (m_stopping) break;

        std::vector<std::shared_ptr<PipeConnection>> served;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (!watches[i + 1].readable) continue;
            std::vector<std::uint8_t> bytes;
            const auto connection = waiting[i].connection;
            // A zero-timeout read that times out means the request is still incomplete; the
            // connection keeps waiting until its deadline.
            const PipeResult result = connection->Receive(bytes, std::chrono::milliseconds(0));
            if (result == PipeResult::TimedOut) continue;
            // Any other result, success or error, ends the wait; for a send, ServeRequest's reply
            // callback holds its own reference, so the connection lives until the loop answers.
            served.push_back(connection);
            if (result == PipeResult::Ok) ServeRequest(connection, bytes);
        }
        std::erase_if(waiting, [&served](const Waiting& entry) {
            return std::find(served.begin(), served.end(), entry.connection) != served.end();
        });

        // Accepting is tried only when the listener is readable or a pause was in force; in the
        // latter case the loop below first checks whether the pause has ended.
        if (!watches[0].readable && paused.count() == 0) continue;
        // At most 64 accepts per pass, so the connections already waiting are polled again soon; a
        // pause that starts midway stops accepting.
        for (int round = 0; round < 64 && m_listener->PausedFor().count() == 0; ++round) {
            auto accepted = m_listener->Accept(std::chrono::milliseconds(0));
            if (!accepted) break;
            // With 64 connections still silent, the 65th newcomer evicts the oldest.
            if (waiting.size() >= kMaxWaitingConnections) {
                TESSEL_TRACE("messages", "too many silent connections; the oldest, of process "
                                             << waiting.front().connection->Peer().pid << ", is closed");
                waiting.erase(waiting.begin());
            }
            waiting.push_back(
                {std::shared_ptr<PipeConnection>(std::move(accepted)), SteadyClock::now() + kRequestReadTimeout});
        }
    }
}

void WindowDirectory::ServeRequest(const std::shared_ptr<PipeConnection>& connection,
                                   std::vector<std::uint8_t>& bytes) {
    auto request = DecodeWindowRequest(bytes);
    if (!request) {
        TESSEL_TRACE("messages", "dropped a malformed window request from process " << connection->Peer().pid);
        return;
    }
    const bool send = request->kind == WindowRequestKind::Send;
    const auto reply = [connection](WindowReplyStatus status, std::int64_t result) {
        connection->Send(EncodeWindowReply({status, result}));
    };
    // A post for an unknown window is dropped without answer; only sends are answered.
    if (!m_loop.IsWindow(request->window)) {
        if (send) reply(WindowReplyStatus::NoWindow, 0);
        return;
    }
    // The hung test runs before queuing, so a Hung reply means the message was never delivered.
    if (send && (request->flags & kWindowRequestAbortIfHung) && m_loop.IsHung(m_hungLimit.load())) {
        reply(WindowReplyStatus::Hung, 0);
        return;
    }
    TESSEL_TRACE("messages", "received 0x" << std::hex << request->message << " for window 0x" << request->window
                                           << " from process " << std::dec << connection->Peer().pid);
    WindowMessage message;
    message.window = request->window;
    message.message = request->message;
    message.wParam = request->wParam;
    message.lParam = request->lParam;
    // senderPid comes from the connection's peer, not from the request bytes.
    message.senderPid = connection->Peer().pid;
    if (request->message == WM_COPYDATA) {
        message.parameter = std::make_unique<CopyData>(request->dwData, std::move(request->payload));
    }
    MessageCompletion completion;
    if (send) {
        // Runs when the loop is done with the message; an empty result is answered as NoWindow.
        completion = [reply](std::optional<std::int64_t> result) {
            reply(result ? WindowReplyStatus::Handled : WindowReplyStatus::NoWindow, result.value_or(0));
        };
    }
    // If the loop will not queue the message, a send is answered NoWindow at once.
    if (!m_loop.PostMessage(std::move(message), std::move(completion)) && send) {
        reply(WindowReplyStatus::NoWindow, 0);
    }
}

}  // namespace tessel::platform
