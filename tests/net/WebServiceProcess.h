#pragma once
// The web-service stand-in as a child process for the integration tests: "tessel-webservice --port
// PORT --db FILE" whose first line of output (the "port N" line) is read, with its error output kept
// so a refusal's message can be checked. With a certificate and key it serves https too, on the port
// of its second line ("tls port N"). Killed and reaped when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace tessel::test {

class WebServiceProcess {
public:
    struct Tls {
        std::string certificate;
        std::string key;
    };

    explicit WebServiceProcess(const std::filesystem::path& database, int port = 0, const Tls& tls = {}) {
        using namespace std::chrono_literals;
        int output[2];
        int errors[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        if (::pipe2(errors, O_CLOEXEC) != 0) {
            ::close(output[0]);
            ::close(output[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        const std::string program = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/tessel-webservice";
        const std::string portText = std::to_string(port);
        const std::string databaseText = database.string();
        std::vector<const char*> argv = {program.c_str(), "--port", portText.c_str(), "--db", databaseText.c_str()};
        if (!tls.certificate.empty()) {
            for (const char* argument : {"--tls-port", "0", "--tls-cert"}) argv.push_back(argument);
            argv.push_back(tls.certificate.c_str());
            argv.push_back("--tls-key");
            argv.push_back(tls.key.c_str());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ) !=
            0) {
            m_pid = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(errors[1]);
        m_output = output[0];
        m_errors = errors[0];
        m_line = ReadLine(20s);
        if (!tls.certificate.empty()) {
            const std::string line = ReadLine(20s);
            if (line.rfind("tls port ", 0) == 0) m_tlsPort = std::stoi(line.substr(9));
        }
    }

    ~WebServiceProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
        if (m_errors >= 0) ::close(m_errors);
    }

    WebServiceProcess(const WebServiceProcess&) = delete;
    WebServiceProcess& operator=(const WebServiceProcess&) = delete;

    /// The first line the program printed.
    const std::string& FirstLine() const { return m_line; }
    int Port() const { return m_line.rfind("port ", 0) == 0 ? std::stoi(m_line.substr(5)) : 0; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    /// The https port; 0 when it serves none.
    int TlsPort() const { return m_tlsPort; }
    std::string TlsBase() const { return "https://127.0.0.1:" + std::to_string(m_tlsPort); }

    /// Sends SIGTERM (unless it already ended) and returns the exit code; -1 when it did not end.
    int Terminate() {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, SIGTERM);
        return Wait();
    }
    int Wait() {
        using namespace std::chrono_literals;
        int status = 0;
        for (int round = 0; round < 2000; ++round) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    /// What the program wrote on stderr until it closed that (it ended) or a few seconds passed.
    std::string ErrorOutput() {
        std::string text;
        for (int round = 0; round < 50; ++round) {
            pollfd ready{m_errors, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(m_errors, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    std::string ReadLine(std::chrono::milliseconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(m_output, &c, 1) != 1) break;
            if (c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    int m_errors = -1;
    std::string m_line;
    int m_tlsPort = 0;
};

}  // namespace tessel::test
