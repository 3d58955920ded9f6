// Kestrix11.dll: the disk benchmark.
//
//   double DiskBenchmark(int mode, const char* drive, int blockKiB)
//       mode 0 measures sequential reads, mode 1 sequential writes, in a temporary file of 256 MiB
//       in the folder `drive` names. A Windows drive ("C:", "C:\") stands for the system disk:
//       /var/tmp. `blockKiB` is the transfer size in KiB (1024: 1 MiB), rounded down to a multiple
//       of 4 and kept within 4..65536. The file is written first (not measured), then read or
//       rewritten in order, from the start again when its end is reached, for a fixed 2 s (see
//       KESTRIX_BENCH_SECONDS_SCALE in BenchScale.h, which also shrinks the file, to 16 MiB at
//       least); writes are flushed to the disk (fdatasync) inside the measured time.
//       Returns the throughput in units of 20 MB/s (20 000 000 bytes a second), 0 on any failure.
//
// Only new files are made, never a device opened: the file is an unnamed O_TMPFILE in the folder
// (or, where the file system has none, a named one unlinked at once), so it is gone in every case,
// even when the process dies. Transfers use direct I/O, past the page cache, with aligned buffers;
// a file system that refuses O_DIRECT (tmpfs, some network and FUSE file systems) is measured
// through the page cache instead, after asking the kernel to drop the file's cached pages, and
// then reports memory speed rather than disk speed.
//
// Unit (calibrated once on the project's CI machine, a KVM guest on a virtio disk): the unit of
// 20 MB/s keeps the disk score (average throughput in units times 30) below its cap of 20000 up to
// 13 GB/s, beyond every current single drive: a hard disk of 150 MB/s scores 225, a SATA SSD of
// 500 MB/s 750, a PCIe 4 SSD of 7 GB/s 10500.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../BenchScale.h"
#include "base/Log.h"

namespace {

constexpr double kSecondsPerMode = 2.0;
constexpr std::int64_t kFileBytes = std::int64_t{256} << 20;
constexpr std::int64_t kMinimumFileBytes = std::int64_t{16} << 20;
constexpr double kBytesPerSecondPerUnit = 20e6;
constexpr std::size_t kAlignment = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

std::string FolderFor(const char* drive) {
    const std::string text(drive);
    const bool windowsDrive = (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
                              std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    return windowsDrive ? std::string("/var/tmp") : text;
}

// An unnamed file in `folder`, with direct I/O when the file system allows it.
int OpenScratchFile(const std::string& folder, bool& direct) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
    for (const bool tryDirect : {true, false}) {
        const int directFlag = tryDirect ? O_DIRECT : 0;
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | directFlag, 0600);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOENT)) {
            // No O_TMPFILE here: a named file, unlinked before anything is written to it.
            std::string pattern = folder + "/KestrixDiskBench-XXXXXX";
            fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd >= 0) {
                ::unlink(pattern.c_str());
                if (tryDirect) {
                    const int flags = ::fcntl(fd, F_GETFL);
                    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) {
                        ::close(fd);
                        fd = -1;
                        errno = EINVAL;
                    }
                }
            }
        }
        if (fd >= 0) {
            direct = tryDirect;
            return fd;
        }
        if (errno != EINVAL) return -1;  // only a refusal of O_DIRECT is worth another try
    }
    return -1;
}

bool WriteAll(int fd, const std::uint8_t* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(fd, buffer + done, size - done, offset + static_cast<std::int64_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size - done, offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

double Measure(int mode, const std::string& folder, int blockKiB) {
    bool direct = false;
    Descriptor file(OpenScratchFile(folder, direct));
    if (file.Get() < 0) return 0.0;

    const std::size_t block = static_cast<std::size_t>(std::clamp(blockKiB, 4, 65536) / 4 * 4) * 1024;
    const double scale = kestrix::bench::SecondsScale();
    std::int64_t fileBytes =
        std::max(kMinimumFileBytes, static_cast<std::int64_t>(static_cast<double>(kFileBytes) * std::min(scale, 1.0)));
    fileBytes =
        std::max(fileBytes / static_cast<std::int64_t>(block), std::int64_t{1}) * static_cast<std::int64_t>(block);
    std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
        static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, block)));
    if (!buffer) return 0.0;
    for (std::size_t i = 0; i < block; ++i) buffer.get()[i] = static_cast<std::uint8_t>(i * 7 + 1);

    // The file's content first, so reads find data on the disk and writes overwrite allocated space.
    for (std::int64_t offset = 0; offset < fileBytes; offset += static_cast<std::int64_t>(block)) {
        if (!WriteAll(file.Get(), buffer.get(), block, offset)) return 0.0;
    }
    if (::fdatasync(file.Get()) != 0) return 0.0;
    if (!direct) ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);

    using Clock = std::chrono::steady_clock;
    const double seconds = kSecondsPerMode * scale;
    const auto start = Clock::now();
    std::int64_t moved = 0;
    std::int64_t offset = 0;
    double elapsed = 0.0;
    do {
        const bool ok = mode == 0 ? ReadAll(file.Get(), buffer.get(), block, offset)
                                  : WriteAll(file.Get(), buffer.get(), block, offset);
        if (!ok) return 0.0;
        moved += static_cast<std::int64_t>(block);
        offset += static_cast<std::int64_t>(block);
        if (offset >= fileBytes) offset = 0;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    if (mode == 1 && ::fdatasync(file.Get()) != 0) return 0.0;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!(elapsed > 0.0)) return 0.0;
    const double bytesPerSecond = static_cast<double>(moved) / elapsed;
    TESSEL_TRACE("bench",
                 "disk mode " << mode << " direct " << direct << " block " << block << " bytes/s " << bytesPerSecond);
    return bytesPerSecond / kBytesPerSecondPerUnit;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) double DiskBenchmark(int mode, const char* drive, int blockKiB) {
    if ((mode != 0 && mode != 1) || drive == nullptr || *drive == '\0') return 0.0;
    try {
        return Measure(mode, FolderFor(drive), blockKiB);
    } catch (...) {
        return 0.0;
    }
}
