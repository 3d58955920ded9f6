#pragma once
/// A mutex that other processes can find by name, held by one process at a time.
///
/// The mutex `NAME` is the lock file R/mutex/NAME held with flock(LOCK_EX) on a close-on-exec
/// descriptor; "Global\" and "Local\" prefixes are ignored, as every user has their own runtime
/// root. It exists while some live process holds it: a holder that dies, however it dies,
/// releases it, and a program it starts (exec) never holds it. A child made by fork() without
/// exec shares the descriptor and so the hold until both have let go.
///
/// flock belongs to an open file description, so a second Create or Acquire of a held name in the
/// same process is refused like one in another process. The lock file stays in R/mutex when the
/// mutex is released: removing it could let two processes hold locks on two different files.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/UniqueFd.h"

namespace tessel::platform {

class NamedMutex {
public:
    enum class Result { Created, AlreadyExists, Failed };

    /// Takes the mutex when no live process holds it (Created, with the owning object). When
    /// another holder has it, AlreadyExists and no object: the caller does not become an owner.
    static std::pair<std::unique_ptr<NamedMutex>, Result> Create(std::string_view name);

    /// True when some live process holds the mutex; the holder is not disturbed. The check takes
    /// a shared lock for a moment, so a Create racing with it in another process may see the name
    /// as taken; callers that must not miss a free name retry Create or use Acquire.
    static bool Exists(std::string_view name);

    /// Waits up to `timeout` (forever without one) until the mutex is free and takes it. Nothing
    /// on time-out or failure. Used as a lock between processes.
    static std::unique_ptr<NamedMutex> Acquire(std::string_view name, std::optional<std::chrono::milliseconds> timeout);

    /// Releases the mutex.
    ~NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    NamedMutex(UniqueFd lock, std::filesystem::path path) : m_lock(std::move(lock)), m_path(std::move(path)) {}
    UniqueFd m_lock;
    std::filesystem::path m_path;
};

}  // namespace tessel::platform
