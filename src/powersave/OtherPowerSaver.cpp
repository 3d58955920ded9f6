/*
 * Reports whether another power saver is active. It checks the suite's named mutex first, then,
 * for each listed saver, its systemd unit under runRoot or its program under procRoot. The first
 * hit returns true.
 */
#include "powersave/OtherPowerSaver.h"

#include <array>

#include "base/Log.h"
#include "platform/NamedMutex.h"
#include "platform/SystemServices.h"

namespace tessel {
namespace {

struct OtherSaver {
    const char* unit;
    const char* program;
};
// Each entry pairs a systemd unit name with the program name looked for among running processes.
constexpr std::array<OtherSaver, 2> kOtherSavers{{{"tlp.service", "tlp"}, {"auto-cpufreq.service", "auto-cpufreq"}}};

}  // namespace

bool OtherSaverRunning(const OtherSaverRoots& roots) {
    if (platform::NamedMutex::Exists(kOtherPowerSaverMutex)) {
        TESSEL_TRACE("powersave", "the suite's power saver runs");
        return true;
    }
    for (const auto& saver : kOtherSavers) {
        if (platform::SystemUnitActive(saver.unit, roots.runRoot) ||
            platform::ProgramRunning(saver.program, roots.procRoot)) {
            TESSEL_TRACE("powersave", saver.program << " runs");
            return true;
        }
    }
    return false;
}

}  // namespace tessel
