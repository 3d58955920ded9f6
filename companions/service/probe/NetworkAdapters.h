#pragma once
// Network adapters: the interfaces of /sys/class/net that sit on a device (virtual interfaces,
// bridges and the loopback have none), named after their PCI or USB device.
#include <string>
#include <vector>

#include "probe/HardwareProbe.h"
#include "probe/NameTable.h"

namespace tessel::probe {

struct NetAdapter {
    std::string interfaceName;  // "enp3s0", "wlan0"
    bool wireless = false;
    std::string title;   // "Intel Wi-Fi 6 AX200"
    std::string vendor;  // "Intel Corporation"
};

/// One adapter per device, in the natural order of the interface names.
std::vector<NetAdapter> ReadNetworkAdapters(const SysRoot& root, const NameTable& pciNames, const NameTable& usbNames);

/// The network table: kind 1 for wireless, "name / maker" (the maker left out when both do not
/// fit).
TNetCardTable NetCardTable(const std::vector<NetAdapter>& adapters);

}  // namespace tessel::probe
