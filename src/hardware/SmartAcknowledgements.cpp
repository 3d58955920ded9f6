/*
 * Keeps the acknowledged counter values per disk in memory and, when a path is given, in a
 * tab-and-comma text file. Parse and Format convert between that text and a map keyed by disk
 * name. For reads the file afresh on each call and merges this run's memory over it. Acknowledge
 * merges into memory first, then rewrites the file under its lock by parsing the old text, merging
 * and formatting. Every merge keeps the larger raw value of each counter.
 */
#include "hardware/SmartAcknowledgements.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/Log.h"
#include "platform/AtomicFile.h"

namespace tessel {

namespace {

// A disk name never carries the separators of the file.
std::string CleanDiskName(std::string_view disk) {
    std::string name(disk);
    // A tab or line break in a name would split the line or its key, so each becomes a blank. For
    // and Acknowledge clean names the same way, so lookups match what Format writes.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return name;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A new id is inserted. An existing id keeps the larger raw value: stored 3 merged with 2 stays 3,
// and merged with 7 becomes 7.
void Merge(AcknowledgedValues& into, const AcknowledgedValues& values) {
    for (const auto& [id, raw] : values) {
        const auto [it, inserted] = into.emplace(id, raw);
        if (!inserted) it->second = std::max(it->second, raw);
    }
}

}  // namespace

// Lines without a tab, or with an empty name before it, are skipped. So are pairs without '=' or
// with a number that does not parse in full, e.g. "5=12x". Within a line a repeated id takes its
// last value. Two lines for the same disk are merged.
std::map<std::string, AcknowledgedValues> SmartAcknowledgements::Parse(const std::string& text) {
    std::map<std::string, AcknowledgedValues> disks;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        AcknowledgedValues values;
        std::string_view list = line.substr(tab + 1);
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view pair = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            const auto id = ParseNumber<std::uint32_t>(pair.substr(0, equals));
            const auto raw = ParseNumber<std::int64_t>(pair.substr(equals + 1));
            if (id && raw) values[*id] = *raw;
        }
        if (!values.empty()) Merge(disks[std::string(line.substr(0, tab))], values);
    }
    return disks;
}

std::string SmartAcknowledgements::Format(const std::map<std::string, AcknowledgedValues>& disks) {
    std::string text;
    for (const auto& [disk, values] : disks) {
        // A disk with no values is left out, as Parse would drop such a line anyway.
        if (values.empty()) continue;
        text += CleanDiskName(disk) + '\t';
        bool first = true;
        for (const auto& [id, raw] : values) {
            text += (first ? "" : ",") + std::to_string(id) + '=' + std::to_string(raw);
            first = false;
        }
        text += '\n';
    }
    return text;
}

AcknowledgedValues SmartAcknowledgements::For(const std::string& disk) const {
    const std::string name = CleanDiskName(disk);
    AcknowledgedValues values;
    // The file is read on every call, so values another instance wrote to it show up. When the
    // read yields nothing, only this run's values remain.
    if (!m_file.empty()) {
        if (const auto text = platform::ReadWholeFile(m_file)) {
            const auto disks = Parse(*text);
            if (const auto found = disks.find(name); found != disks.end()) values = found->second;
        }
    }
    if (const auto found = m_memory.find(name); found != m_memory.end()) Merge(values, found->second);
    return values;
}

bool SmartAcknowledgements::Acknowledge(const std::string& disk, const AcknowledgedValues& values) {
    const std::string name = CleanDiskName(disk);
    // Memory is updated before any file work, so the acknowledgement holds for this run even when
    // writing fails.
    Merge(m_memory[name], values);
    if (m_file.empty()) return true;
    std::error_code error;
    // The error is not examined; the locked update below reports the outcome.
    std::filesystem::create_directories(m_file.parent_path(), error);
    // Merging into the file's current text inside the locked update keeps other disks' lines and
    // any larger value already stored there.
    const bool written = platform::UpdateFileLocked(m_file, [&](const std::optional<std::string>& old) {
        auto disks = old ? Parse(*old) : std::map<std::string, AcknowledgedValues>{};
        Merge(disks[name], values);
        return std::optional<std::string>(Format(disks));
    });
    if (!written) TESSEL_WARN("hardware", "acknowledged disk health values could not be written to " << m_file);
    return written;
}

}  // namespace tessel
