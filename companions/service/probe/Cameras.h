#pragma once
// Cameras (/sys/class/video4linux) and Bluetooth (/sys/class/bluetooth).
#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// Up to two cameras: the names of the video devices with index 0 (a camera's first node; the
/// others carry its metadata), each name once.
TCameraTable ReadCameras(const SysRoot& root);

/// Whether a Bluetooth controller (hci0, ...) exists.
bool HasBluetooth(const SysRoot& root);

}  // namespace tessel::probe
