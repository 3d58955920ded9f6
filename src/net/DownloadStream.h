#pragma once
// Where a segmented download writes: bytes at their offsets in the target, in whatever order the
// segments deliver them. The client hands the stream to the download manager, which releases it
// (under its write lock) as soon as the download has finished, failed or been stopped.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/OffsetFile.h"

namespace tessel {

class DownloadStream {
public:
    virtual ~DownloadStream() = default;
    /// Writes `size` bytes at `position`; false when they could not all be written.
    virtual bool WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size) = 0;
};

/// A file, created (or emptied) when opened, never inherited by programs started meanwhile.
class FileDownloadStream final : public DownloadStream {
public:
    /// Nothing when the file cannot be created.
    static std::unique_ptr<FileDownloadStream> Create(const std::filesystem::path& path);
    FileDownloadStream(const FileDownloadStream&) = delete;
    FileDownloadStream& operator=(const FileDownloadStream&) = delete;

    bool WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size) override;

private:
    explicit FileDownloadStream(platform::OffsetFile file) : m_file(std::move(file)) {}
    platform::OffsetFile m_file;
};

}  // namespace tessel
