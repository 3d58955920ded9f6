#pragma once
// The driver report without a window ("Tessel --drivers"): the device inventory with each
// device's driver, then a full driver scan against the driver service and what it offers.
#include <string>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/TDriverUpdate.h"

namespace tessel::drivers {

/// The PCI devices of an inventory as the hardware service would list them (vendor, device and
/// subsystem from each "PCI\" hardware id; no class text).
std::vector<PciDeviceItem> PciItemsOf(const std::vector<THardwareData>& devices);

/// Enumerates, scans and returns the report's lines; the last line tells how long both took.
std::vector<std::string> RunDriversReport(DeviceEnumerator& enumerator, DriverQueryTransport transport,
                                          const std::string& serviceBase, const QueryMachine& machine);

}  // namespace tessel::drivers
