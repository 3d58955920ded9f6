#pragma once
// The processor: /proc/cpuinfo, the topology and caches under /sys/devices/system/cpu, cpufreq.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// What /proc/cpuinfo says about the first processor, and how many there are.
struct CpuInfoFacts {
    std::string modelName;  // blanks collapsed; "" when the kernel gives none
    std::string vendorId;   // "GenuineIntel", "AuthenticAMD"
    int family = -1;
    int model = -1;
    int stepping = -1;
    double megahertz = 0;  // "cpu MHz": the current clock
    std::set<std::string> flags;
    int processorCount = 0;
    /// Distinct ("physical id", "core id") pairs: the cores when sysfs has no topology.
    int coreCount = 0;
};

CpuInfoFacts ParseCpuInfo(std::string_view text);

/// The number of processors in a kernel CPU list ("0-3,8,10-11" → 7); 0 when malformed.
int CountCpuList(std::string_view list);

struct CpuTopology {
    int cores = 0;    // distinct (physical_package_id, core_id)
    int threads = 0;  // processors online
};

/// From /sys/devices/system/cpu; zero counts when it has no topology.
CpuTopology ReadCpuTopology(const SysRoot& root);

/// One kind of cache and how many of it the machine has.
struct CpuCache {
    int level = 0;
    std::string type;  // "Data", "Instruction", "Unified"
    std::uint64_t sizeBytes = 0;
    int ways = 0;
    int instances = 0;  // distinct sets of processors sharing one
};

/// Every cache kind, grouped by level, type, size and ways (hybrid processors have two kinds of
/// level-2 cache), counted over all processors.
std::vector<CpuCache> ReadCpuCaches(const SysRoot& root);

/// The caches of one level and type as one text: "2 x 48 KB, 12-way", "30 MB, 12-way",
/// "6 x 1280 KB, 10-way + 2 x 2 MB, 16-way"; "" when there is none.
std::string CacheText(const std::vector<CpuCache>& caches, int level, std::string_view type);

/// The instruction-set extensions as the processor page lists them: "MMX, SSE, ..., x86-64, VT-x",
/// with "Turbo Boost" on Intel processors with dynamic acceleration. Kept within 100 bytes by
/// leaving out the least telling names first, so the last ones always survive.
std::string CpuFeatureText(const CpuInfoFacts& facts);

/// The rated clock in MHz: cpufreq base_frequency, else the "@ 3.40GHz" of the model name, else
/// cpuinfo_max_freq, else the current "cpu MHz"; 0 when none is known.
std::int32_t ReadCoreClock(const SysRoot& root, const CpuInfoFacts& facts);

/// The code name and manufacturing process of well-known processor families. Nothing for a
/// virtual machine: the family and model a hypervisor reports need not be the silicon's.
struct CpuGeneration {
    std::string codeName;
    std::string process;
};
std::optional<CpuGeneration> LookupCpuGeneration(const CpuInfoFacts& facts);

}  // namespace tessel::probe
