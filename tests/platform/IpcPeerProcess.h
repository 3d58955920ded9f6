#pragma once
// A peer program started by an integration test of the named objects: its standard output comes
// back through a pipe, line by line, and it is killed and reaped when the object goes, so a failed
// test leaves no process behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace tessel::platform::test {

// Bounds for waits that should end at once; reached only when something is broken.
inline constexpr std::chrono::milliseconds kPeerWait{20000};

class IpcPeerProcess {
public:
    // Starts tests/peers/<program> with `arguments`; nothing (and a test failure) when it cannot start.
    static std::unique_ptr<IpcPeerProcess> Start(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return nullptr;
        }
        const std::string path = tessel::test::PeerProgram(program).string();
        std::vector<std::string> words{path};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (error != 0) {
            ::close(output[0]);
            ADD_FAILURE() << "cannot start " << path << ": error " << error;
            return nullptr;
        }
        return std::unique_ptr<IpcPeerProcess>(new IpcPeerProcess(pid, output[0]));
    }

    // Takes charge of a child this test forked itself (it has no output to read).
    static std::unique_ptr<IpcPeerProcess> Adopt(pid_t pid) {
        return std::unique_ptr<IpcPeerProcess>(new IpcPeerProcess(pid, -1));
    }

    ~IpcPeerProcess() {
        if (!m_exitCode) Kill();
        if (m_output >= 0) ::close(m_output);
    }
    IpcPeerProcess(const IpcPeerProcess&) = delete;
    IpcPeerProcess& operator=(const IpcPeerProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // The next line the peer printed, without its newline; nothing on time-out or end of output.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kPeerWait) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (m_output < 0) return std::nullopt;
            if (const auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd waitFor{m_output, POLLIN, 0};
            if (::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t length = ::read(m_output, chunk, sizeof(chunk));
            if (length == 0) return std::nullopt;
            if (length > 0) m_buffer.append(chunk, static_cast<std::size_t>(length));
        }
    }

    // The exit code once the peer ended (128 + signal when a signal ended it); nothing while it
    // still runs after `timeout`.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = kPeerWait) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        auto step = std::chrono::milliseconds(1);
        while (!m_exitCode) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (done < 0 && errno != EINTR) return std::nullopt;
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(step);
            step = std::min(step * 2, std::chrono::milliseconds(20));
        }
        return m_exitCode;
    }

    // True while the peer has not ended (reaping it when it has).
    bool Running() { return !WaitExit(std::chrono::milliseconds(0)); }

    void Kill() {
        if (m_exitCode) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
        m_exitCode = 128 + SIGKILL;
    }

private:
    IpcPeerProcess(pid_t pid, int output) : m_pid(pid), m_output(output) {}
    pid_t m_pid;
    int m_output;
    std::string m_buffer;
    std::optional<int> m_exitCode;
};

}  // namespace tessel::platform::test
