#include <gtest/gtest.h>

#include <string>

#include "ProbeTestSupport.h"
#include "probe/CpuInfo.h"
#include "probe/ProcStat.h"

namespace tessel::probe {
namespace {

using test::Machine;
using test::Put;

TEST(CpuInfo, FirstProcessorAndCounts) {
    // Two sockets of two cores each, hyper-threaded; the second block's values must not win.
    const std::string text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 94\n"
        "model name\t: Intel(R)  Core(TM)   i7-6700 CPU @ 3.40GHz \nstepping\t: 3\ncpu MHz\t\t: 799.987\n"
        "physical id\t: 0\ncore id\t\t: 0\nflags\t\t: fpu sse sse2 ida lm\n\n"
        "processor\t: 1\nmodel name\t: Other\nphysical id\t: 0\ncore id\t\t: 1\n\n"
        "processor\t: 2\nphysical id\t: 1\ncore id\t\t: 0\n\n"
        "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n";  // no final blank line
    const CpuInfoFacts facts = ParseCpuInfo(text);
    EXPECT_EQ(facts.modelName, "Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz");
    EXPECT_EQ(facts.vendorId, "GenuineIntel");
    EXPECT_EQ(facts.family, 6);
    EXPECT_EQ(facts.model, 94);
    EXPECT_EQ(facts.stepping, 3);
    EXPECT_DOUBLE_EQ(facts.megahertz, 799.987);
    EXPECT_EQ(facts.flags.count("ida"), 1u);
    EXPECT_EQ(facts.flags.size(), 5u);
    EXPECT_EQ(facts.processorCount, 4);
    EXPECT_EQ(facts.coreCount, 3);  // (0,0) (0,1) (1,0)

    const CpuInfoFacts empty = ParseCpuInfo("garbage without colons\n\n:\n");
    EXPECT_EQ(empty.processorCount, 0);
    EXPECT_TRUE(empty.modelName.empty());
    EXPECT_EQ(empty.family, -1);
}

TEST(CpuInfo, CpuLists) {
    struct Case {
        const char* list;
        int count;
    };
    const Case cases[] = {{"0-7\n", 8}, {"0", 1}, {"0-3,8,10-11", 7}, {"", 0}, {"3-1", 0}, {"a-b", 0}, {"0-3,", 0}};
    for (const auto& c : cases) EXPECT_EQ(CountCpuList(c.list), c.count) << c.list;
}

TEST(CpuInfo, CacheTexts) {
    constexpr std::uint64_t kKilo = 1024;
    const std::vector<CpuCache> caches = {
        {1, "Data", 48 * kKilo, 12, 6},
        {1, "Instruction", 32 * kKilo, 8, 6},
        {2, "Unified", 1280 * kKilo, 10, 6},
        {2, "Unified", 2 * kKilo * kKilo, 16, 2},
        {3, "Unified", 24 * kKilo * kKilo, 12, 1},
    };
    EXPECT_EQ(CacheText(caches, 1, "Data"), "6 x 48 KB, 12-way");
    // A hybrid processor: both kinds of level-2 cache, the more numerous first.
    EXPECT_EQ(CacheText(caches, 2, "Unified"), "6 x 1280 KB, 10-way + 2 x 2 MB, 16-way");
    EXPECT_EQ(CacheText(caches, 3, "Unified"), "24 MB, 12-way");  // one cache for all: no "1 x"
    EXPECT_EQ(CacheText(caches, 4, "Unified"), "");
    EXPECT_EQ(CacheText({{1, "Data", 32 * kKilo, 0, 2}}, 1, "Data"), "2 x 32 KB");  // ways unknown
}

TEST(CpuInfo, CachesCountDistinctSharingSets) {
    const auto caches = ReadCpuCaches(Machine("desktop"));
    // 16 threads, 8 cores: a level-1 cache per core (shared by two threads), one level-3 for all.
    EXPECT_EQ(CacheText(caches, 1, "Data"), "8 x 32 KB, 8-way");
    EXPECT_EQ(CacheText(caches, 3, "Unified"), "32 MB, 16-way");
    tessel::test::TempDir empty;
    EXPECT_TRUE(ReadCpuCaches(SysRoot(empty.Path().string())).empty());
}

TEST(CpuInfo, FeatureText) {
    CpuInfoFacts intel;
    intel.vendorId = "GenuineIntel";
    intel.flags = {"mmx",     "sse", "sse2", "pni",    "ssse3", "sse4_1", "sse4_2", "avx",   "avx2",
                   "avx512f", "fma", "aes",  "sha_ni", "lm",    "vmx",    "ida",    "3dnow", "sse4a"};
    const std::string text = CpuFeatureText(intel);
    // Too long for the record: the least telling names go, the ones the driver side looks for stay.
    EXPECT_LE(text.size(), 100u);
    EXPECT_NE(text.find("Turbo Boost"), std::string::npos);
    EXPECT_NE(text.find("x86-64, VT-x"), std::string::npos);
    EXPECT_EQ(text.find("SHA"), std::string::npos);

    CpuInfoFacts amd;
    amd.vendorId = "AuthenticAMD";
    amd.flags = {"sse2", "ida", "svm", "cpb"};
    EXPECT_EQ(CpuFeatureText(amd), "SSE2, AMD-V, Turbo Core");  // "ida" means Turbo Boost on Intel only
    intel.flags = {"sse2"};
    EXPECT_EQ(CpuFeatureText(intel), "SSE2");
    EXPECT_EQ(CpuFeatureText(CpuInfoFacts{}), "");
}

TEST(CpuInfo, CoreClockSources) {
    tessel::test::TempDir tree;
    const SysRoot root(tree.Path().string());
    CpuInfoFacts facts;
    facts.megahertz = 799.6;
    EXPECT_EQ(ReadCoreClock(root, facts), 800);  // only the current clock
    Put(tree / "sys/devices/system/cpu/cpufreq/policy0/cpuinfo_max_freq", "4200000\n");
    EXPECT_EQ(ReadCoreClock(root, facts), 4200);
    facts.modelName = "Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz";
    EXPECT_EQ(ReadCoreClock(root, facts), 3100);  // the rated clock before the turbo maximum
    Put(tree / "sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "2900000\n");
    EXPECT_EQ(ReadCoreClock(root, facts), 2900);
    EXPECT_EQ(ReadCoreClock(SysRoot(tree.Path().string() + "/missing"), CpuInfoFacts{}), 0);
}

TEST(CpuInfo, Generations) {
    struct Case {
        const char* vendor;
        int family;
        int model;
        int stepping;
        const char* codeName;  // nullptr: none
    };
    const Case cases[] = {
        {"GenuineIntel", 6, 0x9E, 9, "Kaby Lake"},     {"GenuineIntel", 6, 0x9E, 10, "Coffee Lake"},
        {"GenuineIntel", 6, 0x8E, 11, "Whiskey Lake"}, {"GenuineIntel", 6, 0x97, 2, "Alder Lake"},
        {"AuthenticAMD", 0x19, 0x21, 0, "Vermeer"},    {"AuthenticAMD", 6, 0x9E, 10, nullptr},
        {"GenuineIntel", 6, 0x01, 0, nullptr},         {"CentaurHauls", 6, 0x0F, 0, nullptr},
    };
    for (const auto& c : cases) {
        CpuInfoFacts facts;
        facts.vendorId = c.vendor;
        facts.family = c.family;
        facts.model = c.model;
        facts.stepping = c.stepping;
        const auto generation = LookupCpuGeneration(facts);
        if (c.codeName == nullptr) {
            EXPECT_FALSE(generation) << c.vendor << " " << c.model;
        } else {
            ASSERT_TRUE(generation) << c.codeName;
            EXPECT_EQ(generation->codeName, c.codeName);
        }
    }
    CpuInfoFacts virtualMachine;
    virtualMachine.vendorId = "GenuineIntel";
    virtualMachine.family = 6;
    virtualMachine.model = 0xA7;
    virtualMachine.flags = {"hypervisor"};
    EXPECT_FALSE(LookupCpuGeneration(virtualMachine));
}

TEST(ProcStat, BusyShareBetweenTwoReadings) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto before = ParseProcStat("cpu  100 0 50 800 50 0 0 0 40 0\ncpu0 1 2 3 4\nintr 5\n");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->busy, 150u);  // guest time is inside user already
    EXPECT_EQ(before->total, 1000u);
    const auto after = ParseProcStat("cpu  160 0 70 1080 80 5 5 10 0 0\n");
    ASSERT_TRUE(after);
    // Δbusy 100 (60 user, 20 system, 5 irq, 5 softirq, 10 steal) of Δtotal 410: 24.4 %.
    EXPECT_EQ(CpuUsagePercent(*before, *after), 24);
    EXPECT_EQ(CpuUsagePercent(*after, *after), 0);   // no time passed
    EXPECT_EQ(CpuUsagePercent(*after, *before), 0);  // counters went back
    EXPECT_EQ(CpuUsagePercent({0, 0}, {100, 100}), 100);

    EXPECT_FALSE(ParseProcStat("cpu0 1 2 3 4\n"));  // no aggregate line
    EXPECT_FALSE(ParseProcStat("cpu  1 2 x 4 5\n"));
    EXPECT_FALSE(ParseProcStat("cpu  1 2\n"));
    EXPECT_TRUE(ParseProcStat("cpu  1 2 3 4"));  // old kernels: four fields, no final newline
}

}  // namespace
}  // namespace tessel::probe
