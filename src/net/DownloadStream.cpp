/*
 * Creates a file-backed download stream and passes each positioned write on to the OffsetFile.
 */
#include "net/DownloadStream.h"

#include <span>

namespace tessel {

std::unique_ptr<FileDownloadStream> FileDownloadStream::Create(const std::filesystem::path& path) {
    auto file = platform::OffsetFile::Create(path);
    if (!file) return nullptr;
    // The constructor is private, so Create is the only way to get a stream, and it returns null
    // instead of a stream without a file.
    return std::unique_ptr<FileDownloadStream>(new FileDownloadStream(std::move(*file)));
}

bool FileDownloadStream::WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size) {
    return m_file.WriteAt(position, std::span(data, size));
}

}  // namespace tessel
