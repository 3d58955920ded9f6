/*
 * Implements ConsoleProcess on Linux on top of Spawn. The child's stdout, with stderr merged into
 * it, is captured, and the read end is made non-blocking in the constructor, so each ReadAvailable
 * is a single read call that never waits. Once a read reports the end or a hard error, m_ended
 * stays set and later calls answer ended without touching the descriptor.
 */
#include "platform/ConsoleProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/Process.h"

namespace tessel::platform {
namespace {

constexpr std::size_t kChunkBytes = 4096;

class LinuxConsoleProcess final : public ConsoleProcess {
public:
    explicit LinuxConsoleProcess(std::unique_ptr<ChildProcess> child) : m_child(std::move(child)) {
        // Non-blocking is set before any read, so a read with nothing waiting fails with EAGAIN
        // instead of blocking.
        const int fd = m_child->Output().Get();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~LinuxConsoleProcess() override {
        // SIGKILL comes before Wait so that Wait does not block on a program that is still
        // running.
        m_child->Signal(SIGKILL);
        m_child->Wait();
    }

    ConsoleRead ReadAvailable() override {
        ConsoleRead read;
        if (m_ended) {
            read.ended = true;
            return read;
        }
        char buffer[kChunkBytes];
        const ssize_t count = ::read(m_child->Output().Get(), buffer, sizeof buffer);
        if (count > 0) {
            read.bytes.assign(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_ended = true;
            read.ended = true;
        }
        return read;
    }

private:
    std::unique_ptr<ChildProcess> m_child;
    bool m_ended = false;
};

}  // namespace

ConsoleStart StartConsoleProcess(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment) {
    ConsoleStart start;
    if (arguments.empty()) {
        start.message = "cannot start a program without a name";
        return start;
    }
    SpawnOptions options;
    options.output = OutputMode::Capture;
    options.error = OutputMode::MergeIntoOutput;
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        // Entries without '=' or with an empty name are skipped. "A=b=c" gives the name A and the
        // value b=c.
        if (equals == std::string::npos || equals == 0) continue;
        options.environment.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    SpawnResult spawned = Spawn(arguments, options);
    if (!spawned) {
        start.message = spawned.message;
        return start;
    }
    start.process = std::make_unique<LinuxConsoleProcess>(std::move(spawned.child));
    return start;
}

}  // namespace tessel::platform
