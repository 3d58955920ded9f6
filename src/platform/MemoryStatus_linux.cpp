/*
 * Turns the text of /proc/meminfo into a MemoryStatus. ParseFields reads every "Name: value [kB]"
 * line into a map of names to bytes. ParseMemInfo takes the needed fields from it, estimates
 * available memory when MemAvailable is absent, clamps available and free values to their totals
 * and derives the load percentage. ReadMemoryStatus reads the file and rejects text that yields no
 * MemTotal.
 */
#include "platform/MemoryStatus.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tessel::platform {
namespace {

// "Name:   12345 kB" lines; values in kB become bytes. Lines that do not parse are skipped.
std::map<std::string, std::uint64_t, std::less<>> ParseFields(std::string_view text) {
    std::map<std::string, std::uint64_t, std::less<>> fields;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto colon = line.find(':');
        // A line with no colon, or with the colon first (an empty name), is skipped.
        if (colon == std::string_view::npos || colon == 0) continue;
        const auto name = line.substr(0, colon);
        auto rest = line.substr(colon + 1);
        const auto digits = rest.find_first_not_of(" \t");
        if (digits == std::string_view::npos) continue;
        rest.remove_prefix(digits);
        std::uint64_t value = 0;
        const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        // A value that does not start with digits, as in "Name: x", skips the whole line.
        if (error != std::errc()) continue;
        std::string_view unit(next, static_cast<std::size_t>(rest.data() + rest.size() - next));
        while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t' || unit.back() == '\r'))
            unit.remove_suffix(1);
        // Only "kB" or no unit is accepted: "MemTotal: 16 kB" becomes 16384 bytes, while unit-less
        // counts such as HugePages_Total stay as they are.
        if (unit == "kB") {
            // A kB value whose byte count would overflow 64 bits is dropped rather than wrapped.
            if (value > UINT64_MAX / 1024) continue;
            value *= 1024;
        } else if (!unit.empty()) {
            continue;
        }
        // emplace keeps the first line of a repeated name; later duplicates are ignored.
        fields.emplace(std::string(name), value);
    }
    return fields;
}

}  // namespace

MemoryStatus ParseMemInfo(std::string_view text) {
    const auto fields = ParseFields(text);
    auto field = [&](std::string_view name) -> std::optional<std::uint64_t> {
        const auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    };
    MemoryStatus status;
    status.totalPhysical = field("MemTotal").value_or(0);
    if (const auto available = field("MemAvailable")) {
        status.availablePhysical = *available;
    } else {
        // Older kernels: an estimate from the free memory and the caches the kernel can drop.
        for (const char* name : {"MemFree", "Buffers", "Cached", "SReclaimable"}) {
            status.availablePhysical += field(name).value_or(0);
        }
    }
    // Clamped so that total − available below can never wrap around.
    status.availablePhysical = std::min(status.availablePhysical, status.totalPhysical);
    status.totalSwap = field("SwapTotal").value_or(0);
    // Free swap is clamped the same way; with no SwapTotal both are 0.
    status.freeSwap = std::min(field("SwapFree").value_or(0), status.totalSwap);
    if (status.totalPhysical > 0) {
        // Example: total 8000, available 2000 gives used 6000, so load = 600000 / 8000 = 75; for a
        // huge `used`, total / 100 is divided out first instead.
        const auto used = status.totalPhysical - status.availablePhysical;
        // Divide first where the product could overflow; both forms round down.
        const auto load =
            used <= UINT64_MAX / 100 ? used * 100 / status.totalPhysical : used / (status.totalPhysical / 100);
        status.memoryLoad = static_cast<std::uint32_t>(std::min<std::uint64_t>(load, 100));
    }
    return status;
}

std::optional<MemoryStatus> ReadMemoryStatus(const std::filesystem::path& procRoot) {
    std::ifstream in(procRoot / "meminfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const auto status = ParseMemInfo(text.str());
    // A readable file without MemTotal (or with MemTotal 0) is treated as unreadable.
    if (status.totalPhysical == 0) return std::nullopt;
    return status;
}

}  // namespace tessel::platform
