#pragma once
/// A file written piece by piece at the pieces' offsets, in whatever order they come: the target
/// of a segmented download.
///
/// Create makes the file, or empties one that exists (a symbolic link is followed, as opening a
/// file for writing does); a new file gets 0666 less the umask. The descriptor is close-on-exec, so
/// a program started meanwhile never holds the file open. Writes go to the file directly, without
/// a buffer of their own, and need no order: the bytes between pieces read as zeros until they are
/// written. The file is closed when the object goes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "platform/UniqueFd.h"

namespace tessel::platform {

class OffsetFile {
public:
    /// The file at `path`, created or emptied; nothing when it cannot be (a missing folder, no
    /// permission).
    static std::optional<OffsetFile> Create(const std::filesystem::path& path);

    /// Writes all of `bytes` at `position`; false when they could not all be written (the file
    /// may then hold part of them).
    bool WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes);

private:
    explicit OffsetFile(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

}  // namespace tessel::platform
