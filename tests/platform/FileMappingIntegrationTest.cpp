/*
 * Tests FileMapping's named shared memory from the outside, by looking at the mapped bytes and at
 * each name's backing file under the fixture root's "shm" folder. The tests cover four areas. One
 * is how Create and Open resolve a name, and how many bytes each maps. Another is how a larger
 * Create grows the file. A third is that the file lasts until the last mapping object goes. The
 * last is that bytes are shared with a peer process started through IpcPeerProcess, including what
 * happens when such a peer is killed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/FileMapping.h"
#include "platform/IpcPeerProcess.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::IpcPeerProcess;
using test::kPeerWait;
using Result = FileMapping::Result;

// Also true for an empty span, since all_of on no elements is true.
bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Waits until another process has written `value` into `byte`.
bool WaitForByte(std::uint8_t& byte, std::uint8_t value) {
    const auto end = std::chrono::steady_clock::now() + kPeerWait;
    // The peer writes the byte from another process, so it is read through atomic_ref. Polling
    // every millisecond until kPeerWait passes lets a broken peer fail the test instead of hanging
    // it.
    while (std::atomic_ref<std::uint8_t>(byte).load() != value) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FileMappingTest : public ::testing::Test {
protected:
    std::filesystem::path FileOf(const std::string& name) const { return m_root.Path() / "shm" / name; }
    tessel::test::ScopedRuntimeRoot m_root;
};

TEST_F(FileMappingTest, ViewsOfOneNameShareTheirBytes) {
    constexpr std::size_t kSize = 4096 + 10;  // not a whole number of pages
    // kSize is 4106, one page and 10 bytes. The test checks that the file keeps that exact length
    // rather than being rounded up to whole pages.
    auto [first, result] = FileMapping::Create("Global\\SensorBlock", kSize);
    ASSERT_EQ(result, Result::Created);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Size(), kSize);
    EXPECT_TRUE(AllZero(first->View()));
    struct stat info {};
    ASSERT_EQ(::stat(FileOf("SensorBlock").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(kSize));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // "SensorBlock", "Global\\SensorBlock" and "Local\\SensorBlock" all name one file. A Create on
    // an existing name reports AlreadyExists and maps only the 100 bytes it asked for. An Open
    // without a size maps the whole file.
    auto [second, secondResult] = FileMapping::Create("SensorBlock", 100);  // a part of it
    ASSERT_EQ(secondResult, Result::AlreadyExists);
    EXPECT_EQ(second->Size(), 100u);
    auto whole = FileMapping::Open("Local\\SensorBlock");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Size(), kSize);

    // Offset 5 lies inside every view. Offset 4105 is past the first page and is reachable only
    // through the full-size views.
    first->View()[5] = 0x5A;
    EXPECT_EQ(second->View()[5], 0x5A);
    whole->View()[kSize - 1] = 0x77;
    EXPECT_EQ(first->View()[kSize - 1], 0x77);
}

TEST_F(FileMappingTest, SizesAreHonoured) {
    EXPECT_FALSE(FileMapping::Open("Missing"));
    EXPECT_FALSE(FileMapping::Open("Missing", 16));
    EXPECT_FALSE(std::filesystem::exists(FileOf("Missing")));
    // A zero size is refused outright rather than creating an empty file.
    EXPECT_EQ(FileMapping::Create("Empty", 0).second, Result::Failed);

    auto [small, result] = FileMapping::Create("Block", 64);
    ASSERT_EQ(result, Result::Created);
    small->View()[63] = 0x11;
    // Mapping past the end of the file would fault on access, so it is refused.
    EXPECT_FALSE(FileMapping::Open("Block", 65));
    EXPECT_TRUE(FileMapping::Open("Block", 64));

    // A larger Create grows the file: old bytes kept, new ones zero.
    auto [large, largeResult] = FileMapping::Create("Block", 8192);
    ASSERT_EQ(largeResult, Result::AlreadyExists);
    ASSERT_EQ(large->Size(), 8192u);
    EXPECT_EQ(large->View()[63], 0x11);
    EXPECT_TRUE(AllZero(large->View().subspan(64)));
    EXPECT_EQ(std::filesystem::file_size(FileOf("Block")), 8192u);
    EXPECT_TRUE(FileMapping::Open("Block", 8192));
}

TEST_F(FileMappingTest, FileGoesWithTheLastObject) {
    auto [creator, result] = FileMapping::Create("Shared", 32);
    ASSERT_EQ(result, Result::Created);
    auto opener = FileMapping::Open("Shared", 32);
    ASSERT_TRUE(opener);

    // Dropping the creator must not remove the file while the opener still holds it, so a later
    // Open still sees the byte the opener wrote.
    creator.reset();
    ASSERT_TRUE(std::filesystem::exists(FileOf("Shared")));
    opener->View()[0] = 0x42;
    auto later = FileMapping::Open("Shared", 32);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->View()[0], 0x42);

    opener.reset();
    later.reset();
    // After the last object goes, the file is removed, and a new Create with the same name starts
    // zeroed.
    EXPECT_FALSE(std::filesystem::exists(FileOf("Shared")));
    EXPECT_FALSE(FileMapping::Open("Shared"));
    auto [fresh, freshResult] = FileMapping::Create("Shared", 32);
    EXPECT_EQ(freshResult, Result::Created);
    EXPECT_TRUE(AllZero(fresh->View()));
}

TEST_F(FileMappingTest, ProcessesSeeEachOthersWrites) {
    // The peer is asked to hold "Monitor" at 64 bytes and to write 165 at offset 10. It prints its
    // Create result first, so reading "Created" ensures the mapping exists before it is opened
    // here.
    auto peer = IpcPeerProcess::Start("mapping_peer", {"hold", "Monitor", "64", "10", "165"});
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->ReadLine(), "Created");
    auto mine = FileMapping::Open("Monitor", 64);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(WaitForByte(mine->View()[10], 165));
    std::atomic_ref<std::uint8_t>(mine->View()[11]).store(60);
    EXPECT_EQ(peer->ReadLine(), "seen 60");

    // A holder that dies does not take the mapping from those that still have it open.
    peer->Kill();
    // This process still holds `mine`, so the mapping and the peer's byte survive the kill.
    auto [again, result] = FileMapping::Create("Monitor", 64);
    EXPECT_EQ(result, Result::AlreadyExists);
    EXPECT_EQ(again->View()[10], 165);
}

TEST_F(FileMappingTest, MappingOfDeadProcessesIsGone) {
    // A peer holds the mapping alone and is killed, which leaves its file behind.
    auto orphan = [&](const std::string& name) {
        auto peer = IpcPeerProcess::Start("mapping_peer", {"hold", name, "64", "10", "165"});
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->ReadLine(), "Created");
        peer->Kill();
        ASSERT_TRUE(std::filesystem::exists(FileOf(name)));
    };

    ASSERT_NO_FATAL_FAILURE(orphan("OpenedLater"));
    // An Open of a file that no live process holds fails, and it deletes the leftover file.
    EXPECT_FALSE(FileMapping::Open("OpenedLater", 64));
    EXPECT_FALSE(std::filesystem::exists(FileOf("OpenedLater")));

    ASSERT_NO_FATAL_FAILURE(orphan("CreatedLater"));
    auto [fresh, result] = FileMapping::Create("CreatedLater", 64);
    EXPECT_EQ(result, Result::Created);
    EXPECT_TRUE(AllZero(fresh->View()));
    // A peer started afterwards reports AlreadyExists, which shows that the recreated mapping is
    // the one others now share.
    auto peer = IpcPeerProcess::Start("mapping_peer", {"hold", "CreatedLater", "64", "10", "1"});
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->ReadLine(), "AlreadyExists");
}

}  // namespace
}  // namespace tessel::platform
