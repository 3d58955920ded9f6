/*
 * Parses the state file's tab-separated lines into three tables (bound drivers, unplugged devices
 * and pending restarts) and answers lookups by instance id. Parse stores every key through Key,
 * and each lookup passes through Key as well, so ids match whatever their case.
 */
#include "DriverState.h"

#include <cctype>
#include <vector>

namespace tessel::drivers {
namespace {

// Empty fields are kept, and so is a trailing one: "a\t\tb" gives three fields and "a\t" gives "a"
// and "".
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

}  // namespace

std::string DriverState::Key(std::string_view instanceId) {
    std::string key(instanceId);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

DriverState DriverState::Parse(std::string_view text) {
    DriverState state;
    // Oversized text yields an empty state, never a partial one.
    if (text.size() > kMaxDriverStateBytes) return state;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fields = SplitTabs(line);
        // fields[1] is the instance id for every kind of line, so a line without one is skipped
        // before its kind is even looked at.
        if (fields.size() < 2 || fields[1].empty()) continue;
        if (fields[0] == "bind" && fields.size() >= 4 && !fields[2].empty()) {
            // A later bind line for the same device overwrites an earlier one. Fields after the
            // fourth are ignored, and the version may be empty.
            state.m_bound[Key(fields[1])] = BoundDriver{std::string(fields[2]), std::string(fields[3])};
        } else if (fields[0] == "absent") {
            state.m_absent.insert(Key(fields[1]));
        } else if (fields[0] == "restart") {
            state.m_restart.insert(Key(fields[1]));
        }
    }
    return state;
}

const BoundDriver* DriverState::Bound(std::string_view instanceId) const {
    const auto found = m_bound.find(Key(instanceId));
    return found == m_bound.end() ? nullptr : &found->second;
}

bool DriverState::Absent(std::string_view instanceId) const {
    return m_absent.contains(Key(instanceId));
}

bool DriverState::RestartPending(std::string_view instanceId) const {
    return m_restart.contains(Key(instanceId));
}

}  // namespace tessel::drivers
