#pragma once
// A private PostgreSQL cluster for tests and benches: initdb and pg_ctl of the installed server
// in a temporary folder, reachable only through a unix socket in that folder (the port number
// names the socket; a free one is picked). The server refuses to run as root, so a root caller
// runs it as the user "nobody", who owns the folder. Stopped and removed when the object goes.
//
// Without the server's programs, Start says why and the caller skips.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::test {

class PostgresCluster {
public:
    PostgresCluster() = default;
    ~PostgresCluster() { Stop(); }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    /// The folder of the installed server's programs (the newest version); nothing when absent.
    static std::optional<std::filesystem::path> ServerPrograms() {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            const auto bin = entry.path() / "bin";
            if (::access((bin / "initdb").c_str(), X_OK) == 0 && ::access((bin / "pg_ctl").c_str(), X_OK) == 0) {
                found.push_back(bin);
            }
        }
        if (found.empty()) return std::nullopt;
        std::ranges::sort(found);
        return found.back();
    }

    /// Creates and starts the cluster; empty on success, else why it could not.
    std::string Start() {
        const auto programs = ServerPrograms();
        if (!programs) return "PostgreSQL's server programs (initdb, pg_ctl) are not installed";
        std::string folder = (std::filesystem::temp_directory_path() / "tessel-pg-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) return "cannot create a temporary folder";
        m_folder = folder;
        std::string runAs;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) return "no user \"nobody\" to run the server as";
            if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "cannot hand the folder over";
            runAs = "runuser -u nobody -- ";
        }
        ::chmod(folder.c_str(), 0755);
        m_port = FreePort();
        const std::string bin = programs->string();
        m_ctl = "cd " + folder + " && " + runAs + bin + "/pg_ctl -D " + folder + "/data ";
        // No flushes: the cluster lives as long as the test.
        if (Run("cd " + folder + " && " + runAs + bin + "/initdb -D " + folder +
                "/data -U tessel -A trust -E UTF8 --locale=C --no-sync >" + folder + "/initdb.log 2>&1") != 0) {
            return "initdb failed (" + folder + "/initdb.log)";
        }
        if (Run(m_ctl + "-w -l " + folder + "/server.log -o \"-k " + folder + " -p " + std::to_string(m_port) +
                " -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off\" start "
                ">/dev/null 2>&1") != 0) {
            return "the server did not start (" + folder + "/server.log)";
        }
        m_running = true;
        return {};
    }

    /// The libpq address of `database`.
    std::string Address(const std::string& database = "postgres") const {
        return "postgresql:///" + database + "?host=" + m_folder.string() + "&port=" + std::to_string(m_port) +
               "&user=tessel";
    }

    void Stop() {
        if (m_running) Run(m_ctl + "-m immediate stop >/dev/null 2>&1");
        m_running = false;
        if (!m_folder.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
            m_folder.clear();
        }
    }

private:
    static int Run(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static int FreePort() {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 54329;
        if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        if (socket >= 0) ::close(socket);
        return port;
    }

    std::filesystem::path m_folder;
    std::string m_ctl;
    int m_port = 0;
    bool m_running = false;
};

}  // namespace tessel::test
