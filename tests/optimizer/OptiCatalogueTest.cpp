/*
 * Checks what BuildOptiCatalogue returns for an OptiFacts. It covers which item ids each
 * operating-system profile gets, that items arrive grouped by category with non-empty checks and
 * optimize lists, that system.6 gains a second write on the 5.1 profile, and how IoPageLockLimit
 * maps megabytes of memory to a lock limit. Ids reduces a catalogue to a set, so the tests compare
 * membership and count rather than order.
 */
#include "optimizer/OptiCatalogue.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Because the result is a set, a duplicated id shrinks its size and shows up in the count
// comparison against ProfileCase::count.
std::set<std::string> Ids(const OptiFacts& facts) {
    std::set<std::string> ids;
    for (const OptiItem& item : BuildOptiCatalogue(facts)) ids.insert(item.id);
    return ids;
}

// One profile: four values in OptiFacts' declaration order, ids that must appear, ids that must
// not, and the exact number of distinct ids expected.
struct ProfileCase {
    const char* label;
    OptiFacts facts;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::size_t count;
};

// The 6.0 profiles "Vista" and "2008" differ only in name, yet "2008" drops ui.5 to ui.7, so the
// name as well as the version numbers selects items.
TEST(OptiCatalogue, TheOsProfileDecidesTheItemSet) {
    const ProfileCase kCases[] = {
        {"7",
         {6, 1, "7", 4096},
         {"ui.6", "ui.7", "ui.8", "filesystem.1"},
         {"system.1", "system.2", "ui.3", "ui.5", "network.7", "network.8"},
         24},
        {"Vista",
         {6, 0, "Vista", 2048},
         {"ui.3", "ui.5", "ui.6", "ui.7", "filesystem.2"},
         {"system.1", "network.7"},
         26},
        {"2008", {6, 0, "2008", 2048}, {"ui.3"}, {"ui.5", "ui.6", "ui.7"}, 23},
        {"8", {6, 2, "8", 8192}, {"filesystem.1"}, {"ui.3", "ui.5", "ui.6", "ui.7"}, 22},
        {"XP",
         {5, 1, "XP", 512},
         {"system.1", "system.2", "ui.3", "network.7", "network.8"},
         {"ui.5", "ui.6", "ui.7", "filesystem.1", "filesystem.2"},
         25},
    };
    for (const ProfileCase& c : kCases) {
        const std::set<std::string> ids = Ids(c.facts);
        for (const std::string& id : c.present) EXPECT_TRUE(ids.contains(id)) << c.label << " lacks " << id;
        for (const std::string& id : c.absent) EXPECT_FALSE(ids.contains(id)) << c.label << " has " << id;
        // The exact count catches extra items that neither list mentions.
        EXPECT_EQ(ids.size(), c.count) << c.label;
    }
}

// Ids are unioned over three profiles, so items found on only some of them still count toward the
// 30.
TEST(OptiCatalogue, ThirtyItemsInFourCategoriesInDisplayOrder) {
    std::set<std::string> all;
    for (const OptiFacts& facts :
         {OptiFacts{5, 1, "XP", 512}, OptiFacts{6, 0, "Vista", 512}, OptiFacts{6, 1, "7", 512}}) {
        const std::vector<OptiItem> items = BuildOptiCatalogue(facts);
        // is_sorted with a projection onto category needs only non-decreasing category values, so
        // each category's items must sit together and in ascending category order.
        EXPECT_TRUE(std::ranges::is_sorted(items, {}, &OptiItem::category)) << facts.osName;
        for (const OptiItem& item : items) {
            all.insert(item.id);
            EXPECT_FALSE(item.checks.empty()) << item.id;
            EXPECT_FALSE(item.optimize.empty()) << item.id;
        }
    }
    EXPECT_EQ(all.size(), 30u);
}

TEST(OptiCatalogue, PreVistaProcessorItemWritesBothValues) {
    auto processor = [](const OptiFacts& facts) {
        for (OptiItem& item : BuildOptiCatalogue(facts)) {
            // Returns a copy of system.6; throwing makes a missing id fail the test instead of
            // yielding an empty item.
            if (item.id == "system.6") return item;
        }
        throw std::logic_error("no processor item");
    };
    EXPECT_EQ(processor({5, 1, "XP", 512}).optimize.size(), 2u);
    EXPECT_EQ(processor({6, 1, "7", 512}).optimize.size(), 1u);
}

TEST(OptiCatalogue, LockLimitFollowsPhysicalMemory) {
    const std::pair<std::uint64_t, std::uint32_t> kCases[] = {
        {0, 0x200000},    {64, 0x200000},   {65, 0x400000},    {96, 0x400000},    {128, 0x800000},   {192, 0x1000000},
        {256, 0x2000000}, {512, 0x4000000}, {1000, 0x4000000}, {1001, 0x8000000}, {1024, 0x8000000}, {65536, 0x8000000},
    };
    // The expectations put the steps at inclusive upper bounds: 64 gives 0x200000 but 65 gives
    // 0x400000, 1000 gives 0x4000000 but 1001 gives 0x8000000, and larger sizes stay at 0x8000000.
    for (const auto& [megabytes, limit] : kCases) EXPECT_EQ(IoPageLockLimit(megabytes), limit) << megabytes;
    // With 512 MB the system.5 write must carry 0x4000000, the same value the table expects for
    // 512.
    for (const OptiItem& item : BuildOptiCatalogue({6, 1, "7", 512})) {
        if (item.id == "system.5") {
            EXPECT_EQ(item.optimize.front().value.number, 0x4000000u);
        }
    }
}

}  // namespace
}  // namespace tessel
