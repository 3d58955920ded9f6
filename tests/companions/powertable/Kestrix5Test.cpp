/*
 * Checks that a vendor library serves exactly the rows of the tab-separated power table in the
 * source tree, and how its exports behave on misses and around init and finit. The fixture loads
 * the library and resolves five exports by name. Names lists a key by asking the count export once
 * and then the name export for each index. Keys have two levels: a category key lists vendors, and
 * a "category_vendor" key lists models, whose wattage the value export returns for that key and
 * model. The tests expect reads to answer only while init calls outnumber finit calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "companions/vendor/VendorLibrary.h"

namespace tessel::powertable {
namespace {

using InitFunction = void (*)();
using CountFunction = int (*)(const char*);
using NameFunction = const char* (*)(const char*, int);
using ValueFunction = const char* (*)(const char*, const char*);

// The top-level keys walked row for row; source.names.at throws for any of them that has no row in
// the table file.
const char* const kCategories[] = {"Video", "CPU", "Chipset", "Memory", "HardDisk", "Monitor"};

class Kestrix5Test : public ::testing::Test {
protected:
    // A count of zero or less yields an empty list. A null name becomes "<null>", so the
    // comparison with the table fails visibly instead of building a string from a null pointer.
    std::vector<std::string> Names(const std::string& key) const {
        std::vector<std::string> names;
        const int count = m_count(key.c_str());
        for (int i = 0; i < count; ++i) {
            const char* name = m_name(key.c_str(), i);
            names.emplace_back(name == nullptr ? "<null>" : name);
        }
        return names;
    }

    // Declared before the function pointers because members initialize in declaration order and
    // their initializers call Export on it; every test asserts all five pointers are non-null
    // before calling any.
    vendor::VendorLibrary m_library{"Kestrix5.dll"};
    InitFunction m_init = m_library.Export<InitFunction>("InitPowerData");
    CountFunction m_count = m_library.Export<CountFunction>("GetPowerItemNameCount");
    NameFunction m_name = m_library.Export<NameFunction>("GetPowerItemName");
    ValueFunction m_value = m_library.Export<ValueFunction>("GetPowerItemValue");
    InitFunction m_finit = m_library.Export<InitFunction>("FinitPowerData");
};

// The rows of the table file in the tree, as the library should serve them.
struct SourceTable {
    std::vector<std::string> categories;
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> values;  // "key\tmodel" -> watts
    int rows = 0;
};

// Fields are split on tabs, so a row is category, vendor, model, watts. Blank lines and lines
// starting with '#' are skipped, and any other line without exactly four fields is a test failure.
// Vendors are kept once each in first-seen order and models in file order; a repeated model
// overwrites its value yet still counts as a row. Example: "CPU\tV\tM\t65" adds V under "CPU", M
// under "CPU_V", and "65" under "CPU_V\tM". An unreadable file gives zero rows.
SourceTable ReadSourceTable() {
    std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/companions/powertable/PowerTable.tsv");
    SourceTable table;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        if (fields.size() != 4) {
            ADD_FAILURE() << "not a row: " << line;
            continue;
        }
        auto& vendors = table.names[fields[0]];
        if (std::find(vendors.begin(), vendors.end(), fields[1]) == vendors.end()) vendors.push_back(fields[1]);
        const std::string key = fields[0] + "_" + fields[1];
        table.names[key].push_back(fields[2]);
        table.values[key + "\t" + fields[2]] = fields[3];
        ++table.rows;
    }
    return table;
}

TEST_F(Kestrix5Test, ServesTheTableFileRowForRow) {
    ASSERT_TRUE(m_init && m_count && m_name && m_value && m_finit);
    const SourceTable source = ReadSourceTable();
    // A missing or truncated table file shows up here as too few rows.
    EXPECT_GE(source.rows, 300);
    m_init();
    int served = 0;
    for (const char* category : kCategories) {
        const auto vendors = Names(category);
        EXPECT_EQ(vendors, source.names.at(category)) << category;
        for (const auto& vendor : vendors) {
            const std::string key = std::string(category) + "_" + vendor;
            const auto models = Names(key);
            EXPECT_EQ(models, source.names.at(key)) << key;
            for (const auto& model : models) {
                const char* value = m_value(key.c_str(), model.c_str());
                ASSERT_NE(value, nullptr) << key << " " << model;
                // EXPECT_EQ compares the returned text with the std::string by content, not by
                // pointer.
                EXPECT_EQ(value, source.values.at(key + "\t" + model)) << key << " " << model;
                ++served;
            }
        }
    }
    // Every served value is counted, so equality means no table row went unserved.
    EXPECT_EQ(served, source.rows);
    m_finit();
}

TEST_F(Kestrix5Test, UnknownKeysNamesAndPositionsGiveNothing) {
    ASSERT_TRUE(m_init && m_count && m_name && m_value && m_finit);
    m_init();
    // A real vendor key and model taken from the first entries, so each miss below differs from a
    // hit in one argument only; the last check shows that the pair itself resolves.
    const std::string vendorKey = std::string("CPU_") + m_name("CPU", 0);
    const std::string model = m_name(vendorKey.c_str(), 0);
    EXPECT_EQ(m_count("Other"), 0);
    EXPECT_EQ(m_count("cpu"), 0) << "keys are compared with their letter case";
    EXPECT_EQ(m_count("CPU_"), 0);
    EXPECT_EQ(m_count(nullptr), 0);
    EXPECT_EQ(m_name("CPU", -1), nullptr);
    // An index equal to the count is one past the last vendor.
    EXPECT_EQ(m_name("CPU", m_count("CPU")), nullptr);
    EXPECT_EQ(m_name("Nothing", 0), nullptr);
    EXPECT_EQ(m_name(nullptr, 0), nullptr);
    EXPECT_EQ(m_value(vendorKey.c_str(), "no such model"), nullptr);
    EXPECT_EQ(m_value("CPU", model.c_str()), nullptr) << "a category key holds vendors, not values";
    EXPECT_EQ(m_value(nullptr, model.c_str()), nullptr);
    EXPECT_EQ(m_value(vendorKey.c_str(), nullptr), nullptr);
    EXPECT_NE(m_value(vendorKey.c_str(), model.c_str()), nullptr);
    m_finit();
}

TEST_F(Kestrix5Test, ReadsOnlyBetweenInitAndFinit) {
    ASSERT_TRUE(m_init && m_count && m_name && m_value && m_finit);
    // Before any init, reads answer as they do for an unknown key.
    EXPECT_EQ(m_count("CPU"), 0);
    EXPECT_EQ(m_name("CPU", 0), nullptr);
    m_init();
    // Init nests: after two inits, the first finit leaves the data readable and the second
    // releases it.
    m_init();
    const int vendors = m_count("CPU");
    EXPECT_GT(vendors, 0);
    const char* first = m_name("CPU", 0);
    ASSERT_NE(first, nullptr);
    const std::string kept = first;
    m_finit();
    EXPECT_EQ(m_count("CPU"), vendors) << "each Init needs its own Finit";
    m_finit();
    EXPECT_EQ(m_count("CPU"), 0);
    EXPECT_EQ(m_name("CPU", 0), nullptr);
    EXPECT_EQ(kept, first) << "a text handed out stays valid";
    m_finit();  // unmatched: nothing happens
    m_init();
    EXPECT_EQ(m_count("CPU"), vendors);
    m_finit();
}

}  // namespace
}  // namespace tessel::powertable
