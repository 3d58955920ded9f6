/*
 * Integration tests for spawning child processes, capturing their output, waiting for and
 * signalling them, finding them by executable name and terminating them. They run against a peer
 * program that performs the actions named in its arguments. Small builders fill SpawnOptions and
 * TerminateOptions. SpawnPeer puts the peer's path first and captures stdout unless told
 * otherwise, and RunPeer reads both streams to their end before it waits and expects exit code 0.
 * Every wait is bounded by kPatience, so a hung child fails a test instead of hanging the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bounds for waiting on a child; a healthy run takes a small fraction of them.
constexpr auto kPatience = 20s;

std::string Peer() {
    return test::PeerProgram("process_peer").string();
}

// Splits at NUL bytes and drops any text after the last one, so "a\0b\0" gives {"a", "b"} but
// "a\0b" gives only {"a"}. The peer must end each argument with a NUL.
std::vector<std::string> Zeroed(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return parts;
}

// Reads one line from a captured stream (the peer says "ready" once it is set up).
std::string ReadLine(UniqueFd& fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd.Get(), POLLIN, 0};
        // A 100 ms poll lets the deadline be checked while nothing arrives. A newline, end of
        // stream or read error ends the line, and the newline is not kept.
        if (::poll(&entry, 1, 100) <= 0) continue;
        if (::read(fd.Get(), &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

// Checks the predicate every 10 ms; true at once if it already holds, false only once kPatience
// has passed without it holding.
template <typename Predicate>
bool WaitUntil(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

SpawnOptions Streams(OutputMode output, OutputMode error) {
    SpawnOptions options;
    options.output = output;
    options.error = error;
    return options;
}

SpawnOptions InFolder(const fs::path& folder) {
    SpawnOptions options;
    options.workingFolder = folder;
    return options;
}

SpawnOptions WithVariable(const std::string& name, const std::string& value) {
    SpawnOptions options;
    options.environment.push_back({name, value});
    return options;
}

// The kill time-out defaults to kPatience, so only the TERM wait needs giving.
TerminateOptions Stop(TerminateSignals signals, std::chrono::milliseconds termTimeout,
                      std::chrono::milliseconds killTimeout = kPatience) {
    TerminateOptions options;
    options.sequence = signals;
    options.termTimeout = termTimeout;
    options.killTimeout = killTimeout;
    return options;
}

SpawnResult SpawnPeer(const std::vector<std::string>& actions, SpawnOptions options = {}) {
    std::vector<std::string> arguments{Peer()};
    arguments.insert(arguments.end(), actions.begin(), actions.end());
    // An inherited stdout becomes captured, so peer output is readable by the test and stays out
    // of the test log. An explicit Discard or Capture, and the error stream, are left as asked.
    if (options.output == OutputMode::Inherit) options.output = OutputMode::Capture;
    return Spawn(arguments, options);
}

// Runs the peer to its end and returns what it wrote to stdout.
std::string RunPeer(const std::vector<std::string>& actions, SpawnOptions options = {}) {
    auto started = SpawnPeer(actions, std::move(options));
    EXPECT_TRUE(started) << started.message;
    if (!started) return {};
    const auto captured = started.child->ReadOutput(kPatience);
    // complete means both streams reached their end before the time-out.
    EXPECT_TRUE(captured.complete);
    const auto status = started.child->Wait(kPatience);
    // On a bad exit the captured stderr is shown in the failure message.
    EXPECT_EQ(status, ExitStatus{}) << captured.error;
    return captured.output;
}

TEST(ProcessSpawn, ArgumentsArriveVerbatimWithoutAShell) {
    const std::vector<std::string> awkward{"args",  "two words",   "",    "$HOME", "a;b|c", "*",
                                           "\"q\"", "back\\slash", "中文"};
    auto expected = awkward;
    expected.insert(expected.begin(), Peer());
    // argv[0] is the peer path as given, then every argument unchanged, including the empty one
    // and shell characters.
    EXPECT_EQ(Zeroed(RunPeer(awkward)), expected);

    // An explicit program leaves argv[0] free.
    SpawnOptions options;
    options.program = Peer();
    options.output = OutputMode::Capture;
    // With options.program set, the first argument is used only as argv[0], so any name can appear
    // there.
    auto started = Spawn({"Fancy Name.exe", "args"}, options);
    ASSERT_TRUE(started) << started.message;
    EXPECT_EQ(Zeroed(started.child->ReadOutput(kPatience).output),
              (std::vector<std::string>{"Fancy Name.exe", "args"}));
    EXPECT_EQ(started.child->Wait(kPatience), ExitStatus{});
}

TEST(ProcessSpawn, ExitCodesAndSignalsAreReported) {
    struct Case {
        std::vector<std::string> actions;
        ExitStatus expected;
    };
    // ExitStatus holds a kind, an exit code and a signal. An exit leaves the signal 0, and death
    // by a signal leaves the code 0.
    const Case cases[] = {
        {{"exit", "0"}, {ExitStatus::Kind::Exited, 0, 0}},
        {{"exit", "7"}, {ExitStatus::Kind::Exited, 7, 0}},
        {{"exit", "255"}, {ExitStatus::Kind::Exited, 255, 0}},
        {{"raise", std::to_string(SIGUSR1)}, {ExitStatus::Kind::Signaled, 0, SIGUSR1}},
    };
    for (const auto& c : cases) {
        auto started = SpawnPeer(c.actions);
        ASSERT_TRUE(started) << started.message;
        EXPECT_EQ(started.child->Wait(kPatience), c.expected) << c.actions[0] << " " << c.actions[1];
    }
}

TEST(ProcessSpawn, WaitTimesOutThenReapsOnce) {
    auto started = SpawnPeer({"sleep", "60000"});
    ASSERT_TRUE(started) << started.message;
    auto& child = *started.child;
    // A time-out, even a zero one, gives an empty result while the child still runs.
    EXPECT_FALSE(child.Wait(0ms));
    EXPECT_FALSE(child.Wait(50ms));
    EXPECT_TRUE(IsProcessRunning(child.Pid()));
    EXPECT_TRUE(child.Signal(SIGKILL));
    const ExitStatus killed{ExitStatus::Kind::Signaled, 0, SIGKILL};
    EXPECT_EQ(child.Wait(kPatience), killed);
    EXPECT_EQ(child.Wait(0ms), killed);   // the status is kept
    EXPECT_FALSE(child.Signal(SIGTERM));  // reaped: the pid may belong to someone else now
    // The /proc entry is gone, so the child was reaped and left no zombie.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child.Pid())));
}

TEST(ProcessSpawn, OutputIsCapturedDiscardedOrMerged) {
    {
        auto started =
            SpawnPeer({"out", "to stdout", "err", "to stderr"}, Streams(OutputMode::Capture, OutputMode::Capture));
        ASSERT_TRUE(started);
        const auto captured = started.child->ReadOutput(kPatience);
        EXPECT_TRUE(captured.complete);
        EXPECT_EQ(captured.output, "to stdout");
        EXPECT_EQ(captured.error, "to stderr");
        EXPECT_TRUE(started.child->Wait(kPatience)->Succeeded());
    }
    {
        auto started =
            SpawnPeer({"out", "A", "err", "B", "out", "C"}, Streams(OutputMode::Capture, OutputMode::MergeIntoOutput));
        ASSERT_TRUE(started);
        EXPECT_EQ(started.child->ReadOutput(kPatience).output, "ABC");
        EXPECT_TRUE(started.child->Wait(kPatience)->Succeeded());
    }
    {
        auto started = SpawnPeer({"out", "gone", "err", "gone"}, Streams(OutputMode::Discard, OutputMode::Discard));
        ASSERT_TRUE(started);
        // With both streams discarded there is no output handle to read.
        EXPECT_FALSE(started.child->Output());
        EXPECT_TRUE(started.child->Wait(kPatience)->Succeeded());
    }
    {
        // More than a pipe holds, on both streams at once: reading must not deadlock the child.
        auto started = SpawnPeer({"spam", "1048576"}, Streams(OutputMode::Capture, OutputMode::Capture));
        ASSERT_TRUE(started);
        const auto captured = started.child->ReadOutput(kPatience);
        EXPECT_TRUE(captured.complete);
        EXPECT_EQ(captured.output.size(), 1048576u);
        EXPECT_EQ(captured.error.size(), 1048576u);
        EXPECT_TRUE(started.child->Wait(kPatience)->Succeeded());
    }
    {
        // A stream that never ends gives back what came before the time-out.
        auto started = SpawnPeer({"out", "partial", "sleep", "60000"});
        ASSERT_TRUE(started);
        const auto captured = started.child->ReadOutput(300ms);
        EXPECT_FALSE(captured.complete);
        EXPECT_EQ(captured.output, "partial");
        started.child->Signal(SIGKILL);
        EXPECT_TRUE(started.child->Wait(kPatience));
    }
}

TEST(ProcessSpawn, WorkingFolderEnvironmentAndProgramSearch) {
    test::TempDir folder;
    // getcwd in the child reports the resolved path, so the temp path is canonicalised before
    // comparing.
    EXPECT_EQ(RunPeer({"cwd"}, InFolder(folder.Path())), fs::canonical(folder.Path()).string() + "\n");

    test::ScopedEnv inherited("TESSEL_PROCESS_TEST_KEEP", "kept");
    test::ScopedEnv removed("TESSEL_PROCESS_TEST_DROP", "dropped");
    SpawnOptions changed;
    // A nullopt value removes an inherited variable, a pair adds one, and variables not named pass
    // through.
    changed.environment = {{"TESSEL_PROCESS_TEST_NEW", "new value"}, {"TESSEL_PROCESS_TEST_DROP", std::nullopt}};
    EXPECT_EQ(RunPeer({"env", "TESSEL_PROCESS_TEST_KEEP", "env", "TESSEL_PROCESS_TEST_DROP", "env",
                       "TESSEL_PROCESS_TEST_NEW"},
                      changed),
              "kept\n<unset>\nnew value\n");
    SpawnOptions replaced;
    // The child starts from an empty environment plus ONLY, so even PATH is unset.
    replaced.clearEnvironment = true;
    replaced.environment = {{"ONLY", "this"}};
    EXPECT_EQ(RunPeer({"env", "TESSEL_PROCESS_TEST_KEEP", "env", "ONLY", "env", "PATH"}, replaced),
              "<unset>\nthis\n<unset>\n");

    // A bare name is searched in PATH.
    test::ScopedEnv path("PATH", test::PeerProgram("process_peer").parent_path().string());
    auto started = Spawn({"process_peer", "exit", "5"});
    ASSERT_TRUE(started) << started.message;
    EXPECT_EQ(started.child->Wait(kPatience), (ExitStatus{ExitStatus::Kind::Exited, 5, 0}));
}

TEST(ProcessSpawn, ChildStartsClean) {
    // The parent ignores SIGPIPE and blocks a signal; the child must see neither, get /dev/null
    // as stdin and no descriptor but 0, 1 and 2 (our pipes and pidfds are close-on-exec).
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
    const int leaked = ::open("/dev/null", O_RDONLY);  // opened without close-on-exec on purpose

    // The parent state stays changed only for this call and is restored before any check, so a
    // failing assertion cannot leave it altered.
    auto started = SpawnPeer({"signals", "stdin", "fds"}, Streams(OutputMode::Capture, OutputMode::Capture));

    ::close(leaked);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(started) << started.message;
    // The parent's end of the pipe is close-on-exec, so later children do not inherit it.
    EXPECT_TRUE(::fcntl(started.child->Output().Get(), F_GETFD) & FD_CLOEXEC);
    const auto captured = started.child->ReadOutput(kPatience);
    // "fds" lists only 0, 1 and 2: the descriptor opened without close-on-exec did not reach the
    // child.
    EXPECT_EQ(captured.output, "SIGPIPE=default mask=empty\nnull\n0 1 2 \n");
    EXPECT_TRUE(started.child->Wait(kPatience)->Succeeded());
}

TEST(ProcessSpawn, FailuresSayWhy) {
    test::TempDir folder;
    test::WriteFile(folder / "not-executable", "data");
    struct Case {
        std::vector<std::string> arguments;
        SpawnOptions options;
        int error;
    };
    // Each failure reports an errno-style code: a missing file, a file without execute permission,
    // a name not found in PATH, a missing working folder, and an empty argument list.
    const Case cases[] = {
        {{(folder / "missing").string()}, {}, ENOENT},
        {{(folder / "not-executable").string()}, {}, EACCES},
        {{"tessel-no-such-program-anywhere"}, {}, ENOENT},
        {{Peer()}, InFolder(folder / "no-such-folder"), ENOENT},
        {{}, {}, EINVAL},
    };
    for (const auto& c : cases) {
        const auto result = Spawn(c.arguments, c.options);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, c.error) << result.message;
        EXPECT_FALSE(result.message.empty());
    }
    const auto missing = Spawn({(folder / "missing").string()});
    // The message also names the program path.
    EXPECT_NE(missing.message.find((folder / "missing").string()), std::string::npos) << missing.message;
}

TEST(ProcessReaper, ChildrenNobodyWaitsForLeaveNoZombie) {
    // One that ends at once and one that ends later, after its owner is gone.
    std::vector<int> pids;
    // Each started object is destroyed at the end of its loop pass without any Wait. The 300 ms
    // child is still running when that happens.
    for (const char* delay : {"0", "300"}) {
        auto started = SpawnPeer({"sleep", delay}, Streams(OutputMode::Discard, OutputMode::Inherit));
        ASSERT_TRUE(started) << started.message;
        pids.push_back(started.child->Pid());
    }
    auto detached = SpawnPeer({"sleep", "200"}, Streams(OutputMode::Discard, OutputMode::Inherit));
    ASSERT_TRUE(detached);
    detached.child->Detach();
    // After Detach, Wait gives nothing at once; reaping the child is no longer this object's job.
    EXPECT_FALSE(detached.child->Wait(0ms));  // no longer ours to wait for
    pids.push_back(detached.child->Pid());

    for (int pid : pids) {
        // A /proc entry goes away only once the process is reaped, so each pid's disappearance
        // shows no zombie was left.
        EXPECT_TRUE(WaitUntil([&] { return !fs::exists("/proc/" + std::to_string(pid)); })) << "zombie " << pid;
    }
}

// Linux keeps a process's comm name to 15 characters. The lookup must match the full executable
// name and must not match the 15-character cut.
TEST(ProcessFind, FindsAPeerByANameLongerThanComm) {
    test::TempDir folder;
    const std::string longName = "TesselProcessPeerWithALongName.exe";
    const auto copy = folder / longName;
    fs::copy_file(Peer(), copy);
    // The copy gets owner read, write and execute, so it can be run.
    fs::permissions(copy, fs::perms::owner_all);

    auto started = Spawn({copy.string(), "sleep", "60000"});
    ASSERT_TRUE(started) << started.message;
    const int pid = started.child->Pid();
    // The executable is visible once exec has happened, which posix_spawn waits for.
    const auto found = FindProcessesByExecutableName(longName);
    EXPECT_NE(std::find(found.begin(), found.end(), pid), found.end());
    const auto cut = FindProcessesByExecutableName(longName.substr(0, 15));
    EXPECT_EQ(std::find(cut.begin(), cut.end(), pid), cut.end());
    EXPECT_EQ(ProcessExecutablePath(pid), fs::canonical(copy));

    EXPECT_EQ(TerminateProcess(pid, Stop(TerminateSignals::Term, kPatience)), TerminateResult::Ended);
    // The owner can still Wait for the child after TerminateProcess ended it, and sees SIGTERM.
    EXPECT_EQ(started.child->Wait(kPatience), (ExitStatus{ExitStatus::Kind::Signaled, 0, SIGTERM}));
    EXPECT_FALSE(IsProcessRunning(pid));
    const auto after = FindProcessesByExecutableName(longName);
    EXPECT_EQ(std::find(after.begin(), after.end(), pid), after.end());
}

TEST(ProcessTerminate, StubbornProcessesNeedTheKill) {
    // The peer prints "ready" only after it is set to ignore SIGTERM, so no TERM is sent before
    // that.
    auto started = SpawnPeer({"ignore-term", "out", "ready\n", "sleep", "60000"});
    ASSERT_TRUE(started) << started.message;
    ASSERT_EQ(ReadLine(started.child->Output()), "ready");
    const int pid = started.child->Pid();

    // TERM alone, ignored, leaves the process running after 200 ms. TermThenKill then sends KILL
    // and waits up to kPatience.
    EXPECT_EQ(TerminateProcess(pid, Stop(TerminateSignals::Term, 200ms)), TerminateResult::StillRunning);
    EXPECT_TRUE(IsProcessRunning(pid));
    EXPECT_EQ(TerminateProcess(pid, Stop(TerminateSignals::TermThenKill, 200ms, kPatience)), TerminateResult::Ended);
    EXPECT_EQ(started.child->Wait(kPatience), (ExitStatus{ExitStatus::Kind::Signaled, 0, SIGKILL}));
    // The child was reaped by the Wait above, so the pid names no process.
    EXPECT_EQ(TerminateProcess(pid), TerminateResult::NoSuchProcess);
}

TEST(ProcessTerminate, OtherUsersProcessesAreLeftAlone) {
    if (::getuid() != 0) {
        // pid 1 belongs to root, and we are not root.
        EXPECT_EQ(TerminateProcess(1), TerminateResult::NotOurs);
        return;
    }
    // As root, a child that became "nobody" stands for another user's process.
    auto started = SpawnPeer({"setuid", "65534", "out", "ready\n", "sleep", "60000"});
    ASSERT_TRUE(started) << started.message;
    ASSERT_EQ(ReadLine(started.child->Output()), "ready");
    const int pid = started.child->Pid();
    // The child now runs as uid 65534, a different user from the test.
    ASSERT_EQ(ProcessUserId(pid), 65534u);

    // Refused even with the Kill sequence. Wait(0ms) below shows the child is untouched, and the
    // child's own Signal cleans it up.
    EXPECT_EQ(TerminateProcess(pid, Stop(TerminateSignals::Kill, 200ms)), TerminateResult::NotOurs);
    EXPECT_TRUE(IsProcessRunning(pid));
    EXPECT_FALSE(started.child->Wait(0ms));
    started.child->Signal(SIGKILL);
    EXPECT_TRUE(started.child->Wait(kPatience));
}

TEST(SystemFolders, ProgramFolderIsTheExecutablesFolder) {
    test::ScopedEnv unset("TESSEL_PROGRAM_DIR", std::nullopt);
    // Unset, the program folder is the canonical folder of the executable; set, the variable's
    // value is reported exactly as given.
    EXPECT_EQ(RunPeer({"program-folder"}),
              fs::canonical(test::PeerProgram("process_peer").parent_path()).string() + "\n");
    EXPECT_EQ(RunPeer({"program-folder"}, WithVariable("TESSEL_PROGRAM_DIR", "/opt/tessel")), "/opt/tessel\n");
}

}  // namespace
}  // namespace tessel::platform
