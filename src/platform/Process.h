#pragma once
/// Processes: starting programs from argument arrays, waiting for them, finding and ending them.
///
/// Programs are started with posix_spawn from an argv array, never through a shell. The child gets
/// an empty signal mask, default SIGPIPE handling, stdin from /dev/null and no descriptor of ours
/// but the standard ones (every descriptor we open is close-on-exec). A child that is never waited
/// for is reaped anyway: dropping or detaching a ChildProcess hands it to one platform-owned reaper
/// thread, so no zombie stays behind.
///
/// Processes are found by the file name of their executable (`readlink /proc/PID/exe`), never by
/// the 15-character `comm`, so names like "KestrixService.exe" match whole. Only processes of this
/// user are ever signalled.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace tessel::platform {

/// Where a standard output stream of a child goes.
enum class OutputMode {
    Inherit,         ///< the parent's stream
    Capture,         ///< a pipe the parent reads (ChildProcess::Output / Error / ReadOutput)
    Discard,         ///< /dev/null
    MergeIntoOutput  ///< stderr only: wherever stdout goes
};

/// One change to the child's environment: `value` set, or the variable removed when empty.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

struct SpawnOptions {
    /// The file to run; empty: argv[0], searched in PATH when it holds no '/'. A relative path is
    /// taken from the caller's working folder, never from `workingFolder`.
    std::filesystem::path program;
    /// The child's working folder; empty: the caller's.
    std::filesystem::path workingFolder;
    /// Start from an empty environment instead of this process's one.
    bool clearEnvironment = false;
    /// Applied in order to the starting environment.
    std::vector<EnvironmentChange> environment;
    /// stdin is /dev/null unless this is set (then it is the parent's).
    bool inheritInput = false;
    OutputMode output = OutputMode::Inherit;
    OutputMode error = OutputMode::Inherit;
};

/// How a child ended.
struct ExitStatus {
    enum class Kind { Exited, Signaled };
    Kind kind = Kind::Exited;
    int code = 0;    ///< the exit code (Exited)
    int signal = 0;  ///< the signal number (Signaled)

    bool Succeeded() const { return kind == Kind::Exited && code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

/// What a child wrote to its captured streams.
struct CapturedOutput {
    std::string output;
    std::string error;
    bool complete = false;  ///< both streams reached their end before the time-out
};

/// A started child, used by one thread at a time. Destroying it without a successful Wait hands
/// the child to the reaper; the child keeps running.
class ChildProcess {
public:
    ChildProcess(int pid, UniqueFd processFd, UniqueFd output, UniqueFd error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_pid; }

    /// Waits for the end (forever without a time-out) and reaps the child. Nothing on time-out.
    /// After one successful Wait every further call returns the same status at once.
    std::optional<ExitStatus> Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Sends a signal to this child; false once it has been reaped (its pid may be reused).
    bool Signal(int signalNumber);

    /// The read ends of the captured streams (invalid when not captured); reading them to the end
    /// before Wait keeps a chatty child from blocking on a full pipe.
    UniqueFd& Output() { return m_output; }
    UniqueFd& Error() { return m_error; }

    /// Reads both captured streams until they end or the time-out passes (then `complete` is
    /// false and what came so far is returned). Keeps at most `limit` bytes per stream; the rest
    /// is read and dropped, so the child never blocks on a full pipe.
    CapturedOutput ReadOutput(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                              std::size_t limit = std::size_t{64} * 1024 * 1024);

    /// Hands the child to the reaper now; Pid stays readable, Wait and Signal no longer act.
    void Detach();

private:
    int m_pid;
    UniqueFd m_processFd;  // pidfd when the kernel has them
    UniqueFd m_output;
    UniqueFd m_error;
    std::optional<ExitStatus> m_status;
    bool m_detached = false;
};

/// The outcome of Spawn: a child, or why there is none.
struct SpawnResult {
    std::unique_ptr<ChildProcess> child;
    int error = 0;        ///< errno value on failure
    std::string message;  ///< "cannot start <program>: <errno text>"
    explicit operator bool() const { return child != nullptr; }
};

/// Starts `arguments` (argv[0] first; it must not be empty).
SpawnResult Spawn(const std::vector<std::string>& arguments, const SpawnOptions& options = {});

/// This process's id.
int CurrentProcessId();

/// The executable of `pid` (`/proc/PID/exe`, with a " (deleted)" mark removed); nothing when the
/// process is gone or not readable by this user.
std::optional<std::filesystem::path> ProcessExecutablePath(int pid, const std::filesystem::path& procRoot = "/proc");

/// Processes whose executable's file name equals `executableName` exactly (case included), in
/// ascending pid order. Processes whose executable cannot be read (other users') are skipped.
std::vector<int> FindProcessesByExecutableName(std::string_view executableName,
                                               const std::filesystem::path& procRoot = "/proc");

/// True while `pid` exists and has not ended (a zombie waiting to be reaped has ended).
bool IsProcessRunning(int pid, const std::filesystem::path& procRoot = "/proc");

/// The real uid of `pid` (the first field of the Uid line of /proc/PID/status).
std::optional<std::uint32_t> ProcessUserId(int pid, const std::filesystem::path& procRoot = "/proc");

enum class TerminateSignals {
    Term,         ///< SIGTERM, then wait
    Kill,         ///< SIGKILL, then wait
    TermThenKill  ///< SIGTERM; if it has not ended in time, SIGKILL and wait again
};

struct TerminateOptions {
    TerminateSignals sequence = TerminateSignals::TermThenKill;
    /// How long the process gets to end after SIGTERM.
    std::chrono::milliseconds termTimeout{3000};
    /// How long to wait for the end after SIGKILL.
    std::chrono::milliseconds killTimeout{3000};
};

enum class TerminateResult {
    Ended,          ///< the process has ended (it may still wait to be reaped by its parent)
    StillRunning,   ///< signalled, but it did not end within the time-out
    NoSuchProcess,  ///< nothing runs with that pid (or it had ended already)
    NotOurs,        ///< it belongs to another user: left alone
    Failed          ///< the signal could not be sent
};

/// Ends `pid` if it belongs to this user (its real uid is ours), and reports whether it ended.
/// Pids of 0 or below are refused as NoSuchProcess (they would name groups).
TerminateResult TerminateProcess(int pid, const TerminateOptions& options = {});

}  // namespace tessel::platform
