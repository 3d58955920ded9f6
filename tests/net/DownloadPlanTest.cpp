/*
 * Tests PlanDownload, which splits a file of a given size among threads into a first chunk and
 * further THTTPSegments. Each chunk is a multiple of 8192 bytes. Files of 50000 bytes or less and
 * single-thread plans get no extra segments. MissingRanges checks that the first chunk and the
 * segments together cover the file once, with no overlap.
 */
#include "net/DownloadPlan.h"

#include <gtest/gtest.h>

#include "net/MissingRanges.h"

namespace tessel {
namespace {

TEST(DownloadPlan, SegmentsFollowTheFirstOnChunkBoundaries) {
    const auto plan = PlanDownload(100000, 4);
    // 100000 / 4 = 25000 rounded down to a multiple of 8192 gives 24576; the last segment takes
    // the remaining 100000 − 73728 = 26272 bytes.
    EXPECT_EQ(plan.chunk, 24576u);
    EXPECT_EQ(plan.newSegments, (std::vector<THTTPSegment>{{24576, 0, 24576}, {49152, 0, 24576}, {73728, 0, 26272}}));
}

TEST(DownloadPlan, SmallFilesAndSingleThreadsAreNotSplit) {
    // 50000 bytes is not split, although 50001 is in the next test.
    EXPECT_TRUE(PlanDownload(50000, 8).newSegments.empty());
    EXPECT_TRUE(PlanDownload(0, 8).newSegments.empty());
    EXPECT_TRUE(PlanDownload(1'000'000, 1).newSegments.empty());
    EXPECT_TRUE(PlanDownload(1'000'000, 0).newSegments.empty());
    EXPECT_TRUE(PlanDownload(1'000'000, 4, 4).newSegments.empty());
}

TEST(DownloadPlan, EverySegmentStartsInsideTheFileAndTheyCoverItExactly) {
    struct Case {
        std::uint64_t size;
        int threads;
        std::size_t segments;
    };
    // Below 8192 bytes per thread the number of segments is one per 8192 bytes.
    const Case cases[] = {{50001, 16, 6},          {60000, 16, 7},    {100000, 4, 4},
                          {8192 * 10 + 1, 10, 10}, {268435456, 4, 4}, {1'000'003, 7, 7}};
    // For 50001 bytes and 16 threads, 3125 bytes per thread is below 8192, so the chunk is 8192
    // and 50001 / 8192 rounds down to 6 segments.
    for (const auto& c : cases) {
        const auto plan = PlanDownload(c.size, c.threads);
        ASSERT_EQ(plan.newSegments.size() + 1, c.segments) << c.size;
        EXPECT_EQ(plan.chunk % 8192, 0u);
        MissingRanges missing;
        missing.Reset(c.size);
        missing.Subtract(0, plan.chunk);  // the first segment
        for (const auto& segment : plan.newSegments) {
            EXPECT_LT(segment.startPos, c.size);
            EXPECT_GT(segment.length, 0u);
            // Subtract returns the bytes it removed, so anything short of the segment's length
            // means part of it was already covered.
            EXPECT_EQ(missing.Subtract(segment.startPos, segment.startPos + segment.length), segment.length)
                << "segments overlap in a file of " << c.size;
        }
        EXPECT_TRUE(missing.Empty()) << c.size;
    }
}

}  // namespace
}  // namespace tessel
