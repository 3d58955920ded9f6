/*
 * Backs named shared memory with files in a folder. A shared flock on each file counts its users,
 * and an exclusive flock on the folder keeps the decisions to create, open or remove a file from
 * overlapping. Create and Open turn a name into a path and call CreateAt and OpenAt. Under the
 * folder lock, these check whether the file is in use, take a shared lock, check or grow its size,
 * and hand it to Map, which maps it and builds the object. The destructor unmaps the view and,
 * under the folder lock, removes the file when no other holder remains.
 */
#include "platform/FileMapping.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/RuntimeRoot.h"

namespace tessel::platform {
namespace {

// A signal can interrupt flock, so it is retried until it succeeds or fails for another reason.
bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Every create, open and close of a mapping in one folder runs under this lock, so "nobody else
// has the file open" (an exclusive flock that succeeds) cannot change while it is acted upon.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : m_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A failed lock drops the descriptor, so Held reports false and callers give up rather
        // than act without the lock.
        if (m_folder && !Lock(m_folder.Get(), LOCK_EX)) m_folder.Reset();
        if (!m_folder) TESSEL_TRACE("platform", "cannot lock " << folder << ": errno " << errno);
    }
    bool Held() const { return m_folder.Valid(); }

private:
    UniqueFd m_folder;
};

// True when no object of any live process has the file open (each holds a shared flock).
bool Unused(int fd) {
    // The lock is non-blocking, so it fails at once while any other open file holds a shared lock.
    // On a descriptor that already holds its own shared lock, as in the destructor, it tries to
    // convert that lock. On success the exclusive lock stays on fd.
    return Lock(fd, LOCK_EX | LOCK_NB);
}

UniqueFd OpenExisting(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link under the mapping's name. ENOENT is the ordinary
    // no-mapping-yet case and is not traced.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!file && errno != ENOENT) TESSEL_TRACE("platform", "cannot open " << path << ": errno " << errno);
    return file;
}

std::optional<struct stat> RegularFileInfo(int fd) {
    struct stat info {};
    // fstat on the open descriptor rather than the path, so the check covers the very file that
    // gets mapped.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

}  // namespace

FileMapping::FileMapping(UniqueFd file, std::uint8_t* view, std::size_t size, std::filesystem::path path)
    : m_file(std::move(file)), m_view(view), m_size(size), m_path(std::move(path)) {}

std::unique_ptr<FileMapping> FileMapping::Map(UniqueFd file, std::size_t size, const std::filesystem::path& path) {
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (view == MAP_FAILED) {
        TESSEL_TRACE("platform", "cannot map " << path << ": errno " << errno);
        return nullptr;
    }
    return std::unique_ptr<FileMapping>(new FileMapping(std::move(file), static_cast<std::uint8_t*>(view), size, path));
}

std::pair<std::unique_ptr<FileMapping>, FileMapping::Result> FileMapping::Create(std::string_view name,
                                                                                 std::size_t size) {
    const auto path = RuntimeObjectPath("shm", name);
    if (!path) return {nullptr, Result::Failed};
    return CreateAt(*path, size);
}

std::unique_ptr<FileMapping> FileMapping::Open(std::string_view name, std::size_t size) {
    const auto path = RuntimeObjectPath("shm", name);
    if (!path) return nullptr;
    return OpenAt(*path, size);
}

std::pair<std::unique_ptr<FileMapping>, FileMapping::Result> FileMapping::CreateAt(const std::filesystem::path& path,
                                                                                   std::size_t size,
                                                                                   const Initializer& initialize) {
    // A mapping of zero bytes cannot be made, so it is refused before any locking.
    if (size == 0) return {nullptr, Result::Failed};
    const FolderLock lock(path.parent_path());
    if (!lock.Held()) return {nullptr, Result::Failed};

    if (UniqueFd existing = OpenExisting(path)) {
        const auto info = RegularFileInfo(existing.Get());
        if (!info) {
            TESSEL_TRACE("platform", "refusing " << path << ": not a regular file");
            return {nullptr, Result::Failed};
        }
        if (!Unused(existing.Get())) {
            // The shared lock makes this object one of the holders; it fails when another
            // descriptor holds an exclusive lock.
            if (!Lock(existing.Get(), LOCK_SH | LOCK_NB)) return {nullptr, Result::Failed};
            // An existing 4096-byte file with size 8192 grows to 8192. An existing 8192-byte file
            // with size 4096 keeps its size, and 4096 bytes are mapped.
            if (static_cast<std::uint64_t>(info->st_size) < size &&
                ::ftruncate(existing.Get(), static_cast<off_t>(size)) != 0) {
                TESSEL_TRACE("platform", "cannot grow " << path << ": errno " << errno);
                return {nullptr, Result::Failed};
            }
            auto mapping = Map(std::move(existing), size, path);
            if (!mapping) return {nullptr, Result::Failed};
            return {std::move(mapping), Result::AlreadyExists};
        }
        // Left by processes that died with it open: the mapping no longer exists.
        TESSEL_TRACE("platform", "replacing the unused mapping " << path);
        // Unlinking before the O_EXCL create below gives a new inode, so any views still held on
        // the old file keep that file.
        if (::unlink(path.c_str()) != 0) return {nullptr, Result::Failed};
    } else if (errno != ENOENT) {
        return {nullptr, Result::Failed};
    }

    // O_EXCL fails rather than reuse a file that appeared under the name, and 0600 limits the file
    // to the user.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        TESSEL_TRACE("platform", "cannot create " << path << ": errno " << errno);
        return {nullptr, Result::Failed};
    }
    // On failure the half-made file is removed, so later calls do not find a file without a holder
    // or of the wrong size.
    if (!Lock(file.Get(), LOCK_SH | LOCK_NB) || ::ftruncate(file.Get(), static_cast<off_t>(size)) != 0) {
        ::unlink(path.c_str());
        return {nullptr, Result::Failed};
    }
    auto mapping = Map(std::move(file), size, path);
    if (!mapping) {
        ::unlink(path.c_str());
        return {nullptr, Result::Failed};
    }
    // The folder lock is still held here, so an OpenAt or Create by another process waits until
    // initialization is done.
    if (initialize) initialize(mapping->View());
    return {std::move(mapping), Result::Created};
}

std::unique_ptr<FileMapping> FileMapping::OpenAt(const std::filesystem::path& path, std::size_t size) {
    const FolderLock lock(path.parent_path());
    if (!lock.Held()) return nullptr;
    UniqueFd file = OpenExisting(path);
    if (!file) return nullptr;
    const auto info = RegularFileInfo(file.Get());
    if (!info) return nullptr;
    // A file that nobody holds is left over from processes that died; it is removed, and the name
    // counts as absent.
    if (Unused(file.Get())) {
        TESSEL_TRACE("platform", "removing the unused mapping " << path);
        ::unlink(path.c_str());
        return nullptr;
    }
    if (!Lock(file.Get(), LOCK_SH | LOCK_NB)) return nullptr;
    const auto fileSize = static_cast<std::size_t>(info->st_size);
    // A 4096-byte file with size 0 maps 4096 bytes; with size 8192 it is refused. An empty file is
    // refused either way.
    if (size == 0) size = fileSize;
    if (size == 0 || fileSize < size) {
        // Touching a page past the end of the file would raise SIGBUS.
        TESSEL_TRACE("platform", "mapping " << path << " has " << fileSize << " bytes, " << size << " wanted");
        return nullptr;
    }
    return Map(std::move(file), size, path);
}

FileMapping::State FileMapping::Check() const {
    struct stat own {};
    struct stat current {};
    if (::fstat(m_file.Get(), &own) != 0) return State::Replaced;
    // Comparing the device and inode of the held descriptor with the path's tells whether the name
    // still leads to this file; a missing path counts as Replaced.
    if (::lstat(m_path.c_str(), &current) != 0 || own.st_dev != current.st_dev || own.st_ino != current.st_ino) {
        return State::Replaced;
    }
    return static_cast<std::uint64_t>(own.st_size) < m_size ? State::Shrunk : State::Intact;
}

FileMapping::~FileMapping() {
    ::munmap(m_view, m_size);
    const FolderLock lock(m_path.parent_path());
    // Unused converts this object's own shared lock, so it succeeds only when no other object
    // holds the file.
    if (!lock.Held() || !Unused(m_file.Get())) return;
    // The last object of the mapping: remove the file, unless it is already another one.
    struct stat own {};
    struct stat current {};
    // The path is removed only while it still names this object's inode, so a file that a later
    // Create put under the name is left alone.
    if (::fstat(m_file.Get(), &own) == 0 && ::lstat(m_path.c_str(), &current) == 0 && own.st_dev == current.st_dev &&
        own.st_ino == current.st_ino) {
        ::unlink(m_path.c_str());
    }
}

}  // namespace tessel::platform
