#pragma once
/// Memory shared between processes by name (a named file mapping).
///
/// The mapping `NAME` of N bytes is the file R/shm/NAME of at least N bytes (mode 0600), mapped
/// MAP_SHARED read-write: a write through one view is seen at once by every other view of the
/// name, in this process or another. "Global\" and "Local\" prefixes are ignored.
///
/// Lifetime, as Windows keeps a mapping while a handle is open: every FileMapping object holds a
/// shared flock on the file. The last object to close removes the file, and a file that no live
/// process has open (its holders died) is left over: Create replaces it with a fresh zero-filled
/// one and Open does not find it. A view stays valid while its object lives, even after the file
/// was removed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "platform/UniqueFd.h"

namespace tessel::platform {

class FileMapping {
public:
    enum class Result { Created, AlreadyExists, Failed };
    /// Fills a new mapping before any other process can open it.
    using Initializer = std::function<void(std::span<std::uint8_t> view)>;

    /// Opens the mapping, or makes it (zero-filled) when there is none. A smaller existing file
    /// grows to `size`; a larger one keeps its size and `size` bytes of it are mapped. A size of
    /// 0 fails.
    static std::pair<std::unique_ptr<FileMapping>, Result> Create(std::string_view name, std::size_t size);

    /// Opens an existing mapping only; nothing when there is none. `size` 0 maps the whole file;
    /// a file smaller than `size` is refused rather than mapped past its end.
    static std::unique_ptr<FileMapping> Open(std::string_view name, std::size_t size = 0);

    /// The same on a file at `path` in an existing private folder (named events keep theirs
    /// apart); `initialize` runs on a mapping this call creates, before others can see it.
    static std::pair<std::unique_ptr<FileMapping>, Result> CreateAt(const std::filesystem::path& path, std::size_t size,
                                                                    const Initializer& initialize = {});
    static std::unique_ptr<FileMapping> OpenAt(const std::filesystem::path& path, std::size_t size = 0);

    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    /// What became of the file behind the view. Another process of the user may shrink the file
    /// (touching a page of the view past the file's end raises SIGBUS) or put another file under
    /// the name; ask before using the view after others had a chance to do either.
    enum class State { Intact, Shrunk, Replaced };
    State Check() const;

    /// The mapped bytes; page-aligned, so the start suits any atomic type.
    std::span<std::uint8_t> View() const { return {m_view, m_size}; }
    std::size_t Size() const { return m_size; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    FileMapping(UniqueFd file, std::uint8_t* view, std::size_t size, std::filesystem::path path);
    static std::unique_ptr<FileMapping> Map(UniqueFd file, std::size_t size, const std::filesystem::path& path);

    UniqueFd m_file;  // holds the shared flock that marks the mapping as in use
    std::uint8_t* m_view = nullptr;
    std::size_t m_size = 0;
    std::filesystem::path m_path;
};

}  // namespace tessel::platform
