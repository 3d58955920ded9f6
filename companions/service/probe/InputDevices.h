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
    std::string keys;      // B: KEY=... (the key bitmap as given, highest word first)
    std::string relative;  // B: REL=1943 (the relative-axis bitmap as given)
    std::string physical;  // P: Phys=...
};

/// The blocks of the file, in order; blocks without a name are dropped.
std::vector<InputDevice> ParseInputDevices(std::string_view text);

/// Whether a capability bitmap as the kernel prints it ("B: KEY=", capabilities/key: hexadecimal
/// words of the kernel's long, highest first, blank-separated, leading zero words left out) has
/// bit `bit` set.
bool BitmapHas(std::string_view bitmap, unsigned bit);

/// A pointing device: a "mouseN" handler (mice, touchpads, trackpoints), or relative X and Y axes
/// with a left button. Such a device is a mouse whatever keys it also reports: gaming mice carry
/// a whole keyboard's keys for their macro buttons.
bool IsMouse(const InputDevice& device);
/// A keyboard: every letter key, A to Z, and no mouse. Power buttons, hotkeys, media key pads and
/// numeric pads have keys, but not the letters.
bool IsKeyboard(const InputDevice& device);

/// The keyboard and mouse table: one entry per keyboard (keyboard name) or mouse (mouse name), in
/// the file's order, duplicates of the same name and kind left out.
TInputDeviceTable InputDeviceTable(const std::vector<InputDevice>& devices);

}  // namespace tessel::probe
