/*
 * Checks how a freed amount in kilobytes is worded, and how OptimizeMemory turns a before and
 * after memory reading plus the system's reclaim answer into a result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/MemoryOptimization.h"

namespace tessel {
namespace {

TEST(MemoryOptimization, FreedAmountIsWordedInKilobytesOrMegabytes) {
    struct Case {
        std::int64_t kilobytes;
        const char* text;
    };
    // 1023 stays in KB, 1024 switches to MB, and 1536 / 1024 gives 1.50 MB.
    const Case cases[] = {
        {0, "0.00 KB"},    {5, "5.00 KB"},     {1023, "1023.00 KB"}, {1024, "1.00 MB"},
        {1536, "1.50 MB"}, {-2048, "2.00 MB"},  // less available afterwards: the difference counts, not its sign
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFreedMemory(c.kilobytes), c.text) << c.kilobytes;
}

TEST(MemoryOptimization, ReportsTheMeasuredGainOnlyWhenTheSystemReclaimed) {
    std::vector<std::uint64_t> readings{100000, 103072};
    std::size_t next = 0;
    platform::ReclaimResult answer{platform::ReclaimStatus::Reclaimed, "/sys/fs/cgroup/user.slice", 1000, ""};
    // The first facility alternates the readings through `next`, and the second returns `answer`
    // by reference, so later changes to its status reach OptimizeMemory.
    const MemoryOptimizationFacilities facilities{[&] { return readings[next++ % 2]; }, [&] { return answer; }};

    auto result = OptimizeMemory(facilities);
    EXPECT_TRUE(result.reclaimed);
    EXPECT_EQ(result.freedKilobytes, 3072);
    EXPECT_EQ(result.message, "本次共优化物理内存: 3.00 MB");

    for (const auto status :
         {platform::ReclaimStatus::Unsupported, platform::ReclaimStatus::Denied, platform::ReclaimStatus::Failed}) {
        // Resetting `next` replays the same 3072 KB gain, yet any status other than Reclaimed must
        // report 0 freed.
        next = 0;
        answer.status = status;
        result = OptimizeMemory(facilities);
        EXPECT_FALSE(result.reclaimed);
        EXPECT_EQ(result.freedKilobytes, 0);
        EXPECT_NE(result.message.find("未能优化物理内存"), std::string::npos) << result.message;
    }
}

}  // namespace
}  // namespace tessel
