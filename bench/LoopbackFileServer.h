/*
 * Serves one fixed file to local HTTP clients for timing. BenchFolder is built first; its Source()
 * is the file handed to SendfileServer, Target() is where clients write, and Ok() tells callers
 * whether the source reached full size. SendfileServer binds a kernel-chosen loopback port in its
 * constructor and starts an acceptor thread that gives each connection its own thread. The open
 * sockets and those threads are shared under m_mutex. Url() carries the chosen port, which stays 0
 * if bind, listen or getsockname failed.
 */
#pragma once
// The served side of the download benches: a 256 MB file of fixed bytes in a folder of its own (in
// memory where there is a memory file system, so disk write-back does not blur the times) and a
// loopback server that sends it with sendfile, so it costs the clients as little as possible.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessel::bench {

inline constexpr std::size_t kFileSize = std::size_t{256} * 1024 * 1024;

// The folder of the served file and the downloads.
class BenchFolder {
public:
    BenchFolder() {
        // In memory where there is a memory file system, so disk write-back does not blur the times.
        char folder[] = "/dev/shm/tessel-download-bench-XXXXXX";
        char fallback[] = "/tmp/tessel-download-bench-XXXXXX";
        // mkdtemp fills in the XXXXXX in place. If both folders fail, m_folder stays empty, so
        // Ok() is false and the destructor removes nothing.
        const char* made = ::mkdtemp(folder);
        if (made == nullptr) made = ::mkdtemp(fallback);
        if (made == nullptr) return;
        m_folder = made;
        std::vector<char> block(std::size_t{1024} * 1024);
        // A fixed-seed generator, so every run writes the same bytes and the file is not one
        // repeated byte.
        std::uint32_t state = 1;
        std::FILE* file = std::fopen(Source().c_str(), "wbe");
        if (file == nullptr) return;
        for (std::size_t written = 0; written < kFileSize; written += block.size()) {
            for (auto& byte : block) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<char>(state >> 16);
            }
            // A short write stops the fill, leaving the file below kFileSize so Ok() reports
            // false.
            if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) break;
        }
        (void)std::fclose(file);
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::filesystem::path Source() const { return m_folder / "source.bin"; }
    std::filesystem::path Target() const { return m_folder / "target.bin"; }
    bool Ok() const { return !m_folder.empty() && std::filesystem::file_size(Source()) == kFileSize; }

private:
    std::filesystem::path m_folder;
};

// One file on 127.0.0.1, with "Range: bytes=N-" answered by 206; one request per connection.
class SendfileServer {
public:
    explicit SendfileServer(std::filesystem::path file) : m_file(std::move(file)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed port asks the kernel for a free one, which getsockname then reads back into
        // address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 64) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~SendfileServer() {
        // Set before the shutdown so the acceptor, woken by accept4 failing on the shut listener,
        // sees the flag and leaves its loop before the join.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        std::lock_guard lock(m_mutex);
        // Shutting down the sockets still being served wakes threads blocked in recv or sendfile
        // so they can be joined.
        for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        for (auto& thread : m_threads) thread.join();
        ::close(m_listener);
    }
    SendfileServer(const SendfileServer&) = delete;
    SendfileServer& operator=(const SendfileServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/source.bin"; }

private:
    void Accept() {
        while (!m_stopping) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept only retries; the loop ends once m_stopping is set.
            if (fd < 0) continue;
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        Send(fd);
        std::lock_guard lock(m_mutex);
        ::close(fd);
        (void)std::erase(m_open, fd);
    }

    void Send(int fd) {
        std::string head;
        char buffer[4096];
        // Reads until the blank line that ends the headers. A closed or failing connection returns
        // with nothing sent.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t start = 0;
        const auto range = head.find("Range: bytes=");
        // 13 is the length of "Range: bytes=". For example, "Range: bytes=1048576-" gives start
        // 1048576, a 206 with Content-Range bytes 1048576-268435455/268435456, and Content-Length
        // 267386880.
        if (range != std::string::npos) start = std::strtoull(head.c_str() + range + 13, nullptr, 10);
        std::string reply = range == std::string::npos ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (range != std::string::npos) {
            reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(kFileSize - 1) + "/" +
                     std::to_string(kFileSize) + "\r\n";
        }
        reply += "Content-Length: " + std::to_string(kFileSize - start) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE; a partly sent
        // header abandons the reply.
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
        const int file = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        auto offset = static_cast<off_t>(start);
        // sendfile advances offset itself, so the loop resumes after partial sends and stops at
        // the end of the file, on error or on zero.
        while (offset < static_cast<off_t>(kFileSize)) {
            if (::sendfile(fd, file, &offset, kFileSize - static_cast<std::size_t>(offset)) <= 0) break;
        }
        ::close(file);
    }

    std::filesystem::path m_file;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    // Sockets of connections still in Send, removed by Serve once closed.
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

}  // namespace tessel::bench
