/*
 * Checks BlockDevice reading from a plain file in direct and buffered modes, the flags its
 * descriptor is opened with, the error from opening a missing file, and FileExtents on files and
 * folders. Reads are compared byte for byte with a known pattern; open flags are read back from
 * /proc/self/fdinfo while the device is still open.
 */
#include "platform/BlockDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>

#include "platform/FileExtents.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

// A file of 1 MiB and 100 bytes whose every byte tells its offset (offset mod 251).
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Since 251 divides neither 4096 nor 262144, a read taken from a block or sector too early or
    // too late returns different bytes.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(BlockDevice, ReadsTheBytesAskedForAtAnyOffsetInBothModes) {
    test::TempDir dir;
    // 1048576 + 100 = 1048676 bytes: a whole mebibyte and a short tail.
    const std::size_t size = (1 << 20) + 100;
    const std::string content = Pattern(size);
    test::WriteFile(dir / "image", content);
    for (const bool direct : {true, false}) {
        auto opened = BlockDevice::Open((dir / "image").string(), direct);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BlockDevice>>(opened)) << direct;
        BlockDevice& device = *std::get<0>(opened);
        EXPECT_EQ(device.SizeBytes(), size);
        // Only the buffered mode pins what Direct() reports; the flags test below ties it to
        // O_DIRECT in both modes.
        if (!direct) {
            EXPECT_FALSE(device.Direct());
        }
        struct Case {
            std::uint64_t offset;
            std::size_t length;
            std::size_t expected;
        };
        // Each case gives the offset, the length asked for and the byte count expected back; the
        // last three run into or past the end of the file.
        const Case cases[] = {
            {0, 262144, 262144},         // a whole block
            {262144, 262144, 262144},    // the next one
            {1000, 5000, 5000},          // unaligned at both ends: widened inside the buffer
            {1 << 20, 262144, 100},      // the short last block
            {(1 << 20) + 50, 4096, 50},  // inside the last sector
            {size, 4096, 0},             // at the end
            {size + 4096, 4096, 0},      // past it
        };
        for (const Case& c : cases) {
            const auto outcome = device.ReadAt(c.offset, c.length);
            ASSERT_TRUE(outcome.Ok()) << c.offset << " direct " << direct;
            EXPECT_EQ(outcome.bytes, c.expected) << c.offset << " direct " << direct;
            // min clamps the offset to the file size, since substr throws when its start is past
            // the end; at or past the end both sides are empty.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(device.Data()), outcome.bytes),
                      content.substr(static_cast<std::size_t>(std::min<std::uint64_t>(c.offset, size)), c.expected))
                << c.offset << " direct " << direct;
        }
    }
}

// The open flags of this process's descriptor on `path`, from /proc/self/fdinfo.
std::optional<int> OpenFlagsOf(const std::filesystem::path& path) {
    // Finds the descriptor whose /proc/self/fd link names `path`, then returns the octal number
    // after "flags:" in its fdinfo file; nullopt if no descriptor points there.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        while (info >> key) {
            if (key == "flags:") {
                std::string octal;
                info >> octal;
                return std::stoi(octal, nullptr, 8);
            }
        }
    }
    return std::nullopt;
}

TEST(BlockDevice, TheDiskIsOpenedReadOnlyAndCloseOnExec) {
    test::TempDir dir;
    test::WriteFile(dir / "image", Pattern(8192));
    for (const bool direct : {true, false}) {
        auto opened = BlockDevice::Open((dir / "image").string(), direct);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BlockDevice>>(opened));
        // `opened` still holds the device here, so its descriptor is open and can be found.
        const auto flags = OpenFlagsOf(dir / "image");
        ASSERT_TRUE(flags.has_value());
        EXPECT_EQ(*flags & O_ACCMODE, O_RDONLY) << "a scan never asks for write access";
        EXPECT_NE(*flags & O_CLOEXEC, 0);
        // O_DIRECT must be set exactly when the device reports Direct().
        EXPECT_EQ((*flags & O_DIRECT) != 0, std::get<0>(opened)->Direct());
    }
}

TEST(BlockDevice, OpenFailuresSayWhy) {
    test::TempDir dir;
    auto missing = BlockDevice::Open((dir / "missing").string());
    ASSERT_TRUE(std::holds_alternative<BlockDevice::OpenError>(missing));
    // A missing file gives ENOENT and is not flagged as a permission problem.
    EXPECT_EQ(std::get<BlockDevice::OpenError>(missing).error, ENOENT);
    EXPECT_FALSE(std::get<BlockDevice::OpenError>(missing).permission);
    EXPECT_FALSE(BlockDevice::MayRead((dir / "missing").string()));
}

TEST(FileExtents, RegularFilesOnlyAndTheExtentsCoverTheFile) {
    test::TempDir dir;
    EXPECT_FALSE(FileExtents(dir / "missing").has_value());
    EXPECT_FALSE(FileExtents(dir.Path()).has_value()) << "a folder has no extents of its own";
    test::WriteFile(dir / "data", Pattern(200000));
    const auto extents = FileExtents(dir / "data");
    // Some file systems give no FIEMAP answer; the test is skipped there.
    if (!extents) GTEST_SKIP() << "the file system of the temp folder answers no FIEMAP";
    std::uint64_t covered = 0;
    for (const FileExtent& extent : *extents) covered += extent.length;
    // Extents can round up to whole blocks, so the sum is at least the file size, not equal to it.
    EXPECT_GE(covered, 200000u) << "after the sync every byte has its place on the device";
    // A file and the folder holding it lie on the same device.
    EXPECT_EQ(DeviceOfPath(dir / "data"), DeviceOfPath(dir.Path()));
}

}  // namespace
}  // namespace tessel::platform
