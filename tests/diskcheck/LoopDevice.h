#pragma once
// A loop device over an image file in a temp folder, with an ext4 file system mounted on it, for
// the tests that read a real block device. Setting one up needs root; Skip() says why it could not
// be set up, and the tests skip with that reason.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel::test {

/// Runs a program; its output, or nothing when it could not run or failed.
inline std::optional<std::string> RunTool(const std::vector<std::string>& arguments) {
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Capture;
    auto spawned = platform::Spawn(arguments, options);
    if (!spawned) return std::nullopt;
    const auto output = spawned.child->ReadOutput(std::chrono::seconds(60));
    const auto status = spawned.child->Wait(std::chrono::seconds(60));
    if (!status || status->kind != platform::ExitStatus::Kind::Exited || status->code != 0) return std::nullopt;
    return output.output;
}

class LoopDevice {
public:
    /// An image of `bytes` bytes on a loop device; with `fileSystem`, ext4 mounted in the folder.
    LoopDevice(std::uint64_t bytes, bool fileSystem) {
        if (::geteuid() != 0) {
            m_skip = "needs root: the test sets up a loop device";
            return;
        }
        m_image = m_dir / "disk.img";
        std::filesystem::resize_file(CreateFile(m_image), bytes);
        const auto device = RunTool({"losetup", "--find", "--show", m_image.string()});
        if (!device || device->empty()) {
            m_skip = "losetup could not attach a loop device here";
            return;
        }
        m_device = device->substr(0, device->find('\n'));
        if (!fileSystem) return;
        if (!RunTool({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", m_device})) {
            m_skip = "mkfs.ext4 failed on the loop device";
            return;
        }
        m_mountPoint = m_dir / "mnt";
        std::filesystem::create_directories(m_mountPoint);
        if (!RunTool({"mount", "-t", "ext4", m_device, m_mountPoint.string()})) {
            m_skip = "the loop device's ext4 file system could not be mounted";
            m_mountPoint.clear();
        }
    }
    ~LoopDevice() {
        if (!m_mountPoint.empty()) RunTool({"umount", m_mountPoint.string()});
        if (!m_device.empty()) RunTool({"losetup", "--detach", m_device});
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    /// Why the device is not there ("" when it is).
    const std::string& Skip() const { return m_skip; }
    /// "/dev/loop3"
    const std::string& Device() const { return m_device; }
    /// "loop3"
    std::string Name() const { return std::filesystem::path(m_device).filename().string(); }
    const std::filesystem::path& MountPoint() const { return m_mountPoint; }
    const std::filesystem::path& Image() const { return m_image; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    static const std::filesystem::path& CreateFile(const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary).flush();
        return path;
    }

    TempDir m_dir;
    std::filesystem::path m_image;
    std::string m_device;
    std::filesystem::path m_mountPoint;
    std::string m_skip;
};

}  // namespace tessel::test
