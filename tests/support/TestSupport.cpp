/*
 * Shared helpers for the tests: a randomly named temporary folder removed with its contents,
 * scoped environment variables restored on exit, paths of peer programs and fixtures, peer
 * processes spawned, waited for and killed, and binary file reading and writing.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tessel::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so up to 100 random names are
    // tried before throwing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("tessel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Errors are ignored so that the destructor never throws.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Remembers any earlier value; an empty optional unsets the variable for the object's lifetime.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

// A variable that was unset before is removed again instead of being left empty.
ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

// The runtime path is only named here, not created; TESSEL_RUNTIME_DIR points to it while the
// object lives.
ScopedRuntimeRoot::ScopedRuntimeRoot()
    : m_root(m_dir.Path() / "runtime"), m_env("TESSEL_RUNTIME_DIR", m_root.string()) {}

std::filesystem::path PeerProgram(const std::string& name) {
    return std::filesystem::path(TESSEL_PEER_DIR) / name;
}

std::filesystem::path Fixture(const std::string& relative) {
    return std::filesystem::path(TESSEL_FIXTURE_DIR) / relative;
}

PeerProcess::PeerProcess(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = PeerProgram(name).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] is the full path, and a failure to start throws.
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

PeerProcess::~PeerProcess() {
    Kill();
}

// Calling this again is harmless: after the first call m_pid is -1 and the method returns at once.
void PeerProcess::Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Polls with WNOHANG every 5 ms. The result is the exit code, or 128 plus the signal number, so
// SIGKILL (9) gives 137. On timeout the process keeps running and m_pid is kept, so Kill still
// works.
std::optional<int> PeerProcess::Wait(double seconds) {
    if (m_pid <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const int result = ::waitpid(m_pid, &status, WNOHANG);
        if (result == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (result < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF bytes as they are; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    // Missing parent folders are created, and trunc replaces any earlier content.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace tessel::test
