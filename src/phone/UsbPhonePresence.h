#pragma once
// Whether a phone with USB debugging on is plugged in: a USB interface of class ff, subclass 42,
// protocol 01 (the debug bridge's interface) under `sysRoot`/bus/usb/devices.
#include <filesystem>

namespace tessel {

bool UsbDebugInterfacePresent(const std::filesystem::path& sysRoot = "/sys");

}  // namespace tessel
