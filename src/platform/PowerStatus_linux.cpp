/*
 * Scans every supply folder under class/power_supply, skips peripheral scopes, and keeps whether
 * any Mains supply reported online or offline plus the counters of each present system battery.
 * From these it derives the AC line, then the percent, then the battery life only when the line is
 * not online, and finally the flag bits from the percent. Sum folds the batteries into one pair of
 * totals for either the energy or the charge attributes.
 */
#include "platform/PowerStatus.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tessel::platform {
namespace {

// The first line of a sysfs attribute, without the line end; nothing when it is missing.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// A counter in micro-units; some drivers give the drain a sign, only its size matters here.
std::optional<std::uint64_t> ReadCounter(const std::filesystem::path& path) {
    const auto text = ReadAttribute(path);
    if (!text || text->empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number, so a value like "12 mA" is rejected as missing.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    // Negating in unsigned arithmetic yields the magnitude, so -1500000 gives 1500000 without
    // overflow even for the lowest value.
    const auto magnitude = static_cast<unsigned long long>(value);
    return value < 0 ? 0ull - magnitude : magnitude;
}

// Attributes of one present system battery, and any file that is missing or unparsable stays
// empty.
struct Battery {
    std::string status;
    std::optional<std::uint64_t> capacity;
    std::optional<std::uint64_t> energyNow, energyFull, powerNow;
    std::optional<std::uint64_t> chargeNow, chargeFull, currentNow;
};

// Remaining and full amounts and the summed drain, when every battery reports the three.
struct Counters {
    std::uint64_t now = 0;
    std::uint64_t full = 0;
    std::uint64_t drain = 0;
    // Becomes false once any battery lacks its now or full value. A missing drain only adds 0.
    bool complete = true;
};

// Member pointers let one loop total either the energy triple or the charge triple.
Counters Sum(const std::vector<Battery>& batteries, std::optional<std::uint64_t> Battery::*now,
             std::optional<std::uint64_t> Battery::*full, std::optional<std::uint64_t> Battery::*drain) {
    Counters sum;
    for (const auto& battery : batteries) {
        if (!(battery.*now) || !(battery.*full)) sum.complete = false;
        sum.now += (battery.*now).value_or(0);
        sum.full += (battery.*full).value_or(0);
        sum.drain += (battery.*drain).value_or(0);
    }
    return sum;
}

std::int32_t Seconds(std::uint64_t amount, std::uint64_t drain) {
    // The amount and drain come in matching units, so their ratio is in hours: 30000000 ÷ 15000000
    // gives 2 hours, or 7200 seconds. Anything that does not fit an int32 becomes -1 (unknown).
    const double seconds = static_cast<double>(amount) / static_cast<double>(drain) * 3600.0;
    return seconds >= 2147483647.0 ? -1 : static_cast<std::int32_t>(seconds);
}

}  // namespace

PowerStatus ReadPowerStatus(const std::filesystem::path& sysRoot) {
    std::vector<Battery> batteries;
    bool anyMainsOnline = false;
    bool anyMainsOffline = false;
    std::error_code error;
    // An error from the iterator ends the scan quietly, so an unreadable or missing folder reads
    // as a machine with no battery.
    for (std::filesystem::directory_iterator it(sysRoot / "class" / "power_supply", error), end; !error && it != end;
         it.increment(error)) {
        const auto folder = it->path();
        const auto type = ReadAttribute(folder / "type");
        if (!type) continue;
        // A supply without a scope file is kept.
        if (ReadAttribute(folder / "scope") == "Device") continue;  // a peripheral's own battery
        if (*type == "Mains") {
            const auto online = ReadAttribute(folder / "online");
            if (online == "1") anyMainsOnline = true;
            if (online == "0") anyMainsOffline = true;
        } else if (*type == "Battery") {
            if (ReadAttribute(folder / "present") == "0") continue;  // an empty battery bay
            Battery battery;
            battery.status = ReadAttribute(folder / "status").value_or("Unknown");
            battery.capacity = ReadCounter(folder / "capacity");
            battery.energyNow = ReadCounter(folder / "energy_now");
            battery.energyFull = ReadCounter(folder / "energy_full");
            battery.powerNow = ReadCounter(folder / "power_now");
            battery.chargeNow = ReadCounter(folder / "charge_now");
            battery.chargeFull = ReadCounter(folder / "charge_full");
            battery.currentNow = ReadCounter(folder / "current_now");
            batteries.push_back(std::move(battery));
        }
    }

    PowerStatus power;
    if (batteries.empty()) {
        // Without a battery the machine runs on mains, whatever a charger port says.
        power.batteryFlag = battery_flag::kNoBattery;
        power.acLine = AcLineStatus::Online;
        return power;
    }

    bool discharging = false;
    bool onCharger = false;
    for (const auto& battery : batteries) {
        if (battery.status == "Charging") power.charging = true;
        if (battery.status == "Discharging") discharging = true;
        // Full and Not charging mean a charger is attached even though no charge flows.
        if (battery.status == "Charging" || battery.status == "Full" || battery.status == "Not charging") {
            onCharger = true;
        }
    }
    // An online Mains supply wins, then an offline one or any discharging battery. Only after that
    // do charger-like statuses count. A lone battery with status Unknown leaves the line Unknown.
    if (anyMainsOnline) {
        power.acLine = AcLineStatus::Online;
    } else if (anyMainsOffline || discharging) {
        power.acLine = AcLineStatus::Offline;
    } else if (onCharger) {
        power.acLine = AcLineStatus::Online;
    }

    const auto energy = Sum(batteries, &Battery::energyNow, &Battery::energyFull, &Battery::powerNow);
    const auto charge = Sum(batteries, &Battery::chargeNow, &Battery::chargeFull, &Battery::currentNow);
    const Counters* counters = nullptr;
    // Energy counters are preferred over charge counters, and full > 0 guards the division.
    if (energy.complete && energy.full > 0) {
        counters = &energy;
    } else if (charge.complete && charge.full > 0) {
        counters = &charge;
    }
    if (counters) {
        // With now 45000000 and full 60000000 this gives 75. The min keeps a battery reporting
        // above full at 100.
        const double percent =
            std::round(static_cast<double>(counters->now) * 100.0 / static_cast<double>(counters->full));
        power.batteryPercent = static_cast<std::uint8_t>(std::min(percent, 100.0));
    } else {
        std::uint64_t sum = 0;
        std::uint64_t count = 0;
        for (const auto& battery : batteries) {
            if (!battery.capacity) continue;
            sum += std::min<std::uint64_t>(*battery.capacity, 100);
            ++count;
        }
        // The result is a rounded mean, so capacities 50 and 75 give (125 + 1) / 2 = 63.
        if (count > 0) power.batteryPercent = static_cast<std::uint8_t>((sum + count / 2) / count);
    }

    if (discharging && power.acLine != AcLineStatus::Online) {
        // The drain counter that belongs to the counters in use; a drain of 0 says nothing.
        for (const Counters* candidate : {&energy, &charge}) {
            if (candidate->complete && candidate->full > 0 && candidate->drain > 0) {
                power.batteryLifeSeconds = Seconds(candidate->now, candidate->drain);
                power.batteryFullLifeSeconds = Seconds(candidate->full, candidate->drain);
                break;
            }
        }
    }

    // Without a percent there is no level to judge, so the flag is kCharging alone or unknown
    // (255).
    if (power.batteryPercent == kUnknownBatteryPercent) {
        power.batteryFlag = power.charging ? battery_flag::kCharging : battery_flag::kUnknown;
    } else {
        power.batteryFlag = 0;
        // For example, 3 percent sets kLow and kCritical (6), 50 percent leaves 0, and 80 percent
        // while charging gives kHigh | kCharging (9).
        if (power.batteryPercent > 66) power.batteryFlag |= battery_flag::kHigh;
        if (power.batteryPercent < 33) power.batteryFlag |= battery_flag::kLow;
        if (power.batteryPercent < 5) power.batteryFlag |= battery_flag::kCritical;
        if (power.charging) power.batteryFlag |= battery_flag::kCharging;
    }
    return power;
}

}  // namespace tessel::platform
