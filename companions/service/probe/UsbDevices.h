#pragma once
// USB devices (/sys/bus/usb/devices), named from their own strings and usb.ids.
#include <vector>

#include "probe/HardwareProbe.h"
#include "probe/NameTable.h"

namespace tessel::probe {

/// Every USB device ("1-2", "3-1.4"), without root hubs and interfaces, in natural order: ids,
/// class name, product, serial number, release ("1.10") and "maker product".
std::vector<TUsbDeviceParams> ReadUsbDevices(const SysRoot& root, const NameTable& usbNames);

}  // namespace tessel::probe
