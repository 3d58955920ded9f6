/*
 * Builds an in-memory power table from four lookup functions and searches it for a detected
 * hardware text. FromQueries walks the category names in order. For each category it asks for the
 * vendor names, then for each "Category_Vendor" key it asks for model names and value texts,
 * turning every model with a numeric value into an item with a case-insensitive compiled pattern.
 * FindPowerItem first tries every item's matcher in table order, then falls back on one
 * category-specific rewrite of the text or on SyntheticItem, which adds a vendor and model on
 * first use. Items point back at their vendor by raw pointer; the unique_ptr ownership keeps those
 * pointees in place while the vectors grow.
 */
#include "hardware/TPowerCaculator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "base/TextCodec.h"
#include "platform/SharedLibrary.h"

namespace tessel {
namespace {

using InitFunction = void();
using CountFunction = int(const char* key);
using NameFunction = const char*(const char* key, int index);
using ValueFunction = const char*(const char* key, const char* name);

// The texts of the two models the search makes itself.
constexpr std::string_view kQuadCoreText = "英特尔 酷睿2 四核 @ 2.40GHz";
constexpr std::string_view kQuadCoreVendor = "英特尔 酷睿2";
constexpr std::string_view kQuadCoreModel = "四核";
// Watts of the quad-core item made by SyntheticItem; it applies only when the item is first made,
// since later calls return the stored item.
constexpr double kQuadCorePower = 105;
constexpr std::string_view kDefaultMonitor = "默认监视器";
// FindPowerItem's Monitor branch picks this or the CRT value by PowerMachineFacts::flatPanel.
constexpr double kDefaultFlatPanelPower = 18;
constexpr double kDefaultCrtPower = 64;

// Only ASCII A–Z are lowered and every other byte, including UTF-8 bytes, is kept, so the byte
// length never changes. PowerItemDisplayName relies on this when it uses a position found in the
// lowered copy on the original.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

// The size check comes first so texts of different length are rejected without lowering either
// one.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Only the first occurrence is replaced; an absent `from` leaves the text unchanged.
void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

// An empty `from` returns at once, because find("") matches at every position and the loop would
// never end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again; " " to "\W+" on "A B C" gives "A\W+B\W+C".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The steps must be ascending. The result is the first step strictly larger than value, so an
// exact step moves up to the next one; when no step is larger, value comes back unchanged.
std::int64_t RoundUpTo(std::int64_t value, std::span<const std::int64_t> steps) {
    for (const std::int64_t step : steps) {
        if (step > value) return step;
    }
    return value;
}

}  // namespace

// Builds regex source rather than plain text. Vendor and model are joined with nothing between
// them, so any separator must come from the table's own texts; for "Memory" the model "2048" and
// the vendor "MB" give "2048MB". Brackets after the first pair are not escaped.
std::string PowerItemPattern(std::string_view category, std::string_view vendor, std::string_view model) {
    std::string vendorPattern(vendor);
    ReplaceAll(vendorPattern, " ", "\\W+");
    std::string pattern =
        category == "Memory" ? std::string(model) + vendorPattern : vendorPattern + std::string(model);
    ReplaceFirst(pattern, "(", "\\(");
    ReplaceFirst(pattern, ")", "\\)");
    return pattern;
}

std::string PowerItemDisplayName(std::string_view model) {
    std::string name(model);
    ReplaceFirst(name, ".*", " ");
    const std::string lower = Lower(name);
    // Searching the lowered copy finds "\W+" as well as "\w+"; "Core\W+i7" becomes "Core i7".
    if (const auto at = lower.find("\\w+"); at != std::string::npos) name.replace(at, 3, " ");
    ReplaceFirst(name, "(", "");
    ReplaceFirst(name, ")", "");
    ReplaceFirst(name, "\\", "");
    return std::string(TrimWhitespace(name));
}

std::optional<double> ParsePowerValue(std::string_view text) {
    const std::string_view number = TrimWhitespace(text);
    if (number.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole trimmed text must be consumed, so "105 W" is rejected. from_chars can still yield
    // infinity or NaN, which isfinite turns away.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Every digit is joined regardless of what lies between. "1,024 MB" gives 1024, "DDR3 2048 MB"
// gives 32048, and a text without digits gives 0.
std::int64_t JoinedDigits(std::string_view text) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') continue;
        const int digit = c - '0';
        // This tests value*10+digit > max without computing it, so the overflow itself never
        // happens.
        if (value > (kLargest - digit) / 10) return kLargest;
        value = value * 10 + digit;
    }
    return value;
}

std::int64_t RoundMemorySize(std::int64_t megabytes) {
    static constexpr std::array<std::int64_t, 6> kSizes = {128, 192, 256, 384, 512, 768};
    // Sizes of 768 and above bypass RoundUpTo; 500 becomes 512, 0 becomes 128 and 256 becomes 384.
    return megabytes >= kSizes.back() ? megabytes : RoundUpTo(megabytes, kSizes);
}

std::int64_t RoundDiskSize(std::int64_t gigabytes) {
    static constexpr std::array<std::int64_t, 10> kSizes = {30, 40, 60, 80, 120, 160, 250, 320, 500, 640};
    // 500 becomes 640 and 650 stays 650; an exact step such as 80 still moves up, to 120.
    return gigabytes >= kSizes.back() ? gigabytes : RoundUpTo(gigabytes, kSizes);
}

std::optional<std::string> RetriedMemoryText(std::string_view text) {
    // "mb" is looked for in any letter case. "512 MB" yields "768 512 MB", so the memory patterns,
    // which put the size first, can match the prefix.
    if (Lower(text).find("mb") == std::string::npos) return std::nullopt;
    return std::to_string(RoundMemorySize(JoinedDigits(text))) + " " + std::string(text);
}

std::optional<std::string> RetriedDiskText(std::string_view text) {
    // Static, so the regex is compiled once. Only the first bracket holding a number followed by
    // "GB" is captured.
    static const PowerPattern kBracketSize(R"((?i)\(\s*([\d]+)\s*GB[^\(\)]*\))");
    const auto digits = kBracketSize.Capture(text, 1);
    if (!digits || digits->empty()) return std::nullopt;
    const std::int64_t size = JoinedDigits(*digits);
    const std::int64_t rounded = RoundDiskSize(size);
    // A size that stays (640 GB and more, however many digits) leaves the text as it is.
    if (rounded == size) return std::nullopt;
    std::string retried(text);
    // Every occurrence of the digit string is replaced, inside or outside the bracket; "Disk (500
    // GB)" becomes "Disk (640 GB)".
    ReplaceAll(retried, *digits, std::to_string(rounded));
    return retried;
}

TPowerCaculator TPowerCaculator::FromLibrary(const std::filesystem::path& programFolder) {
    const auto library = platform::SharedLibrary::Open(programFolder / "Kestrix5.dll");
    if (!library) return {};
    auto* init = library->Lookup<InitFunction>("InitPowerData");
    auto* count = library->Lookup<CountFunction>("GetPowerItemNameCount");
    auto* name = library->Lookup<NameFunction>("GetPowerItemName");
    auto* value = library->Lookup<ValueFunction>("GetPowerItemValue");
    auto* finit = library->Lookup<InitFunction>("FinitPowerData");
    // A missing export returns an empty table before init runs, so init and finit are called
    // either both or neither.
    if (!init || !count || !name || !value || !finit) return {};
    // Must come before the first query; finit follows only once the table holds its own copies of
    // every text.
    init();
    PowerTableQueries queries;
    queries.nameCount = [count](const std::string& key) { return count(key.c_str()); };
    queries.name = [name](const std::string& key, int index) -> std::optional<std::string> {
        const char* text = name(key.c_str(), index);
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    };
    queries.value = [value](const std::string& key, const std::string& model) -> std::optional<std::string> {
        const char* text = value(key.c_str(), model.c_str());
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    };
    TPowerCaculator caculator = FromQueries(queries);
    finit();
    return caculator;
}

// A category is kept only when at least one vendor name came back, even if that vendor's models
// were all dropped. A null name or a non-numeric value skips just that entry, and a model count of
// 0 or less leaves the vendor empty.
TPowerCaculator TPowerCaculator::FromQueries(const PowerTableQueries& queries) {
    TPowerCaculator caculator;
    for (const std::string_view categoryName : kPowerCategoryNames) {
        const std::string key(categoryName);
        const int vendorCount = queries.nameCount(key);
        if (vendorCount <= 0) continue;
        auto category = std::make_unique<TPowerCategory>();
        category->name = key;
        for (int v = 0; v < vendorCount; ++v) {
            const auto vendorName = queries.name(key, v);
            if (!vendorName) continue;
            auto vendor = std::make_unique<TPowerVendor>();
            vendor->categoryName = key;
            vendor->vendorName = *vendorName;
            // The model queries use the joined key, e.g. "CPU" and "AMD" give "CPU_AMD".
            const std::string vendorKey = key + "_" + *vendorName;
            const int modelCount = queries.nameCount(vendorKey);
            for (int m = 0; m < modelCount; ++m) {
                const auto model = queries.name(vendorKey, m);
                if (!model) continue;
                const auto valueText = queries.value(vendorKey, *model);
                const auto power = valueText ? ParsePowerValue(*valueText) : std::nullopt;
                if (!power) continue;
                auto item = std::make_unique<TPowerItem>();
                item->power = *power;
                item->pattern = PowerItemPattern(key, *vendorName, *model);
                item->displayName = PowerItemDisplayName(*model);
                // Taken before the vendor is moved into the category; moving the unique_ptr keeps
                // the same pointee, so this back pointer stays valid.
                item->vendor = vendor.get();
                // The matcher is compiled case-insensitively, while the stored pattern keeps no
                // flag.
                item->matcher = std::make_shared<const PowerPattern>("(?i)" + item->pattern);
                vendor->items.push_back(std::move(item));
            }
            category->vendors.push_back(std::move(vendor));
        }
        if (!category->vendors.empty()) caculator.m_categories.push_back(std::move(category));
    }
    return caculator;
}

// Linear scan with an exact, case-sensitive name.
TPowerCategory* TPowerCaculator::Category(std::string_view name) const {
    for (const auto& category : m_categories) {
        if (category->name == name) return category.get();
    }
    return nullptr;
}

// The first matching item wins, vendors in list order, then items. Items without a matcher, which
// SyntheticItem makes, are never found here.
TPowerItem* TPowerCaculator::FindDirect(const TPowerCategory& category, std::string_view text) const {
    for (const auto& vendor : category.vendors) {
        for (const auto& item : vendor->items) {
            if (item->matcher && item->matcher->Matches(text)) return item.get();
        }
    }
    return nullptr;
}

TPowerItem* TPowerCaculator::SyntheticItem(std::string_view categoryName, std::string_view vendorName,
                                           std::string_view displayName, double power) {
    TPowerCategory* category = Category(categoryName);
    if (category == nullptr) return nullptr;
    // The vendor is matched by exact name; a vendor read from the table may receive the new item
    // as well.
    auto vendor = std::find_if(category->vendors.begin(), category->vendors.end(),
                               [&](const auto& entry) { return entry->vendorName == vendorName; });
    if (vendor == category->vendors.end()) {
        auto added = std::make_unique<TPowerVendor>();
        added->categoryName = category->name;
        added->vendorName = std::string(vendorName);
        category->vendors.push_back(std::move(added));
        // push_back can invalidate the iterator from find_if, so it is taken again from the new
        // end.
        vendor = std::prev(category->vendors.end());
    }
    // Returns an existing item with the same display name, so repeated searches reuse one item and
    // its first power.
    for (const auto& item : (*vendor)->items) {
        if (item->displayName == displayName) return item.get();
    }
    auto item = std::make_unique<TPowerItem>();
    item->power = power;
    item->displayName = std::string(displayName);
    // Made for one text the table does not hold: the search finds it through its maker alone.
    item->vendor = vendor->get();
    (*vendor)->items.push_back(std::move(item));
    return (*vendor)->items.back().get();
}

TPowerItem* TPowerCaculator::FindPowerItem(std::string_view categoryName, std::string_view text,
                                           const PowerMachineFacts& facts) {
    const TPowerCategory* category = Category(categoryName);
    // An unknown category returns null before any fallback, so no item is made for it.
    if (category == nullptr) return nullptr;
    if (TPowerItem* item = FindDirect(*category, text)) return item;

    const std::string lower = Lower(text);
    if (categoryName == "Video") {
        // "intel" is found in any case; the retry puts the table's vendor word in front and makes
        // a single further attempt.
        if (lower.find("intel") != std::string::npos) return FindDirect(*category, "英特尔 " + std::string(text));
    } else if (categoryName == "CPU") {
        // Whole-text equality in any letter case, not a substring test.
        if (EqualsNoCase(text, kQuadCoreText))
            return SyntheticItem("CPU", kQuadCoreVendor, kQuadCoreModel, kQuadCorePower);
    } else if (categoryName == "Chipset") {
        // The trailing blank in "ati " is required; "ATI SB600" is retried as "AMD ATI SB600".
        if (lower.find("ati ") != std::string::npos) return FindDirect(*category, "AMD " + std::string(text));
    } else if (categoryName == "Memory") {
        if (const auto retried = RetriedMemoryText(text)) return FindDirect(*category, *retried);
    } else if (categoryName == "HardDisk") {
        if (const auto retried = RetriedDiskText(text)) return FindDirect(*category, *retried);
    } else if (categoryName == "Monitor") {
        // Reads the summary's monitor text from facts, not the searched text, so any display text
        // can yield the default-monitor item.
        if (facts.monitorText.find(kDefaultMonitor) != std::string::npos) {
            return facts.flatPanel ? SyntheticItem("Monitor", "液晶", kDefaultMonitor, kDefaultFlatPanelPower)
                                   : SyntheticItem("Monitor", "CRT", kDefaultMonitor, kDefaultCrtPower);
        }
    }
    return nullptr;
}

}  // namespace tessel
