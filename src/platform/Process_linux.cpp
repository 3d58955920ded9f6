/*
 * Starts children with posix_spawn and tracks them through ChildProcess, which waits, signals and
 * drains captured pipes. It prefers a pidfd where the kernel offers one and falls back to repeated
 * waitpid or /proc reads where it does not. A ChildProcess destroyed or detached before a
 * successful Wait passes its pid and pidfd to the Reaper singleton, whose single thread keeps
 * calling waitpid with WNOHANG until each adopted child is gone. The /proc helpers read exe links,
 * stat and status files under a caller-given root. TerminateProcess combines them: it pins the
 * target with a pidfd, checks the real uid, then sends SIGTERM and/or SIGKILL and waits through
 * HasEnded.
 */
#include "platform/Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Log.h"

namespace tessel::platform {
namespace {

using Clock = std::chrono::steady_clock;

int OpenProcessFd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
#else
    (void)pid;
    // Without the syscall number callers get -1 with ENOSYS and use their pid-based fallbacks.
    errno = ENOSYS;
    return -1;
#endif
}

int SendSignal(int processFd, int pid, int signalNumber) {
#ifdef SYS_pidfd_send_signal
    // A pidfd reaches exactly the process it was opened for; only without one does the plain pid
    // go to kill.
    if (processFd >= 0) return static_cast<int>(::syscall(SYS_pidfd_send_signal, processFd, signalNumber, nullptr, 0));
#else
    (void)processFd;
#endif
    return ::kill(pid, signalNumber);
}

ExitStatus StatusFromWait(int status) {
    // Any status that is not a signal death is read as a normal exit, e.g. a child ended by
    // SIGKILL gives Signaled with signal 9.
    if (WIFSIGNALED(status)) return {ExitStatus::Kind::Signaled, 0, WTERMSIG(status)};
    return {ExitStatus::Kind::Exited, WEXITSTATUS(status), 0};
}

// Waits until `fd` is readable or the time-out passes; false on time-out.
bool PollReadable(int fd, std::optional<std::chrono::milliseconds> timeout) {
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    while (true) {
        int waitMs = -1;
        if (timeout) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The time left is rounded up and capped at 1,000,000 ms so it fits poll's int
            // argument; when a capped wait runs out, the loop simply polls again.
            waitMs = static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0) return true;
        // A zero from poll before the deadline (rounding, or the cap) loops again rather than
        // reporting a time-out.
        if (ready == 0 && (!timeout || Clock::now() >= deadline)) return false;
        // EINTR retries with the time still left; any other poll error counts as not readable.
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Reaps children nobody waits for. One thread, started with the first child it is given, stopped
// and joined when the process exits. It polls the children's pidfds, or looks every 100 ms for
// children without one.
class Reaper {
public:
    ~Reaper() {
        // Set first, so Adopt calls racing with process exit stop handing over children this
        // thread would never reap.
        s_gone.store(true);
        std::thread worker;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            // The thread is moved out under the lock and joined outside it, because Run takes the
            // same mutex on every pass.
            worker = std::move(m_thread);
        }
        Wake();
        if (worker.joinable()) worker.join();
    }

    static void Adopt(int pid, UniqueFd processFd) {
        int status = 0;
        int reaped = 0;
        do {
            reaped = ::waitpid(pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        // waitpid gives the pid when the child had ended (it is reaped now) and -1 when it is not
        // our child; only 0, still running, needs the reaper.
        if (reaped != 0) return;    // ended already, or not ours to reap
        if (s_gone.load()) return;  // exiting: init takes the orphan
        Instance().Add(pid, std::move(processFd));
    }

private:
    struct Entry {
        int pid;
        UniqueFd processFd;
    };

    static Reaper& Instance() {
        static Reaper reaper;
        return reaper;
    }

    void Add(int pid, UniqueFd processFd) {
        std::lock_guard lock(m_mutex);
        // Once the destructor has set m_stop, new children are dropped instead of queued.
        if (m_stop) return;
        // The eventfd is made once, with the first adopted child; if it cannot be made, Run falls
        // back to looking every 100 ms.
        if (!m_wake) m_wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        m_entries.push_back({pid, std::move(processFd)});
        if (!m_thread.joinable()) {
            // The thread starts lazily with the first child and runs until the destructor sets
            // m_stop.
            m_thread = std::thread([this] { Run(); });
            ::pthread_setname_np(m_thread.native_handle(), "tessel-reaper");
        }
        // Wakes a thread blocked in poll so it rebuilds its list with the new entry.
        Wake();
    }

    void Wake() {
        if (!m_wake) return;
        const std::uint64_t one = 1;
        // A non-zero counter is enough for poll to see the eventfd as readable, so the written
        // value does not matter.
        [[maybe_unused]] const auto written = ::write(m_wake.Get(), &one, sizeof(one));
    }

    void Run() {
        while (true) {
            std::vector<pollfd> watched;
            bool needsLooking = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop) return;
                // Each pass reaps every child that has ended; an entry leaves the list once
                // waitpid no longer reports it as running.
                std::erase_if(m_entries, [](const Entry& entry) {
                    int status = 0;
                    const int reaped = ::waitpid(entry.pid, &status, WNOHANG);
                    if (reaped == entry.pid) TESSEL_TRACE("platform", "reaped child " << entry.pid);
                    return reaped != 0;  // reaped now, or someone else reaped it (ECHILD)
                });
                // Without a wake-up descriptor the thread looks on its own every 100 ms.
                needsLooking = !m_wake;
                // The wake descriptor goes first, then one pidfd per entry; a pidfd turns readable
                // when its process ends.
                watched.push_back({m_wake.Get(), POLLIN, 0});
                for (const auto& entry : m_entries) {
                    if (entry.processFd) {
                        watched.push_back({entry.processFd.Get(), POLLIN, 0});
                    } else {
                        needsLooking = true;
                    }
                }
            }
            ::poll(watched.data(), watched.size(), needsLooking ? 100 : -1);
            std::uint64_t count = 0;
            // Draining resets the eventfd counter so the next poll blocks again instead of
            // returning at once; the descriptor is non-blocking, so an empty counter does not hang
            // here.
            [[maybe_unused]] const auto drained = ::read(m_wake.Get(), &count, sizeof(count));
        }
    }

    // Static, so Adopt can test it without creating the singleton, and it stays true once the
    // destructor has run.
    static inline std::atomic<bool> s_gone{false};
    std::mutex m_mutex;
    // Children still to be reaped, each with its pidfd or an invalid one when none could be
    // opened.
    std::vector<Entry> m_entries;
    UniqueFd m_wake;
    std::thread m_thread;
    bool m_stop = false;
};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The environment block for the child: ours or empty, with the changes applied in order.
std::vector<std::string> ChildEnvironment(const SpawnOptions& options) {
    std::vector<std::string> environment;
    if (!options.clearEnvironment) {
        // The current environ is copied as it stands when clearEnvironment is off.
        for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    }
    for (const auto& change : options.environment) {
        const std::string prefix = change.name + "=";
        // Every entry of that name is removed before the new one is added, so the last change for
        // a name wins, e.g. PATH set and then removed leaves no PATH.
        std::erase_if(environment, [&](const std::string& item) { return item.starts_with(prefix); });
        if (change.value) environment.push_back(prefix + *change.value);
    }
    return environment;
}

// Owns the posix_spawn attribute and file-action objects, initialised on construction and
// destroyed on every return path of Spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

SpawnResult Failure(int error, const std::string& what) {
    SpawnResult result;
    result.error = error;
    // The message reads like "cannot start /bin/x: No such file or directory".
    result.message = what + ": " + ErrnoText(error);
    TESSEL_TRACE("platform", result.message);
    return result;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    // Reads to the end of the stream rather than by file size; nothing comes back only when the
    // file cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool ParsePid(std::string_view text, int& pid) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole text must be a positive decimal, so names like "self" or "1a" are skipped.
    return error == std::errc() && end == text.data() + text.size() && pid > 0;
}

bool HasEnded(int processFd, int pid, std::chrono::milliseconds timeout) {
    // With a pidfd, readability means the process ended; without one, /proc is read again with
    // sleeps of 1, 2, 4 and so on up to 50 ms until the deadline.
    if (processFd >= 0) return PollReadable(processFd, timeout);
    const auto deadline = Clock::now() + timeout;
    auto step = std::chrono::milliseconds(1);
    while (IsProcessRunning(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

ChildProcess::ChildProcess(int pid, UniqueFd processFd, UniqueFd output, UniqueFd error)
    : m_pid(pid), m_processFd(std::move(processFd)), m_output(std::move(output)), m_error(std::move(error)) {}

ChildProcess::~ChildProcess() {
    // Destroying a child that was never reaped hands it to the reaper; after Wait or Detach this
    // does nothing.
    Detach();
}

void ChildProcess::Detach() {
    // Already reaped or detached: nothing to hand over, so Detach runs only once.
    if (m_status || m_detached) return;
    m_detached = true;
    Reaper::Adopt(m_pid, std::move(m_processFd));
}

std::optional<ExitStatus> ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout) {
    // After a successful Wait this returns the stored status at once; after Detach it returns
    // nothing.
    if (m_status || m_detached) return m_status;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    auto step = std::chrono::milliseconds(1);
    while (true) {
        int status = 0;
        // Without a time-out waitpid blocks; with one it does not block, and the loop waits on the
        // pidfd or sleeps between tries.
        const int reaped = ::waitpid(m_pid, &status, timeout ? WNOHANG : 0);
        if (reaped == m_pid) {
            m_status = StatusFromWait(status);
            // The pidfd is closed once the child is reaped, since its pid may be reused from now
            // on.
            m_processFd.Reset();
            return m_status;
        }
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped < 0) {
            // Someone else reaped it (a waitpid(-1) elsewhere): it has ended, how is lost.
            TESSEL_TRACE("platform", "child " << m_pid << " was reaped elsewhere: " << ErrnoText(errno));
            // Exit code -1 stands for an ending whose status could not be read.
            m_status = ExitStatus{ExitStatus::Kind::Exited, -1, 0};
            m_processFd.Reset();
            return m_status;
        }
        const auto now = Clock::now();
        // On time-out the child stays unreaped, ready for a later Wait or for the reaper.
        if (now >= deadline) return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (m_processFd) {
            // The poll result is not needed: the next waitpid tells whether the child ended.
            PollReadable(m_processFd.Get(), left);
        } else {
            std::this_thread::sleep_for(std::min(step, left));
            // Without a pidfd the sleeps grow 1, 2, 4 and so on up to 20 ms, never past the
            // deadline.
            step = std::min(step * 2, std::chrono::milliseconds(20));
        }
    }
}

bool ChildProcess::Signal(int signalNumber) {
    if (m_status || m_detached) return false;
    // Until it is reaped, even an ended child keeps its pid, so a signal sent by pid still names
    // this child.
    return SendSignal(m_processFd.Get(), m_pid, signalNumber) == 0;
}

CapturedOutput ChildProcess::ReadOutput(std::optional<std::chrono::milliseconds> timeout, std::size_t limit) {
    CapturedOutput captured;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    char buffer[16384];
    // Loops until both captured streams have reached their end; a stream that was never captured
    // starts invalid.
    while (m_output || m_error) {
        std::vector<pollfd> watched;
        if (m_output) watched.push_back({m_output.Get(), POLLIN, 0});
        if (m_error) watched.push_back({m_error.Get(), POLLIN, 0});
        int waitMs = -1;
        if (timeout) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The deadline is checked before each poll, so a time-out returns what has come so
            // far, with complete still false.
            if (left <= 0) return captured;
            waitMs = static_cast<int>(std::min<long long>(left, 1'000'000));
        }
        const int ready = ::poll(watched.data(), watched.size(), waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return captured;
        if (ready == 0) continue;  // the deadline check above ends the wait
        for (const auto& entry : watched) {
            if (entry.revents == 0) continue;
            // Entries are matched by descriptor; once m_output has been reset, every remaining
            // entry belongs to m_error.
            const bool isOutput = m_output && entry.fd == m_output.Get();
            auto& fd = isOutput ? m_output : m_error;
            auto& text = isOutput ? captured.output : captured.error;
            // One read of at most 16 KiB per ready stream per poll, so neither stream starves the
            // other.
            const auto count = ::read(fd.Get(), buffer, sizeof(buffer));
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // End of stream or a read error closes that end, which drops it from the next poll.
            if (count <= 0) {
                fd.Reset();
                continue;
            }
            // Past the limit the child is still drained, so it never blocks on a full pipe.
            const auto room = limit > text.size() ? limit - text.size() : 0;
            // Beyond the limit the chunk is still read but not kept; e.g. with limit 10 and 8
            // bytes held, 2 of a 100-byte read are appended.
            text.append(buffer, std::min(room, static_cast<std::size_t>(count)));
        }
    }
    // Reached only when both streams have ended.
    captured.complete = true;
    return captured;
}

SpawnResult Spawn(const std::vector<std::string>& arguments, const SpawnOptions& options) {
    // argv[0] may be empty only when options.program names the file to run.
    if (arguments.empty() || (arguments[0].empty() && options.program.empty())) {
        return Failure(EINVAL, "cannot start a program without a name");
    }
    std::error_code ignored;
    std::filesystem::path program = options.program.empty() ? std::filesystem::path(arguments[0]) : options.program;
    // Only a missing program and an argv[0] without '/' use posix_spawnp, e.g. {"ls"} searches
    // PATH but {"./ls"} does not.
    const bool searchPath = options.program.empty() && arguments[0].find('/') == std::string::npos;
    // The working folder changes before exec: a relative program is taken from ours.
    if (!searchPath && program.is_relative()) program = std::filesystem::absolute(program, ignored);

    SpawnSetup setup;
    sigset_t signals;
    // The empty set becomes the child's signal mask; SIGPIPE is then put back to its default
    // action, undoing the SIG_IGN set by InitProcess, which exec would otherwise carry over.
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&setup.m_attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&setup.m_attributes, &signals);
    ::posix_spawnattr_setflags(&setup.m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto& actions = setup.m_actions;
    // stdin comes from /dev/null unless inheritInput is set.
    if (!options.inheritInput) ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    UniqueFd outputRead;
    UniqueFd outputWrite;
    UniqueFd errorRead;
    UniqueFd errorWrite;
    // Adds the file actions for one stream and returns 0 or an errno value; file actions run in
    // order in the child.
    auto setUp = [&](OutputMode mode, int target, UniqueFd& readEnd, UniqueFd& writeEnd) -> int {
        switch (mode) {
            case OutputMode::Inherit:
                return 0;
            case OutputMode::Discard:
                return ::posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
            case OutputMode::MergeIntoOutput:
                // Because stdout's actions are added first, the dup2 copies stdout as it has just
                // been redirected, e.g. into the capture pipe.
                return target == STDERR_FILENO ? ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, target)
                                               : EINVAL;
            case OutputMode::Capture: {
                int ends[2];
                // Both ends are close-on-exec; the child gets the write end only as the dup2
                // target, which clears that flag.
                if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
                readEnd.Reset(ends[0]);
                // writeEnd is closed when Spawn returns, so the parent's read end sees the end of
                // stream once the child closes its copy.
                writeEnd.Reset(ends[1]);
                return ::posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), target);
            }
        }
        return EINVAL;
    };
    // stdout is set up before stderr so that MergeIntoOutput on stderr sees the final stdout.
    if (const int error = setUp(options.output, STDOUT_FILENO, outputRead, outputWrite); error != 0) {
        return Failure(error, "cannot set up the output of " + program.string());
    }
    if (const int error = setUp(options.error, STDERR_FILENO, errorRead, errorWrite); error != 0) {
        return Failure(error, "cannot set up the error output of " + program.string());
    }
    // Descriptors someone opened without close-on-exec must not leak either.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The chdir runs in the child before exec, which is why a relative program was made absolute
    // above.
    if (!options.workingFolder.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The strings must stay alive until posix_spawn has returned, since envp points into them.
    auto environmentStrings = ChildEnvironment(options);
    std::vector<char*> envp;
    envp.reserve(environmentStrings.size() + 1);
    for (auto& item : environmentStrings) envp.push_back(item.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int error =
        searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &setup.m_attributes, argv.data(), envp.data())
                   : ::posix_spawn(&pid, program.c_str(), &actions, &setup.m_attributes, argv.data(), envp.data());
    if (error != 0) {
        std::string what = "cannot start " + program.string();
        if (!options.workingFolder.empty()) what += " in " + options.workingFolder.string();
        return Failure(error, what);
    }
    TESSEL_TRACE("platform", "started " << program.string() << " as " << pid);
    // Opened after the spawn while the child is still unreaped, so its pid cannot yet belong to
    // another process; if this fails, the fd is invalid and the pid-based paths take over.
    UniqueFd processFd(OpenProcessFd(pid));
    SpawnResult result;
    result.child =
        std::make_unique<ChildProcess>(pid, std::move(processFd), std::move(outputRead), std::move(errorRead));
    return result;
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

std::optional<std::filesystem::path> ProcessExecutablePath(int pid, const std::filesystem::path& procRoot) {
    if (pid <= 0) return std::nullopt;
    const auto link = procRoot / std::to_string(pid) / "exe";
    std::string target(256, '\0');
    while (true) {
        // readlink adds no terminator and may truncate, so a result that fills the buffer is tried
        // again with twice the room, from 256 bytes up to 65536.
        const auto length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        if (target.size() >= 65536) return std::nullopt;
        target.resize(target.size() * 2);
    }
    // The kernel marks an executable that was removed or replaced; the name is still the one it ran.
    constexpr std::string_view kDeleted = " (deleted)";
    std::error_code ignored;
    // The mark is removed only when no file of the full marked name exists, so a real file whose
    // name ends in " (deleted)" keeps its name.
    if (target.ends_with(kDeleted) && !std::filesystem::exists(target, ignored)) {
        target.resize(target.size() - kDeleted.size());
    }
    return std::filesystem::path(target);
}

std::vector<int> FindProcessesByExecutableName(std::string_view executableName, const std::filesystem::path& procRoot) {
    std::vector<int> found;
    if (executableName.empty()) return found;
    std::error_code error;
    // The walk stops at the first iteration error and keeps what was found.
    for (std::filesystem::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        int pid = 0;
        if (!ParsePid(it->path().filename().native(), pid)) continue;
        const auto executable = ProcessExecutablePath(pid, procRoot);
        // The last path component is compared byte for byte, so "A.exe" does not match "a.exe".
        if (executable && executable->filename().native() == executableName) found.push_back(pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool IsProcessRunning(int pid, const std::filesystem::path& procRoot) {
    if (pid <= 0) return false;
    const auto stat = ReadSmallFile(procRoot / std::to_string(pid) / "stat");
    if (!stat) return false;
    // "pid (comm) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const auto close = stat->rfind(')');
    // A state character must follow ") "; an unreadable or truncated stat file counts as not
    // running.
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    // Z is a zombie; X and x are dead processes on their way out.
    return state != 'Z' && state != 'X' && state != 'x';
}

std::optional<std::uint32_t> ProcessUserId(int pid, const std::filesystem::path& procRoot) {
    if (pid <= 0) return std::nullopt;
    const auto status = ReadSmallFile(procRoot / std::to_string(pid) / "status");
    if (!status) return std::nullopt;
    std::istringstream lines(*status);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("Uid:")) continue;
        std::istringstream fields(line.substr(4));
        std::uint32_t realUid = 0;
        // The first number after "Uid:" is the real uid; the others are the effective, saved and
        // filesystem uids.
        if (fields >> realUid) return realUid;
        return std::nullopt;
    }
    return std::nullopt;
}

TerminateResult TerminateProcess(int pid, const TerminateOptions& options) {
    if (pid <= 0) return TerminateResult::NoSuchProcess;
    // The pidfd pins this very process: if the pid is reused meanwhile, signals fail instead of
    // reaching a stranger.
    UniqueFd processFd(OpenProcessFd(pid));
    // Only ESRCH means the process is gone; other failures, e.g. ENOSYS, go on with the pid alone.
    if (!processFd && errno == ESRCH) return TerminateResult::NoSuchProcess;
    const auto owner = ProcessUserId(pid);
    // An unreadable status file is taken as a process that is gone.
    if (!owner) return TerminateResult::NoSuchProcess;
    // The owner must match this process's real uid; an equal effective uid alone is not enough.
    if (*owner != ::getuid()) {
        TESSEL_TRACE("platform", "not ending " << pid << ": it belongs to uid " << *owner);
        return TerminateResult::NotOurs;
    }
    // A zombie has ended already and needs no signal.
    if (!IsProcessRunning(pid)) return TerminateResult::Ended;

    auto signalAndWait = [&](int signalNumber, std::chrono::milliseconds timeout) -> std::optional<TerminateResult> {
        if (SendSignal(processFd.Get(), pid, signalNumber) != 0) {
            if (errno == ESRCH) return TerminateResult::Ended;
            // EPERM here means the kernel refused the signal despite the uid check, reported as
            // another user's process.
            if (errno == EPERM) return TerminateResult::NotOurs;
            return TerminateResult::Failed;
        }
        TESSEL_TRACE("platform", "sent signal " << signalNumber << " to " << pid);
        // Ended as soon as the end is seen within the time-out; otherwise nothing, so the caller
        // may escalate.
        if (HasEnded(processFd.Get(), pid, timeout)) return TerminateResult::Ended;
        return std::nullopt;
    };
    std::optional<TerminateResult> result;
    if (options.sequence != TerminateSignals::Kill) result = signalAndWait(SIGTERM, options.termTimeout);
    // With TermThenKill, a process still running after termTimeout gets SIGKILL and killTimeout
    // more; with Term alone no SIGKILL follows.
    if (!result && options.sequence != TerminateSignals::Term) result = signalAndWait(SIGKILL, options.killTimeout);
    // Signalled but not ended within the time-outs gives StillRunning.
    return result.value_or(TerminateResult::StillRunning);
}

}  // namespace tessel::platform
