/*
 * Tests OffsetFile, which creates or empties a file and writes byte pieces at given offsets. The
 * tests check that pieces land in any order and that gaps read back as zero bytes. They also check
 * that the descriptor is close-on-exec and closed with the object, that a new file follows the
 * umask, and that bad paths or offsets fail. The helpers read a whole file back, view strings as
 * bytes and find open descriptors through /proc.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/OffsetFile.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The descriptors of this process open on `path`, found through /proc/self/fd.
std::vector<int> DescriptorsOn(const std::filesystem::path& path) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // Each /proc/self/fd entry links to the path open on it. A failed read gives an empty path
        // that matches nothing.
        if (std::filesystem::read_symlink(entry.path(), linkError) == path) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

TEST(OffsetFile, PiecesLandAtTheirOffsetsInAnyOrder) {
    test::TempDir dir;
    const auto path = dir / "target.bin";
    { std::ofstream(path, std::ios::binary) << "an older and much longer file that must go"; }
    auto file = OffsetFile::Create(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "an existing file is emptied";
    EXPECT_TRUE(file->WriteAt(12, Bytes("last")));
    EXPECT_TRUE(file->WriteAt(0, Bytes("first")));
    EXPECT_TRUE(file->WriteAt(5, Bytes("")));
    // "first" fills bytes 0–4 and the empty write at 5 adds nothing. "last" at 12 leaves bytes
    // 5–11 as seven zeros, 16 bytes in all.
    EXPECT_EQ(ReadAll(path), std::string("first") + std::string(7, '\0') + "last");
    EXPECT_TRUE(file->WriteAt(3, Bytes("ST-GAP")));  // over a piece already written
    // Six bytes at 3 cover bytes 3–8, so "fir" + "ST-GAP" is followed by zeros at 9–11, then
    // "last".
    EXPECT_EQ(ReadAll(path), std::string("firST-GAP") + std::string(3, '\0') + "last");
}

TEST(OffsetFile, DescriptorIsCloseOnExecAndClosedWithTheObject) {
    test::TempDir dir;
    const auto path = dir / "target.bin";
    {
        auto file = OffsetFile::Create(path);
        ASSERT_TRUE(file);
        const auto descriptors = DescriptorsOn(path);
        ASSERT_EQ(descriptors.size(), 1u);
        EXPECT_NE(::fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_TRUE(DescriptorsOn(path).empty());
}

TEST(OffsetFile, NewFileFollowsTheUmaskAndFailuresGiveNothing) {
    test::TempDir dir;
    // With umask 027 the new file ends up owner read/write and group read only.
    const mode_t previous = ::umask(027);
    auto file = OffsetFile::Create(dir / "new.bin");
    ::umask(previous);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::filesystem::status(dir / "new.bin").permissions(), std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write |
                                                                          std::filesystem::perms::group_read);

    EXPECT_FALSE(OffsetFile::Create(dir / "missing" / "target.bin"));
    EXPECT_FALSE(OffsetFile::Create(dir.Path()));  // a folder is no file
    // An offset of 2^63 is beyond the largest signed file offset.
    EXPECT_FALSE(file->WriteAt(std::uint64_t{1} << 63, Bytes("x"))) << "beyond the largest offset";
}

}  // namespace
}  // namespace tessel::platform
