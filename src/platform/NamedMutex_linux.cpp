#include "platform/NamedMutex.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/RuntimeRoot.h"

namespace tessel::platform {
namespace {

// A fresh open file description each time: flock on it conflicts with every other holder,
// including other objects of this process.
UniqueFd OpenLockFile(const std::filesystem::path& path, bool create) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    UniqueFd lock(::open(path.c_str(), flags, 0600));
    if (!lock && !(errno == ENOENT && !create)) TESSEL_TRACE("platform", "cannot open " << path << ": errno " << errno);
    return lock;
}

// flock that retries when a signal interrupts it; false with errno set otherwise.
bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

std::pair<std::unique_ptr<NamedMutex>, NamedMutex::Result> NamedMutex::Create(std::string_view name) {
    const auto path = RuntimeObjectPath("mutex", name);
    if (!path) return {nullptr, Result::Failed};
    UniqueFd lock = OpenLockFile(*path, true);
    if (!lock) return {nullptr, Result::Failed};
    if (!Lock(lock.Get(), LOCK_EX | LOCK_NB)) {
        if (errno == EWOULDBLOCK) return {nullptr, Result::AlreadyExists};
        TESSEL_TRACE("platform", "flock on " << *path << " failed: errno " << errno);
        return {nullptr, Result::Failed};
    }
    return {std::unique_ptr<NamedMutex>(new NamedMutex(std::move(lock), *path)), Result::Created};
}

bool NamedMutex::Exists(std::string_view name) {
    const auto path = RuntimeObjectPath("mutex", name);
    if (!path) return false;
    const UniqueFd probe = OpenLockFile(*path, false);
    if (!probe) return false;  // never created, so never held
    // A shared lock conflicts with a holder's exclusive one but not with another Exists; it is
    // dropped when the descriptor closes.
    return !Lock(probe.Get(), LOCK_SH | LOCK_NB) && errno == EWOULDBLOCK;
}

std::unique_ptr<NamedMutex> NamedMutex::Acquire(std::string_view name,
                                                std::optional<std::chrono::milliseconds> timeout) {
    const auto path = RuntimeObjectPath("mutex", name);
    if (!path) return nullptr;
    UniqueFd lock = OpenLockFile(*path, true);
    if (!lock) return nullptr;
    if (!timeout) {
        if (!Lock(lock.Get(), LOCK_EX)) return nullptr;
        return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(lock), *path));
    }
    // flock has no time-out: try in growing steps, short at first so a mutex released at once is
    // taken at once.
    const auto end = std::chrono::steady_clock::now() + *timeout;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (Lock(lock.Get(), LOCK_EX | LOCK_NB))
            return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(lock), *path));
        if (errno != EWOULDBLOCK) return nullptr;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return nullptr;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, end - now));
        step = std::min(step * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace tessel::platform
