// TesselPhoneBench: the benchmark the program puts on a phone through the debug bridge.
//
//   TesselPhoneBench --serve PORT
//       Starts the server in the background and returns once it listens: it binds the first free
//       port of PORT … PORT+10 on the loopback address (the debug bridge forwards the computer's
//       ports there) and prints "STARTED <port>". The server answers one command line per
//       connection (see PhoneBenchService) until it is told "TERMINATE".
//   TesselPhoneBench --foreground PORT
//       The same without going to the background (for a debugger).
//
// Its files are written in its working folder, or its own folder when that cannot be written.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PhoneBenchService.h"

namespace {

constexpr int kPortCount = 11;
constexpr int kLineTimeoutMs = 1000;

int Listen(int firstPort, int& port) {
    for (int candidate = firstPort; candidate < firstPort + kPortCount && candidate <= 65535; ++candidate) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(candidate));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
            port = candidate;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// One command line from a connection: up to CR LF (or LF), at most 256 bytes, within a second.
std::string ReadCommand(int connection) {
    std::string line;
    while (line.size() < 256) {
        pollfd watch{connection, POLLIN, 0};
        if (::poll(&watch, 1, kLineTimeoutMs) <= 0) return {};
        char c = 0;
        if (::recv(connection, &c, 1, 0) != 1) return {};
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int Serve(int listener, tessel::phonebench::PhoneBenchService& service) {
    while (!service.Terminated()) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const std::string command = ReadCommand(connection);
        if (!command.empty()) {
            const std::string answer = service.Answer(command) + "\r\n";
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::close(connection);
    }
    ::close(listener);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 3 || (std::strcmp(argv[1], "--serve") != 0 && std::strcmp(argv[1], "--foreground") != 0)) {
        std::fprintf(stderr, "usage: %s --serve PORT | --foreground PORT\n", argv[0]);
        return 2;
    }
    const int firstPort = std::atoi(argv[2]);
    if (firstPort <= 0 || firstPort > 65535) {
        std::fprintf(stderr, "%s: bad port %s\n", argv[0], argv[2]);
        return 2;
    }
    int port = 0;
    const int listener = Listen(firstPort, port);
    if (listener < 0) {
        std::fprintf(stderr, "%s: no free port from %d\n", argv[0], firstPort);
        return 1;
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error || ::access(folder.c_str(), W_OK) != 0) folder = std::filesystem::path(argv[0]).parent_path();

    if (std::strcmp(argv[1], "--serve") == 0) {
        // The debug shell waits for everything that holds its output: the server lets go of it.
        std::printf("STARTED %d\n", port);
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child > 0) return 0;
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    } else {
        std::printf("STARTED %d\n", port);
        std::fflush(stdout);
    }
    tessel::phonebench::PhoneBenchService service(folder);
    return Serve(listener, service);
}
