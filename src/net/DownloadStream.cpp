#include "net/DownloadStream.h"

#include <limits>

namespace tessel {

std::unique_ptr<FileDownloadStream> FileDownloadStream::Create(const std::filesystem::path& path) {
    // "e": close-on-exec.
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) return nullptr;
    // Chunks arrive in large pieces at scattered offsets: a stdio buffer would only add a copy.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<FileDownloadStream>(new FileDownloadStream(file));
}

FileDownloadStream::~FileDownloadStream() {
    (void)std::fclose(m_file);
}

bool FileDownloadStream::WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) return false;
    return std::fwrite(data, 1, size, m_file) == size;
}

}  // namespace tessel
