#pragma once
// Keyboards and mice from /proc/bus/input/devices.
#include <string>
#include <string_view>
#include <vector>

#include "service/HardwareRecords.h"

namespace tessel::probe {

/// One block of /proc/bus/input/devices.
struct InputDevice {
    std::string name;      // N: Name="..."
    std::string handlers;  // H: Handlers=sysrq kbd event0 leds
    std::string events;    // B: EV=120013 (hexadecimal bit mask as given)
    std::string physical;  // P: Phys=...
};

/// The blocks of the file, in order; blocks without a name are dropped.
std::vector<InputDevice> ParseInputDevices(std::string_view text);

/// A full keyboard: the "kbd" handler and the event types of a real keyboard (EV=120013: keys,
/// LEDs, repeat). Power buttons and media key pads have "kbd" but not those events.
bool IsKeyboard(const InputDevice& device);
/// A pointing device: a "mouseN" handler (mice, touchpads, trackpoints).
bool IsMouse(const InputDevice& device);

/// The keyboard and mouse table: one entry per keyboard (keyboard name) or mouse (mouse name), in
/// the file's order, duplicates of the same name and kind left out.
TInputDeviceTable InputDeviceTable(const std::vector<InputDevice>& devices);

}  // namespace tessel::probe
