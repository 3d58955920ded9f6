#pragma once
/// Physical memory and swap, the facts GlobalMemoryStatusEx gives, from /proc/meminfo.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessel::platform {

struct MemoryStatus {
    std::uint64_t totalPhysical = 0;      ///< bytes (MemTotal)
    std::uint64_t availablePhysical = 0;  ///< bytes (MemAvailable)
    std::uint64_t totalSwap = 0;          ///< bytes (SwapTotal)
    std::uint64_t freeSwap = 0;           ///< bytes (SwapFree)
    /// 100 × (total − available) ÷ total, rounded down; 0 when the total is unknown.
    std::uint32_t memoryLoad = 0;
};

/// Parses the text of /proc/meminfo. Missing lines count as 0, except MemAvailable: kernels
/// without it get MemFree + Buffers + Cached + SReclaimable instead. Available never exceeds total.
MemoryStatus ParseMemInfo(std::string_view text);

/// Reads <procRoot>/meminfo; nothing when it cannot be read or names no MemTotal.
std::optional<MemoryStatus> ReadMemoryStatus(const std::filesystem::path& procRoot = "/proc");

}  // namespace tessel::platform
