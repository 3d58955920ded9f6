#pragma once
// The power table of the power estimate: per hardware category the vendors and their models with
// the model's peak power, read from the companion library "Kestrix5.dll", and the search for the
// table entry of a detected part ("AMD Ryzen 7 5800X 8-Core Processor" → AMD / Ryzen 7 5800X).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/PowerPattern.h"

namespace tessel {

struct TPowerVendor;

struct TPowerItem {
    /// Watts; -1 for the placeholder entry of a model list.
    double power = 0;
    std::string displayName;
    /// The regular expression a detected text is matched with (letter case ignored).
    std::string pattern;
    /// The vendor the model belongs to; null for the placeholder.
    TPowerVendor* vendor = nullptr;
    /// The pattern compiled, letter case ignored; null for a model the search made itself.
    std::shared_ptr<const PowerPattern> matcher;
};

struct TPowerVendor {
    std::string categoryName;
    std::string vendorName;
    std::vector<std::unique_ptr<TPowerItem>> items;
};

struct TPowerCategory {
    std::string name;
    std::vector<std::unique_ptr<TPowerVendor>> vendors;
};

/// The categories in the order they are loaded; the page's pairs use the first six.
inline constexpr std::string_view kPowerCategoryNames[] = {"Video",    "CPU",     "Chipset", "Memory",
                                                           "HardDisk", "Monitor", "Other"};

/// The three questions the table is loaded with: the companion library's exports, or a fake.
struct PowerTableQueries {
    /// How many names a key lists (0 or less: none).
    std::function<int(const std::string& key)> nameCount;
    /// The name at a position; nothing when the library gives none.
    std::function<std::optional<std::string>(const std::string& key, int index)> name;
    /// The value text of a model under a vendor key; nothing when the library gives none.
    std::function<std::optional<std::string>(const std::string& key, const std::string& name)> value;
};

/// What the search reads of the machine besides the text it is given.
struct PowerMachineFacts {
    /// The summary's monitor text.
    std::string monitorText;
    /// The summary's flat-panel flag.
    bool flatPanel = false;
};

class TPowerCaculator {
public:
    TPowerCaculator() = default;
    TPowerCaculator(TPowerCaculator&&) = default;
    TPowerCaculator& operator=(TPowerCaculator&&) = default;

    /// Loads the table from "Kestrix5.dll" in the program folder. A missing library or export
    /// leaves the table empty.
    static TPowerCaculator FromLibrary(const std::filesystem::path& programFolder);
    /// Loads the table through `queries`: each category in order, a category without vendors left
    /// out, a model whose value is not a number dropped.
    static TPowerCaculator FromQueries(const PowerTableQueries& queries);

    const std::vector<std::unique_ptr<TPowerCategory>>& Categories() const { return m_categories; }
    /// The category of that name; null when the table has none.
    TPowerCategory* Category(std::string_view name) const;

    /// The table entry for a detected text, or null. The first model of the category (vendors in
    /// order, then models) whose pattern matches somewhere in the text wins; without one each
    /// category has its second try (an Intel graphics text as "英特尔 …", an ATI chipset as
    /// "AMD …", a memory size in MB rounded up, a disk size in brackets rounded up), and two known
    /// texts get a model made for them ("四核" processors, the default monitor).
    TPowerItem* FindPowerItem(std::string_view category, std::string_view text, const PowerMachineFacts& facts = {});

private:
    TPowerItem* FindDirect(const TPowerCategory& category, std::string_view text) const;
    // The model `displayName` of vendor `vendorName`, made once when it is missing (the vendor
    // with it). Null when the table has no such category.
    TPowerItem* SyntheticItem(std::string_view category, std::string_view vendorName, std::string_view displayName,
                              double power);

    std::vector<std::unique_ptr<TPowerCategory>> m_categories;
};

/// The match pattern of a model: the vendor's blanks become "\W+"; the model follows the vendor
/// (for "Memory" it comes first); the first "(" and the first ")" are taken literally.
std::string PowerItemPattern(std::string_view category, std::string_view vendor, std::string_view model);
/// The display name of a model: the first ".*" and the first "\W+" (any letter case) become
/// blanks, the first "(", ")" and "\" are dropped, and the ends are trimmed.
std::string PowerItemDisplayName(std::string_view model);
/// A value text as watts: a decimal number, blanks around it allowed; nothing otherwise.
std::optional<double> ParsePowerValue(std::string_view text);

/// All digits of a text read as one number; beyond what 64 bits hold it stays at the largest.
std::int64_t JoinedDigits(std::string_view text);
/// A memory size in MB rounded up to the first of 128, 192, 256, 384, 512 and 768 that is larger;
/// 768 and more stay.
std::int64_t RoundMemorySize(std::int64_t megabytes);
/// A disk size in GB rounded up to the first of 30, 40, 60, 80, 120, 160, 250, 320, 500 and 640
/// that is larger; 640 and more stay.
std::int64_t RoundDiskSize(std::int64_t gigabytes);
/// The memory text tried again: the rounded size of its joined digits, a blank and the text.
/// Nothing for a text without "mb".
std::optional<std::string> RetriedMemoryText(std::string_view text);
/// The disk text tried again: every occurrence of the size in its "(… GB …)" bracket replaced by
/// the rounded size. Nothing without such a bracket or when the size stays.
std::optional<std::string> RetriedDiskText(std::string_view text);

}  // namespace tessel
