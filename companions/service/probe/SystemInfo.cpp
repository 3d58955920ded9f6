/*
 * Reads the OS name, kernel facts and memory totals from files under a SysRoot, and formats memory
 * sizes for display. OsReleaseValue is the shell-style key=value parser that ReadSystemFacts
 * applies to each os-release candidate. ReadMemoryFacts leaves the /proc/meminfo parsing to
 * platform::ParseMemInfo and only repackages its result.
 */
#include "probe/SystemInfo.h"

#include "platform/MemoryStatus.h"
#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

std::string OsReleaseValue(std::string_view text, std::string_view key) {
    for (const auto line : SplitLines(text)) {
        const std::string_view trimmed = TrimView(line);
        // The key must be followed directly by "=", so "NAME" matches neither a "PRETTY_NAME="
        // line nor a "NAME_X=" line. The first matching line wins.
        if (trimmed.size() <= key.size() || trimmed.substr(0, key.size()) != key || trimmed[key.size()] != '=') {
            continue;
        }
        std::string_view value = trimmed.substr(key.size() + 1);
        // Shell quoting: "..." or '...', with backslash escapes inside double quotes.
        std::string result;
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const char quote = value.front();
            value.remove_prefix(1);
            // An unterminated quote takes the rest of the line. Inside double quotes a backslash
            // is dropped and the character after it is kept, so an escaped quote mark survives.
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == quote) break;
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
                result.push_back(value[i]);
            }
        } else {
            result = std::string(value);
        }
        return CollapseSpaces(result);
    }
    return {};
}

SystemFacts ReadSystemFacts(const SysRoot& root) {
    SystemFacts facts;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto text = ReadFile(root, path)) {
            facts.prettyName = OsReleaseValue(*text, "PRETTY_NAME");
            // NAME is tried in the same file before moving on, so the second file is read only
            // when the first is missing or names nothing.
            if (facts.prettyName.empty()) facts.prettyName = OsReleaseValue(*text, "NAME");
            if (!facts.prettyName.empty()) break;
        }
    }
    facts.kernelRelease = ReadAttribute(root, "/proc/sys/kernel/osrelease");
    facts.architecture = ReadAttribute(root, "/proc/sys/kernel/arch");
    facts.hostName = ReadAttribute(root, "/proc/sys/kernel/hostname");
    return facts;
}

std::optional<MemoryFacts> ReadMemoryFacts(const SysRoot& root) {
    const auto text = ReadFile(root, "/proc/meminfo");
    if (!text) return std::nullopt;
    const auto status = platform::ParseMemInfo(*text);
    if (status.totalPhysical == 0) return std::nullopt;
    MemoryFacts facts;
    facts.totalBytes = status.totalPhysical;
    facts.availableBytes = status.availablePhysical;
    facts.loadPercent = static_cast<std::int32_t>(status.memoryLoad);
    return facts;
}

std::string MemorySizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMega = 1024ull * 1024;
    constexpr std::uint64_t kGiga = kMega * 1024;
    // Below 896 MiB the size is rounded to the nearest MiB, so 512 MiB gives "512 MB". From 896
    // MiB up it rounds up to whole GiB, so 900 MiB gives "1 GB" and 15.5 GiB gives "16 GB".
    if (bytes < kGiga - kGiga / 8) return std::to_string((bytes + kMega / 2) / kMega) + " MB";
    // The kernel counts what is left after the firmware and graphics took their share, so the
    // installed size is the next whole gigabyte up.
    return std::to_string((bytes + kGiga - 1) / kGiga) + " GB";
}

}  // namespace tessel::probe
