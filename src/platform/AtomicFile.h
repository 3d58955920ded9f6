#pragma once
/// Whole-file rewrites that never leave half a file and never lose a change.
///
/// A file the program rewrites (the settings file, INI data files, the registry files) is changed
/// only through UpdateFileLocked: under an exclusive lock the current content is read, the change
/// is applied, and the result is written to a temp file in the same folder that is then renamed
/// over the target. A crash at any moment (even SIGKILL in the middle of a write) leaves either the
/// old or the new file, and two threads or processes that change one file at the same time see
/// each other's changes, because the lock is held from the read to the rename.
///
/// The lock is `flock(LOCK_EX)` on the sidecar file ".<name>.lock" beside the target, opened
/// close-on-exec for each update, so threads of one process exclude each other as processes do,
/// and a holder that dies releases it. Readers take no lock: the rename is atomic, so a reader
/// sees one whole version. A target that is a symbolic link is followed; the link stays.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessel::platform {

/// Files larger than this are treated as unreadable: reads give nothing and updates fail, so a
/// damaged or hostile file is neither loaded whole into memory nor overwritten.
inline constexpr std::size_t kMaxAtomicFileSize = std::size_t{16} * 1024 * 1024;

/// Reads a whole file. Nothing when it is missing, unreadable or larger than `maxSize`.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxSize = kMaxAtomicFileSize);

/// The change of one update: receives the current content (nothing when the file does not exist)
/// and returns the new content, or nothing to leave the file as it is.
using FileChange = std::function<std::optional<std::string>(const std::optional<std::string>& old)>;

/// Applies `change` to the file at `path` under its lock and replaces the file atomically.
/// The folder must exist. An existing file keeps its permission bits (and, when we may, its
/// owner); a new file gets 0666 less the umask. True when the change was written or asked for no
/// write; false when the lock, the read (a file that exists but cannot be read, or is larger than
/// `maxSize`) or the write failed, or the new content is larger than `maxSize` (it could not be
/// read back); the file is then as it was and no temp file is left.
/// Temp files of writers that died mid-write are removed by the next update of the same file.
bool UpdateFileLocked(const std::filesystem::path& path, const FileChange& change,
                      std::size_t maxSize = kMaxAtomicFileSize);

/// The sidecar lock file of `path` (".<name>.lock" in the same folder); another tool that holds
/// `flock(LOCK_EX)` on it keeps every update of the file waiting.
std::filesystem::path LockFilePathFor(const std::filesystem::path& path);

}  // namespace tessel::platform
