#pragma once
// The driver scan's facts from the hardware service's records: its PCI device list, whether the
// machine is portable, the maker's name, the switchable-graphics hints and the processor's
// features.
#include "drivers/TDriverUpdate.h"
#include "service/HardwareStores.h"

namespace tessel::drivers {

DriverScanFacts DriverFactsFromStores(const HardwareStores& stores, const QueryMachine& os);

}  // namespace tessel::drivers
