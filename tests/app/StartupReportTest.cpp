/*
 * Checks the startup report text. Byte sizes use binary units, with one decimal only when the
 * value is not whole. Report rows are built from StartupFacts, and unknown facts leave their rows
 * out. The hardware detection row appears only while the service is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/StartupReport.h"

namespace tessel {
namespace {

TEST(StartupReport, ByteSizesUseBinaryUnitsAndAPoint) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // 3 << 39 is 1.5 × 2^40, so it shows as "1.5 TB". 1536 << 20 is 1.5 × 2^30, giving "1.5 GB".
    // Whole values drop the point, and anything below 1024 stays in bytes.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {16ULL << 30, "16 GB"},
        {(3ULL << 39), "1.5 TB"},
        {1536ULL << 20, "1.5 GB"},
        {250ULL << 30, "250 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(StartupReport, ShowsWhatIsKnownAndSaysWhatIsMissing) {
    StartupFacts facts;
    facts.fileVersion = "1.0.0.1";
    facts.timestamp = "2026-12-13 01:02:03";
    facts.memoryTotalBytes = 8ULL << 30;
    facts.memoryAvailableBytes = 6ULL << 30;
    facts.memoryLoadPercent = 25;
    // Of 100 GB total, the 40 GB given last is what the available-space row shows.
    facts.volumes.push_back({"/", "/dev/vda1", 100ULL << 30, 40ULL << 30});
    facts.powerSource = "交流电源";
    const auto lines = BuildStartupReport(facts);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("  软件:             Tessel 1.0.0.1"));
    EXPECT_TRUE(has("  物理内存:         8 GB"));
    EXPECT_TRUE(has("  内存使用率:       25%"));
    EXPECT_TRUE(has("  可用空间:         40 GB"));
    EXPECT_TRUE(has("  供电方式:         交流电源"));
    EXPECT_TRUE(has("  硬件检测:         不可用：程序目录中没有硬件检测服务 KestrixService.exe"));
    // Unknown facts produce no rows rather than invented values.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("屏幕") != std::string::npos; }));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("电池电量") != std::string::npos; }));

    // Once serviceInstalled is set, the hardware detection row disappears entirely rather than
    // changing its text.
    facts.serviceInstalled = true;
    const auto withService = BuildStartupReport(facts);
    EXPECT_FALSE(std::any_of(withService.begin(), withService.end(),
                             [](const std::string& l) { return l.find("硬件检测") != std::string::npos; }));
}

}  // namespace
}  // namespace tessel
