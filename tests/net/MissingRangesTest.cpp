/*
 * Tests MissingRanges, which tracks the half-open byte ranges of a file not yet written. Reset
 * sets the whole size as missing. Subtract removes a written span and returns how many bytes were
 * newly covered, so repeated writes are not counted twice. MissingBytes and Empty reflect what is
 * left.
 */
#include "net/MissingRanges.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using Ranges = std::vector<MissingRanges::Range>;

TEST(MissingRanges, WritesTrimSplitAndRemoveRanges) {
    MissingRanges missing;
    // After Reset(100) a single range [0, 100) is missing.
    missing.Reset(100);
    EXPECT_EQ(missing.Subtract(40, 60), 20u);  // inside: split
    EXPECT_EQ(missing.Ranges(), (Ranges{{0, 40}, {60, 100}}));
    // This removes [30, 40) and [60, 70), 20 bytes, since [40, 60) is already gone.
    EXPECT_EQ(missing.Subtract(30, 70), 20u);  // across the gap: trims both sides
    EXPECT_EQ(missing.Ranges(), (Ranges{{0, 30}, {70, 100}}));
    EXPECT_EQ(missing.Subtract(0, 10), 10u);    // front
    // The span is clipped at the size of 100, so only [90, 100) counts.
    EXPECT_EQ(missing.Subtract(90, 120), 10u);  // end, past the file
    EXPECT_EQ(missing.Ranges(), (Ranges{{10, 30}, {70, 90}}));
    EXPECT_EQ(missing.MissingBytes(), 40u);
    // Only [10, 30) and [70, 90), 40 bytes, are still missing inside [5, 95).
    EXPECT_EQ(missing.Subtract(5, 95), 40u);  // covers everything left
    EXPECT_TRUE(missing.Empty());
}

TEST(MissingRanges, BytesWrittenTwiceCountOnce) {
    MissingRanges missing;
    missing.Reset(50);
    EXPECT_EQ(missing.Subtract(0, 30), 30u);
    EXPECT_EQ(missing.Subtract(10, 20), 0u);
    // [25, 30) was already covered, so only [30, 40) counts.
    EXPECT_EQ(missing.Subtract(25, 40), 10u);
    // An empty span covers nothing.
    EXPECT_EQ(missing.Subtract(40, 40), 0u);
    EXPECT_EQ(missing.Ranges(), (Ranges{{40, 50}}));
}

TEST(MissingRanges, ManySegmentsInAnyOrder) {
    MissingRanges missing;
    missing.Reset(1000);
    std::uint64_t covered = 0;
    // Chunks of 10 bytes written in a scattered order, some twice.
    for (std::uint64_t step : {7, 3, 9, 1}) {
        // The four steps write the 10-byte chunks whose index ends in 7, 3, 9 and 1, which is 40
        // chunks or 400 bytes.
        for (std::uint64_t i = step; i < 100; i += 10) covered += missing.Subtract(i * 10, i * 10 + 10);
    }
    // What was covered plus what is missing must always make up the whole size.
    EXPECT_EQ(covered + missing.MissingBytes(), 1000u);
    // Writing every chunk again adds only the 600 bytes still missing, which brings the total to
    // exactly 1000.
    for (std::uint64_t i = 0; i < 100; ++i) covered += missing.Subtract(i * 10, i * 10 + 10);
    EXPECT_EQ(covered, 1000u);
    EXPECT_TRUE(missing.Empty());
}

}  // namespace
}  // namespace tessel
