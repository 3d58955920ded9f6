#pragma once
// The state file of a simulated machine: what driver installs changed and which devices were
// unplugged, so later enumerations of a fixture tree reflect them. One line per fact, fields
// separated by tabs:
//
//   bind<TAB>instance id<TAB>module<TAB>version    a driver is now bound to the device
//   absent<TAB>instance id                         the device was unplugged (still known, not present)
//   restart<TAB>instance id                        the device waits for a restart to finish its change
//
// Unknown lines and lines with missing fields are skipped; instance ids compare ignoring case.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tessel::drivers {

/// A state file larger than this is not one of ours and is ignored.
inline constexpr std::size_t kMaxDriverStateBytes = std::size_t{256} * 1024;

struct BoundDriver {
    std::string module;
    std::string version;
};

class DriverState {
public:
    static DriverState Parse(std::string_view text);

    /// The driver bound by an install, if any.
    const BoundDriver* Bound(std::string_view instanceId) const;
    bool Absent(std::string_view instanceId) const;
    bool RestartPending(std::string_view instanceId) const;

private:
    static std::string Key(std::string_view instanceId);

    std::map<std::string, BoundDriver, std::less<>> m_bound;
    std::set<std::string, std::less<>> m_absent;
    std::set<std::string, std::less<>> m_restart;
};

}  // namespace tessel::drivers
