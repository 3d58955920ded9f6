/*
 * Tests how scan maps are saved and compared. EncodeScanMap and DecodeScanMap must round-trip, and
 * decoding must refuse bytes damaged at known offsets. ScanMapCsv must write one line per block,
 * and SlowerSince must compare two scans only when they cover the same disk and range.
 * ScanMapStore must keep the latest map of each disk and range, under file names that stay inside
 * its folder. Map fixes the identity fields, so each test varies only the classes and latencies.
 */
#include "diskcheck/ScanMap.h"

#include <gtest/gtest.h>

#include "base/ByteOrder.h"
#include "diskcheck/DiskCheckRules.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

ScanMap Map(std::vector<std::uint8_t> classes, std::vector<std::uint32_t> latencies) {
    ScanMap map;
    map.model = "ST500DM002-1BD142";
    map.serial = "Z3T1ABCD";
    map.device = "sda2";
    map.date = "2026-12-14 03:20:00";
    map.startOffset = 1048576;
    map.blockSize = kCheckBlockSize;
    // The last block is short: with 3 classes, the end is start + 2 × 262144 + 4096.
    map.endOffset = map.startOffset + (classes.size() - 1) * kCheckBlockSize + 4096;  // a short last block
    map.classes = std::move(classes);
    map.latencies = std::move(latencies);
    return map;
}

TEST(ScanMap, SavedBytesReadBackAsTheSameMap) {
    const ScanMap map = Map({1, 2, 7, 5}, {900, 4100, 0, 350000});
    const auto bytes = EncodeScanMap(map);
    const auto back = DecodeScanMap(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->model, map.model);
    EXPECT_EQ(back->serial, map.serial);
    EXPECT_EQ(back->device, map.device);
    EXPECT_EQ(back->date, map.date);
    EXPECT_EQ(back->startOffset, map.startOffset);
    EXPECT_EQ(back->endOffset, map.endOffset);
    EXPECT_EQ(back->classes, map.classes);
    EXPECT_EQ(back->latencies, map.latencies);
}

TEST(ScanMap, MalformedFilesAreRefused) {
    const auto good = EncodeScanMap(Map({1, 2, 3}, {1, 2, 3}));
    // Offsets of the layout: magic 8, version 4, four texts (4 + length), three u64, the count.
    const std::size_t textsEnd = 12 + (4 + 17) + (4 + 8) + (4 + 4) + (4 + 19);
    // Three u64 fields follow the texts: the start at +0, the end at +8 and the block size at +16.
    // The u64 block count therefore sits at 76 + 24 = 100.
    const std::size_t countOffset = textsEnd + 24;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"newer version", [](auto& b) { b[8] = 2; }},
        {"text longer than the file", [](auto& b) { WriteLe<std::uint32_t>(b, 12, 0x7FFFFFFF); }},
        {"class 0", [&](auto& b) { b[countOffset + 8] = 0; }},
        {"class 8", [&](auto& b) { b[countOffset + 9] = 8; }},
        {"more blocks than the range holds",
         [&](auto& b) {
             // Claims 4 blocks where the range holds 3. The five appended bytes lengthen the file,
             // so the refusal can only come from the range check.
             WriteLe<std::uint64_t>(b, countOffset, 4);
             b.insert(b.end(), 5, 1);
         }},
        {"count past the end", [&](auto& b) { WriteLe<std::uint64_t>(b, countOffset, 2); }},
        {"huge count", [&](auto& b) { WriteLe<std::uint64_t>(b, countOffset, UINT64_MAX / 2); }},
        {"block size 0", [&](auto& b) { WriteLe<std::uint64_t>(b, textsEnd + 16, 0); }},
        {"end before start", [&](auto& b) { WriteLe<std::uint64_t>(b, textsEnd + 8, 0); }},
        {"trailing byte", [](auto& b) { b.push_back(0); }},
        {"cut short", [](auto& b) { b.pop_back(); }},
    };
    // The undamaged bytes must decode; only then does each refusal below come from its damage.
    ASSERT_TRUE(DecodeScanMap(good).has_value());
    for (const Case& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(DecodeScanMap(bytes).has_value()) << c.name;
    }
    EXPECT_FALSE(DecodeScanMap({}).has_value());
}

TEST(ScanMap, CsvHasOneLinePerBlockWithItsOffsetAndTime) {
    // Each offset is startOffset + block × 262144, and the last block is only 4096 bytes long.
    // Latencies print as milliseconds with three decimals, so 612345 becomes 612.345. Each line
    // ends in CRLF.
    const std::string csv = ScanMapCsv(Map({1, 7, 6}, {2500, 0, 612345}));
    EXPECT_EQ(csv,
              "block,offset,bytes,class,title,latency_ms\r\n"
              "0,1048576,262144,1,优良,2.500\r\n"
              "1,1310720,262144,7,损坏,0.000\r\n"
              "2,1572864,4096,6,严重,612.345\r\n");
}

TEST(ScanMap, SlowerSinceListsBlocksWhoseClassRose) {
    // Only block 1 rises, from class 1 to class 4. Block 2 gets slower but stays in class 2, block
    // 3 drops from 5 to 3, and block 4 stays unreadable in class 7.
    const ScanMap before = Map({1, 1, 2, 5, 7}, {1000, 1000, 5000, 200000, 0});
    const ScanMap now = Map({1, 4, 2, 3, 7}, {900, 45000, 6000, 20000, 0});
    const auto slower = SlowerSince(before, now);
    ASSERT_EQ(slower.size(), 1u);
    EXPECT_EQ(slower[0].block, 1u);
    EXPECT_EQ(slower[0].classBefore, 1);
    EXPECT_EQ(slower[0].classNow, 4);
    EXPECT_EQ(slower[0].latencyNow, 45000u);

    // Only blocks both scans read are compared; a newly unreadable block is slower.
    const ScanMap shorter = Map({1, 1}, {1, 1});
    ScanMap longer = Map({1, 1, 7}, {1, 1, 0});
    // With the end offsets made equal, the ranges match, and only the two blocks both scans read
    // are compared; both stay in class 1.
    longer.endOffset = shorter.endOffset;
    EXPECT_TRUE(SlowerSince(shorter, longer).empty());
    ScanMap failing = Map({1, 7}, {1, 0});
    // Block 1 goes from class 1 to class 7, which counts as one slower block.
    EXPECT_EQ(SlowerSince(shorter, failing).size(), 1u);

    // Another disk, or another range of the same disk, is not compared.
    ScanMap other = now;
    other.serial = "OTHER";
    EXPECT_TRUE(SlowerSince(before, other).empty());
    other = now;
    other.startOffset = 0;
    EXPECT_TRUE(SlowerSince(before, other).empty());
}

TEST(ScanMapStore, KeepsTheLatestMapOfEachRange) {
    test::TempDir dir;
    const ScanMapStore store(dir / "DiskScans");
    const ScanMap first = Map({1, 1, 1}, {1000, 1000, 1000});
    // A fresh store has no earlier map to offer.
    EXPECT_FALSE(store.Previous(first).has_value());
    ASSERT_TRUE(store.Save(first));
    ScanMap second = Map({1, 6, 1}, {1000, 700000, 1000});
    second.date = "2026-12-15 10:00:00";
    const auto previous = store.Previous(second);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(previous->date, first.date);
    ASSERT_TRUE(store.Save(second));
    // Saving the second map replaced the first one for this disk and range, so the lookup now
    // returns the later date.
    EXPECT_EQ(store.Previous(first)->date, second.date);
    ScanMap otherDisk = first;
    otherDisk.serial = "ANOTHER";
    EXPECT_FALSE(store.Previous(otherDisk).has_value());

    // Names from the disk cannot leave the folder.
    ScanMap hostile = first;
    hostile.model = "../../etc";
    hostile.serial = "/passwd";
    // The model and serial go into the file name, yet the name keeps no slash and does not start
    // with a dot.
    EXPECT_EQ(ScanMapFileName(hostile).find('/'), std::string::npos);
    EXPECT_NE(ScanMapFileName(hostile).front(), '.');
}

}  // namespace
}  // namespace tessel
