/*
 * Turns /proc/cpuinfo text and the cpuN folders of sysfs into processor facts and the texts the
 * processor page shows. ParseCpuInfo reads the text once, keeping the first processor's identity
 * and counting processors and cores; its result feeds CpuFeatureText, ReadCoreClock and
 * LookupCpuGeneration, none of which keeps state. ReadCpuTopology and ReadCpuCaches walk the cpuN
 * folders through the given SysRoot, and CacheText formats the grouped caches that ReadCpuCaches
 * returns.
 */
#include "probe/CpuInfo.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kCpuFolder = "/sys/devices/system/cpu";

// Accepts "cpu" followed by one or more digits, so "cpu0" and "cpu12" pass while "cpufreq",
// "cpuidle" and a bare "cpu" do not.
bool IsCpuFolderName(std::string_view name) {
    if (name.size() < 4 || !StartsWith(name, "cpu")) return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "48K", "2048K", "1M", "491520K" (sysfs cache sizes).
std::uint64_t ParseCacheSize(std::string_view text) {
    // A trailing K, M or G in either case multiplies by 1024, 1024² or 1024³ and is cut off, so
    // "48K" gives 49152 and "1M" gives 1048576. A text without a suffix is taken as bytes. An
    // unparsable, zero or negative number gives 0, which ReadCpuCaches treats as no cache.
    text = TrimView(text);
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
            case 'k':
                unit = 1024;
                break;
            case 'M':
            case 'm':
                unit = std::uint64_t{1024} * 1024;
                break;
            case 'G':
            case 'g':
                unit = 1024ull * 1024 * 1024;
                break;
            default:
                break;
        }
        if (unit != 1) text.remove_suffix(1);
    }
    const auto value = ParseInteger(text);
    if (!value || *value <= 0) return 0;
    return static_cast<std::uint64_t>(*value) * unit;
}

// Whole mebibytes print as MB, anything else as KB rounded down: 2097152 bytes gives "2 MB",
// 1310720 gives "1280 KB" and 49152 gives "48 KB".
std::string CacheSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    if (bytes >= kKilo * kKilo && bytes % (kKilo * kKilo) == 0) return std::to_string(bytes / (kKilo * kKilo)) + " MB";
    return std::to_string(bytes / kKilo) + " KB";
}

// One row of the code-name table below. LookupCpuGeneration uses a row only when vendor, family
// and model all agree, and the first such row wins.
struct GenerationRow {
    bool intel;
    int family;
    int model;
    const char* codeName;
    const char* process;
};

// Family and model numbers as the processors report them (CPUID), for the families still met.
constexpr GenerationRow kGenerations[] = {
    {true, 6, 0x1A, "Nehalem", "45 nm"},
    {true, 6, 0x1E, "Lynnfield", "45 nm"},
    {true, 6, 0x25, "Clarkdale", "32 nm"},
    {true, 6, 0x2C, "Westmere", "32 nm"},
    {true, 6, 0x2A, "Sandy Bridge", "32 nm"},
    {true, 6, 0x2D, "Sandy Bridge-E", "32 nm"},
    {true, 6, 0x3A, "Ivy Bridge", "22 nm"},
    {true, 6, 0x3E, "Ivy Bridge-E", "22 nm"},
    {true, 6, 0x3C, "Haswell", "22 nm"},
    {true, 6, 0x45, "Haswell", "22 nm"},
    {true, 6, 0x46, "Haswell", "22 nm"},
    {true, 6, 0x3F, "Haswell-E", "22 nm"},
    {true, 6, 0x3D, "Broadwell", "14 nm"},
    {true, 6, 0x47, "Broadwell", "14 nm"},
    {true, 6, 0x4F, "Broadwell-E", "14 nm"},
    {true, 6, 0x4E, "Skylake", "14 nm"},
    {true, 6, 0x5E, "Skylake", "14 nm"},
    {true, 6, 0x55, "Skylake-SP", "14 nm"},
    {true, 6, 0x8E, "Kaby Lake", "14 nm"},
    {true, 6, 0x9E, "Coffee Lake", "14 nm"},
    {true, 6, 0xA5, "Comet Lake", "14 nm"},
    {true, 6, 0xA6, "Comet Lake", "14 nm"},
    {true, 6, 0xA7, "Rocket Lake", "14 nm"},
    {true, 6, 0x7D, "Ice Lake", "10 nm"},
    {true, 6, 0x7E, "Ice Lake", "10 nm"},
    {true, 6, 0x6A, "Ice Lake-SP", "10 nm"},
    {true, 6, 0x8C, "Tiger Lake", "10 nm"},
    {true, 6, 0x8D, "Tiger Lake", "10 nm"},
    {true, 6, 0x97, "Alder Lake", "Intel 7 (10 nm)"},
    {true, 6, 0x9A, "Alder Lake", "Intel 7 (10 nm)"},
    {true, 6, 0xBE, "Alder Lake-N", "Intel 7 (10 nm)"},
    {true, 6, 0xB7, "Raptor Lake", "Intel 7 (10 nm)"},
    {true, 6, 0xBA, "Raptor Lake", "Intel 7 (10 nm)"},
    {true, 6, 0xBF, "Raptor Lake", "Intel 7 (10 nm)"},
    {true, 6, 0x8F, "Sapphire Rapids", "Intel 7 (10 nm)"},
    {true, 6, 0xCF, "Emerald Rapids", "Intel 7 (10 nm)"},
    {true, 6, 0xAA, "Meteor Lake", "Intel 4 (7 nm)"},
    {true, 6, 0xAC, "Meteor Lake", "Intel 4 (7 nm)"},
    {true, 6, 0xBD, "Lunar Lake", "3 nm"},
    {true, 6, 0xC5, "Arrow Lake", "3 nm"},
    {true, 6, 0xC6, "Arrow Lake", "3 nm"},
    {true, 6, 0x5C, "Apollo Lake", "14 nm"},
    {true, 6, 0x7A, "Gemini Lake", "14 nm"},
    {true, 6, 0x9C, "Jasper Lake", "10 nm"},
    {false, 0x15, 0x01, "Zambezi", "32 nm"},
    {false, 0x15, 0x02, "Vishera", "32 nm"},
    {false, 0x15, 0x10, "Trinity", "32 nm"},
    {false, 0x15, 0x13, "Richland", "32 nm"},
    {false, 0x15, 0x30, "Kaveri", "28 nm"},
    {false, 0x15, 0x60, "Carrizo", "28 nm"},
    {false, 0x15, 0x70, "Stoney Ridge", "28 nm"},
    {false, 0x17, 0x01, "Summit Ridge", "14 nm"},
    {false, 0x17, 0x08, "Pinnacle Ridge", "12 nm"},
    {false, 0x17, 0x11, "Raven Ridge", "14 nm"},
    {false, 0x17, 0x18, "Picasso", "12 nm"},
    {false, 0x17, 0x31, "Rome", "7 nm"},
    {false, 0x17, 0x60, "Renoir", "7 nm"},
    {false, 0x17, 0x68, "Lucienne", "7 nm"},
    {false, 0x17, 0x71, "Matisse", "7 nm"},
    {false, 0x17, 0x90, "Van Gogh", "7 nm"},
    {false, 0x17, 0xA0, "Mendocino", "6 nm"},
    {false, 0x19, 0x01, "Milan", "7 nm"},
    {false, 0x19, 0x11, "Genoa", "5 nm"},
    {false, 0x19, 0x21, "Vermeer", "7 nm"},
    {false, 0x19, 0x44, "Rembrandt", "6 nm"},
    {false, 0x19, 0x50, "Cezanne", "7 nm"},
    {false, 0x19, 0x61, "Raphael", "5 nm"},
    {false, 0x19, 0x74, "Phoenix", "4 nm"},
    {false, 0x19, 0x75, "Hawk Point", "4 nm"},
    {false, 0x1A, 0x24, "Strix Point", "4 nm"},
    {false, 0x1A, 0x44, "Granite Ridge", "4 nm"},
};

}  // namespace

// Each line is split at its first colon and both sides are trimmed. Lines without a colon, such as
// the blank lines between blocks, are skipped.
CpuInfoFacts ParseCpuInfo(std::string_view text) {
    CpuInfoFacts facts;
    std::set<std::pair<std::string, std::string>> cores;
    std::string physicalId;
    // Fields are taken only while this is true, that is until the second "processor" line, so the
    // identity, clock and flags are the first processor's. Keys met before any "processor" line
    // are taken too.
    bool firstBlock = true;
    for (const auto line : SplitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = TrimView(line.substr(0, colon));
        const std::string_view value = TrimView(line.substr(colon + 1));
        if (key == "processor") {
            if (facts.processorCount > 0) firstBlock = false;
            ++facts.processorCount;
            // Each block starts with no physical id, so a "core id" seen before its block's
            // "physical id" pairs with an empty package.
            physicalId.clear();
            continue;
        }
        if (key == "physical id") physicalId = std::string(value);
        // Core ids repeat across packages, so each one is counted together with its package, and
        // hyper-threads sharing a core fold into one pair. For example, two packages each
        // reporting core ids 0 and 1 give four pairs.
        if (key == "core id") cores.emplace(physicalId, std::string(value));
        if (!firstBlock) continue;
        if (key == "model name") {
            facts.modelName = CollapseSpaces(value);
        } else if (key == "vendor_id") {
            facts.vendorId = std::string(value);
        } else if (key == "cpu family") {
            // A value that fails to parse leaves -1, the same as a missing field.
            facts.family = static_cast<int>(ParseInteger(value).value_or(-1));
        } else if (key == "model") {
            facts.model = static_cast<int>(ParseInteger(value).value_or(-1));
        } else if (key == "stepping") {
            facts.stepping = static_cast<int>(ParseInteger(value).value_or(-1));
        } else if (key == "cpu MHz") {
            facts.megahertz = ParseDecimal(value).value_or(0);
        } else if (key == "flags") {
            // Flags are split on single spaces. Empty pieces from doubled blanks are skipped, and
            // duplicates fold in the set.
            std::string_view rest = value;
            while (!rest.empty()) {
                const auto blank = rest.find(' ');
                const std::string_view flag = rest.substr(0, blank);
                if (!flag.empty()) facts.flags.emplace(flag);
                if (blank == std::string_view::npos) break;
                rest.remove_prefix(blank + 1);
            }
        }
    }
    facts.coreCount = static_cast<int>(cores.size());
    return facts;
}

// Counts numbers and inclusive ranges separated by commas: "0-3,8,10-11" gives 4 + 1 + 2 = 7.
int CountCpuList(std::string_view list) {
    list = TrimView(list);
    if (list.empty()) return 0;
    int count = 0;
    for (const auto part : Split(list, ',')) {
        const auto dash = part.find('-');
        const auto first = ParseInteger(part.substr(0, dash));
        // Any malformed piece turns the whole count into 0 rather than a partial count. This
        // covers a negative or missing start, an end below the start, and a range wider than
        // 65536.
        if (!first || *first < 0) return 0;
        if (dash == std::string_view::npos) {
            ++count;
            continue;
        }
        const auto last = ParseInteger(part.substr(dash + 1));
        if (!last || *last < *first || *last - *first > 65536) return 0;
        count += static_cast<int>(*last - *first + 1);
    }
    return count;
}

// Threads come from the online list. Cores are the distinct (package, core) pairs over all cpuN
// folders, so two hyper-threads of one core give one pair. A processor whose two topology files
// cannot both be read adds no core, and an empty tree gives zero for both counts.
CpuTopology ReadCpuTopology(const SysRoot& root) {
    CpuTopology topology;
    topology.threads = CountCpuList(ReadAttribute(root, JoinPath(kCpuFolder, "online")));
    std::set<std::pair<std::int64_t, std::int64_t>> cores;
    for (const auto& name : ListDirectory(root, kCpuFolder)) {
        if (!IsCpuFolderName(name)) continue;
        const std::string folder = JoinPath(JoinPath(kCpuFolder, name), "topology");
        const auto package = ReadNumber(root, JoinPath(folder, "physical_package_id"));
        const auto core = ReadNumber(root, JoinPath(folder, "core_id"));
        if (package && core) cores.emplace(*package, *core);
    }
    topology.cores = static_cast<int>(cores.size());
    return topology;
}

// Every cpuN folder lists each cache it uses, so a shared cache shows up once per processor;
// keeping its shared_cpu_list strings in a set counts it once. For example, a level-3 cache listed
// as "0-11" by twelve processors gives one instance, while level-1 data caches listed as "0,6",
// "1,7" … "5,11" give six.
std::vector<CpuCache> ReadCpuCaches(const SysRoot& root) {
    // (level, type, size, ways) → the distinct processor lists that share one such cache.
    std::map<std::tuple<int, std::string, std::uint64_t, int>, std::set<std::string>> groups;
    for (const auto& name : ListDirectory(root, kCpuFolder)) {
        if (!IsCpuFolderName(name)) continue;
        const std::string cacheFolder = JoinPath(JoinPath(kCpuFolder, name), "cache");
        for (const auto& index : ListDirectory(root, cacheFolder)) {
            if (!StartsWith(index, "index")) continue;
            const std::string folder = JoinPath(cacheFolder, index);
            const auto level = ReadNumber(root, JoinPath(folder, "level"));
            const std::string type = ReadAttribute(root, JoinPath(folder, "type"));
            const std::uint64_t size = ParseCacheSize(ReadAttribute(root, JoinPath(folder, "size")));
            // An entry missing its level, type or size is skipped. A missing ways count is kept as
            // 0 and forms its own group.
            if (!level || type.empty() || size == 0) continue;
            const int ways = static_cast<int>(ReadNumber(root, JoinPath(folder, "ways_of_associativity")).value_or(0));
            std::string shared = ReadAttribute(root, JoinPath(folder, "shared_cpu_list"));
            if (shared.empty()) shared = name;  // no list: count the cache once per processor
            groups[{static_cast<int>(*level), type, size, ways}].insert(shared);
        }
    }
    std::vector<CpuCache> caches;
    // The map's key order sorts the result by level, then type, size and ways.
    for (const auto& [key, lists] : groups) {
        CpuCache cache;
        std::tie(cache.level, cache.type, cache.sizeBytes, cache.ways) = key;
        cache.instances = static_cast<int>(lists.size());
        caches.push_back(cache);
    }
    return caches;
}

// Joins every kind of the given level and type with " + ". A count of one is written without "1 x
// ", and ways of 0 are left out, so one shared 30 MB, 12-way cache reads "30 MB, 12-way".
std::string CacheText(const std::vector<CpuCache>& caches, int level, std::string_view type) {
    std::vector<const CpuCache*> matching;
    for (const auto& cache : caches) {
        if (cache.level == level && cache.type == type) matching.push_back(&cache);
    }
    // The kind most processors have first (the performance cores of a hybrid processor).
    std::stable_sort(matching.begin(), matching.end(),
                     [](const CpuCache* a, const CpuCache* b) { return a->instances > b->instances; });
    // stable_sort keeps kinds with equal counts in the order of the given vector; for a
    // ReadCpuCaches result, that is ascending size.
    std::string text;
    for (const CpuCache* cache : matching) {
        if (!text.empty()) text += " + ";
        if (cache->instances > 1) text += std::to_string(cache->instances) + " x ";
        text += CacheSizeText(cache->sizeBytes);
        if (cache->ways > 0) text += ", " + std::to_string(cache->ways) + "-way";
    }
    return text;
}

// Names come out in the table's fixed order, one per flag present, followed by the vendor's boost
// name.
std::string CpuFeatureText(const CpuInfoFacts& facts) {
    struct Feature {
        const char* flag;
        const char* name;
    };
    static constexpr Feature kFeatures[] = {
        {"mmx", "MMX"},     {"3dnow", "3DNow!"},    {"sse", "SSE"},       {"sse2", "SSE2"},   {"pni", "SSE3"},
        {"ssse3", "SSSE3"}, {"sse4_1", "SSE4.1"},   {"sse4_2", "SSE4.2"}, {"sse4a", "SSE4A"}, {"avx", "AVX"},
        {"avx2", "AVX2"},   {"avx512f", "AVX-512"}, {"fma", "FMA3"},      {"aes", "AES"},     {"sha_ni", "SHA"},
        {"lm", "x86-64"},   {"vmx", "VT-x"},        {"svm", "AMD-V"},
    };
    std::vector<std::string> names;
    for (const auto& feature : kFeatures) {
        if (facts.flags.contains(feature.flag)) names.emplace_back(feature.name);
    }
    const bool intel = facts.vendorId == "GenuineIntel";
    const bool amd = facts.vendorId == "AuthenticAMD";
    // "ida" is Intel Dynamic Acceleration, the flag the kernel shows for Turbo Boost; AMD's "cpb"
    // is Core Performance Boost.
    if (intel && facts.flags.contains("ida")) names.emplace_back("Turbo Boost");
    if (amd && facts.flags.contains("cpb")) names.emplace_back("Turbo Core");

    // The length the names would take when joined by ", ": each name plus two, less the two after
    // the last name, and 0 when there are no names.
    const auto joinedLength = [&names] {
        std::size_t length = 0;
        for (const auto& name : names) length += name.size() + 2;
        return names.empty() ? 0 : length - 2;
    };
    static constexpr const char* kLeastTelling[] = {"SHA", "FMA3", "SSE4A", "3DNow!", "AVX-512", "SSSE3", "SSE3"};
    // Names are removed one at a time in this order, and the length is measured again before each
    // removal, until the text fits in 100 bytes. Names outside this list are never removed, so the
    // text can still exceed 100 bytes if they alone do.
    for (const char* name : kLeastTelling) {
        if (joinedLength() <= 100) break;
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
    }
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Tries its sources in a fixed order and returns the first usable one. cpufreq values are in kHz
// and are divided by 1000 with truncation, so 3400000 gives 3400.
std::int32_t ReadCoreClock(const SysRoot& root, const CpuInfoFacts& facts) {
    const auto kilohertz = [&root](std::string_view name) -> std::optional<std::int64_t> {
        // cpu0's own cpufreq folder is tried before policy0. A missing or non-positive value falls
        // through to the next folder.
        for (const char* folder : {"/sys/devices/system/cpu/cpu0/cpufreq", "/sys/devices/system/cpu/cpufreq/policy0"}) {
            const auto value = ReadNumber(root, JoinPath(folder, name));
            if (value && *value > 0) return value;
        }
        return std::nullopt;
    };
    if (const auto base = kilohertz("base_frequency")) return static_cast<std::int32_t>(*base / 1000);
    // "Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz": the rated clock is part of the name.
    const auto at = facts.modelName.rfind('@');
    // Takes the text after the last '@' and trims it. If it ends in "GHz" in any case, the number
    // before the unit is parsed and rounded to MHz, so "3.40GHz" gives 3400. A name without '@',
    // or with another unit, falls through to cpuinfo_max_freq.
    if (at != std::string::npos) {
        std::string_view rest = TrimView(std::string_view(facts.modelName).substr(at + 1));
        if (EndsWith(ToLower(rest), "ghz")) {
            rest.remove_suffix(3);
            if (const auto gigahertz = ParseDecimal(rest); gigahertz && *gigahertz > 0) {
                return static_cast<std::int32_t>(std::lround(*gigahertz * 1000));
            }
        }
    }
    if (const auto maximum = kilohertz("cpuinfo_max_freq")) return static_cast<std::int32_t>(*maximum / 1000);
    // The current clock from the parsed text is used last, rounded to the nearest MHz.
    if (facts.megahertz > 0) return static_cast<std::int32_t>(std::lround(facts.megahertz));
    return 0;
}

// Gives nothing when the "hypervisor" flag is set or the vendor is neither of the two in the
// table. Otherwise it returns the first row matching vendor, family and model, with the stepping
// refining models 0x8E and 0x9E.
std::optional<CpuGeneration> LookupCpuGeneration(const CpuInfoFacts& facts) {
    if (facts.flags.contains("hypervisor")) return std::nullopt;
    const bool intel = facts.vendorId == "GenuineIntel";
    if (!intel && facts.vendorId != "AuthenticAMD") return std::nullopt;
    for (const auto& row : kGenerations) {
        if (row.intel == intel && row.family == facts.family && row.model == facts.model) {
            CpuGeneration generation{row.codeName, row.process};
            // Models 0x8E and 0x9E span several generations told apart by the stepping.
            if (intel && facts.model == 0x9E && facts.stepping >= 0 && facts.stepping < 10) {
                // Steppings 0 to 9 of model 0x9E get this name. Other steppings, and an unknown
                // stepping (-1), keep the table's Coffee Lake.
                generation.codeName = "Kaby Lake";
            }
            // Model 0x8E keeps the table's Kaby Lake below stepping 10, including an unknown
            // stepping. Steppings 10, 11, and 12 or more each pick a different name.
            if (intel && facts.model == 0x8E) {
                if (facts.stepping == 10) generation.codeName = "Kaby Lake-R";
                if (facts.stepping == 11) generation.codeName = "Whiskey Lake";
                if (facts.stepping >= 12) generation.codeName = "Comet Lake";
            }
            return generation;
        }
    }
    return std::nullopt;
}

}  // namespace tessel::probe
