#pragma once
// The operating system and the machine's name and memory: /etc/os-release, /proc/sys/kernel,
// /proc/meminfo.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// A value of an os-release file ("PRETTY_NAME"), quotes and escapes removed; "" when missing.
std::string OsReleaseValue(std::string_view text, std::string_view key);

struct SystemFacts {
    std::string prettyName;     // "Debian GNU/Linux 12 (bookworm)"
    std::string kernelRelease;  // "6.1.0-18-amd64"
    std::string architecture;   // "x86_64"
    std::string hostName;
};

/// /etc/os-release (else /usr/lib/os-release) and /proc/sys/kernel/{osrelease,arch,hostname}.
SystemFacts ReadSystemFacts(const SysRoot& root);

/// MemTotal and MemAvailable of /proc/meminfo in bytes; nothing without MemTotal.
struct MemoryFacts {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    std::int32_t loadPercent = 0;  // 100 × (total − available) ÷ total
};
std::optional<MemoryFacts> ReadMemoryFacts(const SysRoot& root);

/// Installed memory as the summary shows it: whole gigabytes, rounded up ("16 GB" for the 15.5 GB
/// the kernel reports of 16 GB); megabytes below one gigabyte ("512 MB").
std::string MemorySizeText(std::uint64_t bytes);

}  // namespace tessel::probe
