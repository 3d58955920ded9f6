/*
 * Starts a private dbus-daemon from a config file in a temporary folder and waits for it to print
 * its address. The address comes over a pipe that the daemon sees as descriptor 3. Address() is
 * empty when startup failed. The destructor stops the daemon before the folder is removed.
 */
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/TestSupport.h"

// Passed to posix_spawnp so the daemon inherits the test's environment.
extern char** environ;

namespace tessel::test {

// A bus daemon of the test's own, standing in for the system or the session bus. It activates no
// services, so nothing of the machine's starts when a program asks for systemd or logind, and it
// lets everyone own and call everything.
class PrivateBus {
public:
    // type fills the config's <type> element, for example "session" or "system".
    explicit PrivateBus(const char* type = "session") {
        const auto config = m_dir / "bus.conf";
        // The daemon listens on a socket file inside m_dir and authenticates peers by their unix
        // credentials.
        WriteFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>" +
                      std::string(type) + "</type><listen>unix:path=" + (m_dir / "bus").string() +
                      "</listen><auth>EXTERNAL</auth>"
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n");
        const std::string configArgument = "--config-file=" + config.string();
        int fds[2];
        // O_CLOEXEC keeps the read end out of the child; the dup2 onto descriptor 3 clears that
        // flag only on the copy the daemon writes to.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const char* argv[] = {"dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=3", nullptr};
        const int spawned =
            posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that read returns end of file if the daemon exits
        // without printing.
        close(fds[1]);
        if (spawned != 0) {
            m_pid = -1;
            close(fds[0]);
            ADD_FAILURE() << "dbus-daemon could not be started";
            return;
        }
        // The loop waits at most 30 seconds in total, one-second polls at a time; timeouts and
        // interrupted polls retry until the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buffer[512];
        while (m_address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{fds[0], POLLIN, 0};
            if (poll(&fd, 1, 1000) <= 0) continue;
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            // End of file or a read error ends the wait with whatever has arrived so far.
            if (got <= 0) break;
            m_address.append(buffer, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        // Only the first line is kept; the newline and anything after it are dropped.
        if (const auto end = m_address.find('\n'); end != std::string::npos) m_address.resize(end);
        EXPECT_FALSE(m_address.empty()) << "dbus-daemon printed no address";
    }
    ~PrivateBus() {
        // m_pid is -1 when no daemon was spawned.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Reaping the daemon keeps it from lingering as a zombie.
            waitpid(m_pid, &status, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return m_address; }

private:
    // As a member, m_dir is removed only after the destructor body has stopped the daemon that
    // uses its socket.
    TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_address;
};

}  // namespace tessel::test
