#pragma once
// The saving-rate model: how much energy a scheme saves per second on this machine.
//
// What it reads. The machine's power draw P in watts, measured, never assumed:
//   1. a discharging battery's power_now (or current_now x voltage_now): the draw of the whole
//      machine, screen included;
//   2. else the RAPL energy counters (energy_uj of the top-level powercap domains, "intel-rapl:N",
//      which AMD processors offer under the same name): the draw of the processor packages,
//      taken from the difference of two readings at least 200 ms apart (each query takes one
//      reading; counters wrap at max_energy_range_uj);
//   3. else nothing: P is unknown and every saving rate is 0.
//
// How it estimates what is saved. A scheme saves a share of P, and only through the controls the
// engine can actually change on this machine:
//   - the processor profile (power-profiles-daemon, platform_profile or cpufreq governors/EPP):
//     full saving, and smart cooling's cooling variant, save 15% of P; smart cooling saves 5%.
//     These are the usual savings of a power-saver against a balanced profile at desktop load;
//   - the backlight, when it can be written and the user left "lower the brightness" on: the
//     screen takes about a third of a laptop's draw and dimming it to 60% (full saving) or 80%
//     (smart cooling) saves about 40% or 20% of that, so 13% or 7% of P. This share counts only
//     when P is the battery's draw, since RAPL does not see the screen.
// The rate is P x share / 3 600 000 kWh per second (watts to kilowatts, seconds to hours).
//
// The performance and consumption levels (0..100) follow the same shares: consumption is
// 100 x (1 - share); performance is 70 for full saving (or a cooling variant) and 90 for smart
// cooling when the processor profile can be changed, else 100.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "PowerSysfs.h"

namespace tessel::powersave {

// What the machine lets the engine change (see the Capability bits).
struct SavingControls {
    bool processorProfile = false;
    bool backlight = false;
    bool lowerBrightness = false;  // the user's setting
};

struct SavingEstimate {
    double share = 0;          // of the measured draw
    double measuredWatts = 0;  // 0 when nothing measures it
    double kilowattHoursPerSecond = 0;
    int performanceLevel = 100;
    int consumptionLevel = 100;
};

class SavingRateModel {
public:
    // Takes a reading of the counters; called by the engine when it is initialised and by every
    // query, so that the processor draw is known from the second query on.
    std::optional<double> MeasureWatts(const PowerSysfs& sysfs, std::chrono::steady_clock::time_point now);

    // The estimate for a scheme (0 none, 1 smart cooling, 2 full saving) with its cooling variant.
    static SavingEstimate Estimate(int scheme, bool cooling, const SavingControls& controls,
                                   std::optional<double> watts, bool wattsIncludeScreen);

private:
    struct Reading {
        std::vector<EnergyCounter> counters;
        std::chrono::steady_clock::time_point time;
    };
    std::optional<Reading> m_previous;
    std::optional<double> m_processorWatts;
};

}  // namespace tessel::powersave
