#pragma once
// Helpers shared by the tests: temporary folders, environment overrides, peer programs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::test {

/// A fresh folder under the system temp folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

/// A private runtime root for one test: TESSEL_RUNTIME_DIR points into a temp folder.
class ScopedRuntimeRoot {
public:
    ScopedRuntimeRoot();
    const std::filesystem::path& Path() const { return m_root; }

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    ScopedEnv m_env;
};

/// The path of a test peer program built from tests/<layer>/peers/<name>.cpp.
std::filesystem::path PeerProgram(const std::string& name);

/// The path of a file under tests/fixtures.
std::filesystem::path Fixture(const std::string& relative);

/// A test peer program running as a child; killed and reaped when the object goes.
class PeerProcess {
public:
    /// Starts tests' peer `name` with `arguments` (stdout and stderr inherited).
    PeerProcess(const std::string& name, const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Pid() const { return m_pid; }
    /// Sends SIGKILL and reaps the child.
    void Kill();
    /// Waits for the exit code (or 128 + signal) up to `seconds`; nothing on time-out.
    std::optional<int> Wait(double seconds);

private:
    int m_pid = -1;
};

/// Reads a whole file (empty when missing).
std::string ReadFile(const std::filesystem::path& path);

/// Writes a whole file, making its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace tessel::test
