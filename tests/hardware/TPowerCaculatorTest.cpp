/*
 * Tests for the hardware power table. They cover the text helpers that turn table rows into match
 * patterns, display names and watt values. They cover the size rounding and retried texts used
 * when a first search fails. They check loading from in-memory queries or a library folder, and
 * searching with `FindPowerItem`, including the per-category second tries and the models it makes
 * on demand. `QueriesOf` feeds hand-written rows through the same `PowerTableQueries` callbacks
 * the library answers. `NameOf` renders a search result as "vendor / model" so each expectation is
 * one string compare.
 */
#include "hardware/TPowerCaculator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessel {
namespace {

// A power table as the library would answer it: rows of category, vendor, model and value text.
struct Row {
    std::string category;
    std::string vendor;
    std::string model;
    // Kept as text, so loading can be tested against values that are not numbers, such as "many"
    // or an empty string.
    std::string value;
};

// Builds three lookups from the rows. A category key lists its vendors. "category_vendor" lists
// that vendor's models in row order. "category_vendor" + tab + model holds the value. For example,
// {"CPU","AMD",".*Ryzen","88"} gives names["CPU"]={"AMD"}, names["CPU_AMD"]={".*Ryzen"} and
// values["CPU_AMD\t.*Ryzen"]="88". A repeated model is listed twice but keeps only its last value.
PowerTableQueries QueriesOf(const std::vector<Row>& rows) {
    // Held by `shared_ptr` so the lambdas that capture them keep the maps alive after this
    // function returns.
    auto names = std::make_shared<std::map<std::string, std::vector<std::string>>>();
    auto values = std::make_shared<std::map<std::string, std::string>>();
    for (const Row& row : rows) {
        auto& vendors = (*names)[row.category];
        // A vendor with several models is listed once, in the order of its first row.
        if (std::find(vendors.begin(), vendors.end(), row.vendor) == vendors.end()) vendors.push_back(row.vendor);
        (*names)[row.category + "_" + row.vendor].push_back(row.model);
        (*values)[row.category + "_" + row.vendor + "\t" + row.model] = row.value;
    }
    PowerTableQueries queries;
    // An unknown key counts 0, so a category or vendor with no rows reads as empty.
    queries.nameCount = [names](const std::string& key) {
        const auto found = names->find(key);
        return found == names->end() ? 0 : static_cast<int>(found->second.size());
    };
    // `at()` throws `std::out_of_range` for an unknown key or an index past what `nameCount`
    // reported.
    queries.name = [names](const std::string& key, int index) -> std::optional<std::string> {
        return names->at(key).at(static_cast<std::size_t>(index));
    };
    // Rebuilds the tab-joined key used when filling `values`. An unknown pair throws rather than
    // returning `nullopt`.
    queries.value = [values](const std::string& key, const std::string& model) -> std::optional<std::string> {
        return values->at(key + "\t" + model);
    };
    return queries;
}

std::string NameOf(const TPowerItem* item) {
    if (item == nullptr) return "<none>";
    return item->vendor->vendorName + " / " + item->displayName;
}

// The pattern is the vendor followed by the model text, with the first bracket pair escaped.
// Memory reverses the order ("32.*" + "GB"). The display name drops the first wildcard marks and
// trims: "\W+14.*英寸" becomes "14 英寸", with the wildcard between number and unit turned into a
// blank.
TEST(PowerItemText, PatternAndDisplayName) {
    struct Case {
        const char* category;
        const char* vendor;
        const char* model;
        const char* pattern;
        const char* displayName;
    };
    const Case cases[] = {
        {"CPU", "AMD", ".*Ryzen 7 5800X", "AMD.*Ryzen 7 5800X", "Ryzen 7 5800X"},
        // Every blank of the vendor may be any run of non-word characters.
        {"CPU", "英特尔 酷睿2 至尊", "\\W+QX9650", "英特尔\\W+酷睿2\\W+至尊\\W+QX9650", "QX9650"},
        // Memory sizes come before their unit.
        {"Memory", "GB", "32.*", "32.*GB", "32"},
        // Only the first bracket pair is literal; only the first of each mark leaves the name.
        {"HardDisk", "ST", ".*(500 GB)", "ST.*\\(500 GB\\)", "500 GB"},
        {"HardDisk", "X", "(a)(b)", "X\\(a\\)(b)", "a(b)"},
        {"Video", "N", ".*a.*b", "N.*a.*b", "a.*b"},
        {"Monitor", "液晶", "\\W+14.*英寸", "液晶\\W+14.*英寸", "14 英寸"},
        {"Monitor", "CRT", "\\w+17", "CRT\\w+17", "17"},
        {"CPU", "V", "a\\dB", "Va\\dB", "adB"},
    };
    // The model text is streamed on failure so the failing case is identifiable.
    for (const Case& c : cases) {
        EXPECT_EQ(PowerItemPattern(c.category, c.vendor, c.model), c.pattern) << c.model;
        EXPECT_EQ(PowerItemDisplayName(c.model), c.displayName) << c.model;
    }
}

// After trimming blanks, the whole text must be one finite number. Zero and negatives pass here,
// while a trailing unit, empty text, words, "nan" and "inf" give `nullopt`.
TEST(PowerItemText, ValueTexts) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"142", 142},
        {" 2.5 ", 2.5},
        {"0", 0},
        {"-1", -1},
        {"12W", std::nullopt},
        {"", std::nullopt},
        {"watts", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParsePowerValue(text), value) << '"' << text << '"';
}

// Gives the smallest listed size strictly greater than the input, or the input itself when none is
// greater. So 128 moves to 192, while 768 and 1000 stay as they are.
TEST(PowerSizes, MemoryRoundsUpToTheNextListedSize) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 128}, {127, 128}, {128, 192}, {200, 256}, {256, 384}, {500, 512}, {767, 768}, {768, 768}, {1000, 1000},
    };
    for (const auto& [size, rounded] : cases) EXPECT_EQ(RoundMemorySize(size), rounded) << size;
}

// Same rule with the disk list: 250 moves to 320, 639 to 640, and 640 is already the largest
// listed size so it stays.
TEST(PowerSizes, DiskRoundsUpToTheNextListedSize) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 30}, {30, 40}, {200, 250}, {250, 320}, {500, 640}, {639, 640}, {640, 640}, {1000, 1000},
    };
    for (const auto& [size, rounded] : cases) EXPECT_EQ(RoundDiskSize(size), rounded) << size;
}

// Every digit in the text is joined in order: "DDR2 1000 MB" reads "2" then "1000", giving 21000.
// Text with no digits gives 0, and anything past 64 bits clamps to `INT64_MAX` instead of
// wrapping.
TEST(PowerSizes, JoinedDigitsSaturateBeyond64Bits) {
    EXPECT_EQ(JoinedDigits("DDR2 1000 MB"), 21000);
    EXPECT_EQ(JoinedDigits("no digits"), 0);
    EXPECT_EQ(JoinedDigits("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(JoinedDigits("9223372036854775808"), INT64_MAX);
    EXPECT_EQ(JoinedDigits("99999999999999999999999999 MB"), INT64_MAX);
}

// A memory text in MB, in either letter case, gets its rounded joined digits put in front. "200
// mb" gives 256, then a blank, then the text. "MB" alone reads 0 and rounds to 128. A clamped size
// is above every listed size so it is prefixed unrounded, and GB text is not retried.
TEST(PowerSizes, RetriedTexts) {
    const std::pair<const char*, std::optional<std::string>> memory[] = {
        {"1000 MB", "1000 1000 MB"},
        {"200 mb", "256 200 mb"},
        {"MB", "128 MB"},
        {"99999999999999999999 MB", "9223372036854775807 99999999999999999999 MB"},
        {"32 GB", std::nullopt},
    };
    for (const auto& [text, retried] : memory) EXPECT_EQ(RetriedMemoryText(text), retried) << text;

    // Only a GB size inside brackets is retried, with its number rounded up. A size with nothing
    // larger listed (640, 1000), a TB unit, an unbracketed size or an overflowing one gives
    // `nullopt`.
    const std::pair<const char*, std::optional<std::string>> disks[] = {
        {"Disk (250 GB)", "Disk (320 GB)"},
        // Every occurrence of the size changes, the model number's too.
        {"WDC WD2000JD (200 GB)", "WDC WD2500JD (250 GB)"},
        {"SSD ( 120gb / 固态硬盘)", "SSD ( 160gb / 固态硬盘)"},
        {"Disk (640 GB)", std::nullopt},
        {"Disk (1000 GB)", std::nullopt},
        {"Disk (1 TB)", std::nullopt},
        {"Disk 250 GB", std::nullopt},
        {"Disk (99999999999999999999999 GB)", std::nullopt},
    };
    for (const auto& [text, retried] : disks) EXPECT_EQ(RetriedDiskText(text), retried) << text;
}

// Monitor rows come first here, yet CPU is listed first, so category order is the caculator's own.
// A category name it does not list, like "Unknown", is not loaded.
TEST(PowerTableLoading, CategoriesInOrderWithoutEmptyOnesAndNumbersOnly) {
    const auto caculator = TPowerCaculator::FromQueries(QueriesOf({
        {"Monitor", "CRT", "\\W+17.*英寸", "80"},
        {"CPU", "AMD", ".*Ryzen 5 5600", "88"},
        {"CPU", "AMD", ".*Broken", "many"},
        {"CPU", "AMD", ".*Empty", ""},
        {"CPU", "AMD", ".*Half", "2.5"},
        {"Unknown", "X", "Y", "1"},
    }));
    std::vector<std::string> names;
    for (const auto& category : caculator.Categories()) names.push_back(category->name);
    // No other category has rows, so only these two appear; an empty category is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"CPU", "Monitor"}));
    const TPowerCategory* cpu = caculator.Category("CPU");
    ASSERT_NE(cpu, nullptr);
    ASSERT_EQ(cpu->vendors.size(), 1u);
    const auto& items = cpu->vendors[0]->items;
    // ".*Broken" ("many") and ".*Empty" ("") are dropped, leaving ".*Ryzen 5 5600" and ".*Half".
    ASSERT_EQ(items.size(), 2u) << "a value that is not a number drops its model";
    EXPECT_EQ(items[0]->displayName, "Ryzen 5 5600");
    EXPECT_EQ(items[0]->power, 88);
    EXPECT_EQ(items[1]->power, 2.5);
    // Each item points back to its owning vendor object, and the vendor records its category name.
    EXPECT_EQ(items[1]->vendor, cpu->vendors[0].get());
    EXPECT_EQ(cpu->vendors[0]->categoryName, "CPU");
}

TEST(PowerTableLoading, AMissingLibraryLeavesTheTableEmpty) {
    // Loading from a folder that does not exist yields an empty table instead of failing the test.
    const auto caculator = TPowerCaculator::FromLibrary(std::filesystem::path(TESSEL_FIXTURE_DIR) / "no-such-folder");
    EXPECT_TRUE(caculator.Categories().empty());
}

// Row order matters: "RTX 3060 Ti" precedes "RTX 3060" so the longer model is tried first. ".*(320
// GB" stays a valid pattern because its first "(" is escaped.
class PowerSearch : public ::testing::Test {
protected:
    TPowerCaculator m_caculator = TPowerCaculator::FromQueries(QueriesOf({
        {"Video", "NVIDIA", ".*RTX 3060 Ti", "200"},
        {"Video", "NVIDIA", ".*RTX 3060", "170"},
        {"Video", "Intel", ".*[Arc", "150"},  // malformed
        {"Video", "Intel", ".*Arc A770", "225"},
        {"Video", "英特尔", ".*GMA", "10"},
        {"CPU", "AMD", ".*Ryzen 7 5800X", "142"},
        {"CPU", "英特尔 酷睿2", "\\W+E8400", "65"},
        {"Chipset", "AMD", ".*SB7", "25"},
        {"Memory", "GB", "32.*", "10"},
        {"Memory", "MB", "1000.*", "2"},
        {"Memory", "MB", "256.*", "2"},
        {"HardDisk", "WDC", ".*WD2500", "8"},
        {"HardDisk", "ST", ".*(320 GB", "7"},
        {"Monitor", "液晶", "\\W+14.*英寸", "5"},
    }));
};

// Models are tried in table order with letter case ignored. "rtx 3060 lite hash rate" fails the Ti
// pattern and falls through to "RTX 3060". A category that is not loaded gives `nullptr`.
TEST_F(PowerSearch, FirstMatchingModelIgnoringLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"NVIDIA GA103 [GeForce RTX 3060 Ti]", "NVIDIA / RTX 3060 Ti"},
        {"nvidia ga106 [geforce rtx 3060 lite hash rate]", "NVIDIA / RTX 3060"},
        // The malformed pattern before it is no match, and the search goes on.
        {"Intel DG2 [Arc A770]", "Intel / Arc A770"},
        {"AMD Navi 23", "<none>"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(NameOf(m_caculator.FindPowerItem("Video", text)), expected);
    EXPECT_EQ(m_caculator.FindPowerItem("Nothing", "NVIDIA RTX 3060"), nullptr);
}

// Each second try depends on the category. An Intel video text is tried as the "英特尔" vendor. ATI
// chipsets are tried as AMD. A memory size is rounded up (200 MB finds "256.*"), and a bracketed
// disk size is rounded up (250 GB finds "(320 GB"; "WD2000" becomes "WD2500"). 640 GB has nothing
// larger to try.
TEST_F(PowerSearch, EachCategoryTriesOnceMoreItsOwnWay) {
    struct Case {
        const char* category;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Video", "Intel 82945G/GZ GMA", "英特尔 / GMA"},
        {"Video", "Matrox GMA", "<none>"},
        {"Chipset", "ATI SB700/SB800 LPC", "AMD / SB7"},
        {"Chipset", "VIA SB700", "<none>"},
        {"Memory", "1000 MB", "MB / 1000"},
        {"Memory", "200 MB", "MB / 256"},
        {"Memory", "200 GB", "<none>"},
        {"HardDisk", "ST3250310AS (250 GB)", "ST / 320 GB"},
        {"HardDisk", "WDC WD2000JS (200 GB)", "WDC / WD2500"},
        {"HardDisk", "WDC WD6400AAKS (640 GB)", "<none>"},
        // A fallback belongs to its category alone.
        {"CPU", "Intel 82945G/GZ GMA", "<none>"},
        {"HardDisk", "200 MB", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameOf(m_caculator.FindPowerItem(c.category, c.text)), c.expected) << c.category << " " << c.text;
    }
}

// No table row matches this text, yet an item is made with 105 W. It is joined to the table's
// existing "英特尔 酷睿2" vendor, not a new one.
TEST_F(PowerSearch, TheQuadCoreModelIsMadeOnce) {
    TPowerItem* first = m_caculator.FindPowerItem("CPU", "英特尔 酷睿2 四核 @ 2.40GHz");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NameOf(first), "英特尔 酷睿2 / 四核");
    EXPECT_EQ(first->power, 105);
    // A later search with the same text in another letter case returns the same pointer, so the
    // item is not made again. A different clock speed makes nothing.
    EXPECT_EQ(m_caculator.FindPowerItem("CPU", "英特尔 酷睿2 四核 @ 2.40ghz"), first);
    EXPECT_EQ(m_caculator.FindPowerItem("CPU", "英特尔 酷睿2 四核 @ 2.66GHz"), nullptr);
    const auto& vendors = m_caculator.Category("CPU")->vendors;
    EXPECT_EQ(vendors.size(), 2u) << "attached to the vendor the table has";
    EXPECT_EQ(vendors[1]->items.size(), 2u);
}

// `PowerMachineFacts` carries the monitor name and whether the panel is flat. A default monitor
// gets a made item: 18 W under 液晶 for a flat panel, 64 W under a new CRT vendor otherwise. Each is
// made once and returned again on repeat searches.
TEST_F(PowerSearch, TheDefaultMonitorIsMadeOncePerKind) {
    const PowerMachineFacts flat{"默认监视器", true};
    const PowerMachineFacts crt{"默认监视器 (17.0 英寸)", false};
    TPowerItem* panel = m_caculator.FindPowerItem("Monitor", "液晶 ", flat);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(NameOf(panel), "液晶 / 默认监视器");
    EXPECT_EQ(panel->power, 18);
    EXPECT_EQ(m_caculator.FindPowerItem("Monitor", "液晶 ", flat), panel);
    TPowerItem* tube = m_caculator.FindPowerItem("Monitor", "CRT 17.0 英寸", crt);
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(NameOf(tube), "CRT / 默认监视器");
    EXPECT_EQ(tube->power, 64);
    EXPECT_EQ(m_caculator.FindPowerItem("Monitor", "CRT 17.0 英寸", crt), tube);
    EXPECT_EQ(m_caculator.Category("Monitor")->vendors.size(), 2u) << "CRT was made beside 液晶, once";
    // A monitor name other than the default one makes nothing.
    EXPECT_EQ(m_caculator.FindPowerItem("Monitor", "液晶 ", {"DEL D0A2", true}), nullptr);
    // A display found in the table needs nothing made.
    EXPECT_EQ(NameOf(m_caculator.FindPowerItem("Monitor", "液晶 14.0 英寸", flat)), "液晶 / 14 英寸");
}

// With no categories loaded, neither the quad-core CPU nor the default monitor is made. Making
// needs an existing category to attach to.
TEST(PowerSearchEmpty, NothingIsMadeWithoutItsCategory) {
    TPowerCaculator empty;
    EXPECT_EQ(empty.FindPowerItem("CPU", "英特尔 酷睿2 四核 @ 2.40GHz"), nullptr);
    EXPECT_EQ(empty.FindPowerItem("Monitor", "液晶 ", {"默认监视器", true}), nullptr);
    EXPECT_TRUE(empty.Categories().empty());
}

// The table of Kestrix5.dll, loaded as the page loads it.
class ShippedPowerTable : public ::testing::Test {
protected:
    // Reads the table from the build output folder, so this fixture depends on the built library
    // being present.
    TPowerCaculator m_caculator = TPowerCaculator::FromLibrary(TESSEL_PROGRAM_BUILD_DIR);
};

// Every shipped item must have a valid matcher and a positive power. Each must also be the item
// found for its own vendor and display name. At least 300 models must be checked so an almost
// empty load cannot pass.
TEST_F(ShippedPowerTable, EveryModelIsFoundByItsOwnName) {
    // A model that an earlier one shadows ("RX 6600" listed before "RX 6600 XT") could never be
    // found; each must be the first match for its vendor and name.
    ASSERT_EQ(m_caculator.Categories().size(), 6u);
    int models = 0;
    for (const auto& category : m_caculator.Categories()) {
        for (const auto& vendor : category->vendors) {
            for (const auto& item : vendor->items) {
                ++models;
                EXPECT_TRUE(item->matcher && item->matcher->Valid()) << item->pattern;
                EXPECT_GT(item->power, 0) << item->pattern;
                // Memory patterns put the size before the vendor (see `PowerItemPattern`), so the
                // search text is built in that same order.
                const std::string text = category->name == "Memory" ? item->displayName + " " + vendor->vendorName
                                                                    : vendor->vendorName + " " + item->displayName;
                // On failure, the message also names the item that was found instead, which shows
                // the earlier model shadowing this one.
                EXPECT_EQ(m_caculator.FindPowerItem(category->name, text), item.get())
                    << text << " finds " << NameOf(m_caculator.FindPowerItem(category->name, text));
            }
        }
    }
    EXPECT_GE(models, 300);
}

// Search texts in the shapes the hardware service reports, each with the item the shipped table
// must give. Several of these only match after a category's second try or after a made item.
TEST_F(ShippedPowerTable, TextsTheServiceReports) {
    struct Case {
        const char* category;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // The desktop replay machine.
        {"CPU", "AMD Ryzen 7 5800X 8-Core Processor", "AMD / Ryzen 7 5800X"},
        {"Video", "AMD Navi 23 [Radeon RX 6600/6600 XT/6600M]", "AMD / RX 6600"},
        {"Chipset", "AMD Matisse/Vermeer", "AMD / Matisse"},
        {"Memory", "32 GB", "GB / 32"},
        {"HardDisk", "WD_BLACK SN850X 1000GB (1 TB)", "WD / SN850X"},
        // The laptop replay machine.
        {"CPU", "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "Intel / i7-1165G7"},
        {"Video", "Intel TigerLake-LP GT2 [Iris Xe Graphics]", "Intel / Iris Xe"},
        {"Chipset", "Intel Tiger Lake-LP LPC Controller", "Intel / Tiger Lake"},
        {"Memory", "16 GB", "GB / 16"},
        {"HardDisk", "SAMSUNG MZVLB512HBJQ-000L7 (512 GB)", "Samsung / MZVL"},
        {"Monitor", "液晶 14.0 英寸", "液晶 / 14 英寸"},
        // Other texts of the same shapes.
        {"CPU", "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", "Intel / i7-8700K"},
        {"CPU", "12th Gen Intel(R) Core(TM) i7-12700H", "Intel / i7-12700H"},
        {"CPU", "Intel(R) Pentium(R) CPU G4560 @ 3.50GHz", "Intel / G4560"},
        {"CPU", "AMD Ryzen 5 5600X3D 6-Core Processor", "AMD / Ryzen 5 5600X3D"},
        {"Video", "NVIDIA AD104 [GeForce RTX 4070 Ti]", "NVIDIA / RTX 4070 Ti"},
        {"Video", "NVIDIA GA106M [GeForce RTX 3060 Mobile / Max-Q]", "NVIDIA / RTX 3060 Mobile"},
        {"Video", "Intel CometLake-S GT2 [UHD Graphics 630]", "Intel / UHD Graphics 6"},
        {"Video", "Intel 82G33/G31 Express Integrated Graphics Controller", "Intel / Integrated Graphics"},
        {"Chipset", "Intel Z390 Chipset LPC/eSPI Controller", "Intel / Z390"},
        {"Chipset", "Intel H610 Chipset LPC/eSPI Controller", "Intel / H610"},
        {"Chipset", "ATI SBx00 PCI to LPC Bridge", "AMD / SBx00"},
        {"Memory", "512 MB", "MB / 512"},
        {"Memory", "200 MB", "MB / 256"},
        {"HardDisk", "ST2000DM008-2FR102 (2 TB)", "ST / DM0"},
        {"HardDisk", "KINGSTON SA400S37480G (480 GB / 固态硬盘)", "Kingston / SA400"},
        {"HardDisk", "CT500P3SSD8 (500 GB / 固态硬盘)", "CT / P3"},
        {"Monitor", "CRT 17.0 英寸", "CRT / 17 英寸"},
    };
    // Category and text are streamed so a failing case can be told apart from the rest.
    for (const Case& c : cases) {
        EXPECT_EQ(NameOf(m_caculator.FindPowerItem(c.category, c.text)), c.expected) << c.category << " " << c.text;
    }
}

}  // namespace
}  // namespace tessel
