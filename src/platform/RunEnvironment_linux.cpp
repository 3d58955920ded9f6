/*
 * Reads the run facts from text files under the proc and sys roots. FirstLine takes a trimmed
 * first line, FieldOf finds a "name: value" line, and ParseNumber accepts only text that is
 * entirely a number. CountCpuList counts processors from a range list. A missing file reads as an
 * empty line, so its fact stays empty or 0.
 */
#include "platform/RunEnvironment.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace tessel::platform {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return std::string(Trim(line));
}

// Leading and trailing blanks are allowed, but nothing else: "12 kB", a sign the type does not
// take, or a value that overflows gives false.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    text = Trim(text);
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size();
}

// The value after "name:" of the first line that starts with `name`.
std::string FieldOf(const std::filesystem::path& file, std::string_view name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix; the check after the colon then demands the exact
        // name, so "model name extra: x" does not match.
        if (line.rfind(name, 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, colon)) != name) continue;
        return std::string(Trim(std::string_view(line).substr(colon + 1)));
    }
    return {};
}

// "0-3,6" → 5; anything malformed → 0.
int CountCpuList(std::string_view list) {
    int count = 0;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const auto dash = part.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string_view::npos) {
            if (!ParseNumber(part, first)) return 0;
            last = first;
        } else if (!ParseNumber(part.substr(0, dash), first) || !ParseNumber(part.substr(dash + 1), last) ||
                   last < first) {
            return 0;
        }
        count += last - first + 1;
    }
    return count;
}

}  // namespace

RunEnvironmentFacts ReadRunEnvironmentFacts(const std::filesystem::path& procRoot,
                                            const std::filesystem::path& sysRoot) {
    RunEnvironmentFacts facts;
    facts.cpuModel = FieldOf(procRoot / "cpuinfo", "model name");
    facts.onlineProcessors = CountCpuList(FirstLine(sysRoot / "devices/system/cpu/online"));
    std::string memTotal = FieldOf(procRoot / "meminfo", "MemTotal");
    // "16318412 kB" becomes 16318412 KiB, and integer division gives 15935 MiB, rounded down.
    if (const auto unit = memTotal.find(" kB"); unit != std::string::npos) memTotal.erase(unit);
    std::uint64_t kib = 0;
    if (ParseNumber(memTotal, kib)) facts.memoryMiB = kib / 1024;
    facts.kernelRelease = FirstLine(procRoot / "sys/kernel/osrelease");
    facts.governor = FirstLine(sysRoot / "devices/system/cpu/cpu0/cpufreq/scaling_governor");
    return facts;
}

std::uint64_t ReadThermalThrottleCount(const std::filesystem::path& sysRoot) {
    std::uint64_t total = 0;
    std::error_code error;
    // A missing folder or an iteration error ends the loop, keeping the sum so far.
    for (std::filesystem::directory_iterator it(sysRoot / "devices/system/cpu", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only "cpu" followed by digits alone passes, so "cpufreq", "cpuidle" and a bare "cpu" are
        // skipped.
        if (name.rfind("cpu", 0) != 0 || name.size() == 3 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos) {
            continue;
        }
        for (const char* counter : {"core_throttle_count", "package_throttle_count"}) {
            std::uint64_t value = 0;
            // A missing counter file gives an empty line that fails to parse and adds nothing.
            if (ParseNumber(FirstLine(it->path() / "thermal_throttle" / counter), value)) total += value;
        }
    }
    return total;
}

}  // namespace tessel::platform
