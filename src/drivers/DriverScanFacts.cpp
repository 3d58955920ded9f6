/*
 * Copies the hardware service's records into the driver scan's facts. Each PCI record becomes an
 * item of four texts, and a nonzero machine form marks the machine as portable. The maker's name
 * from the feature record replaces the one in the passed machine values, while the OS fields
 * passed in are kept.
 */
#include "drivers/DriverScanFacts.h"

namespace tessel::drivers {

DriverScanFacts DriverFactsFromStores(const HardwareStores& stores, const QueryMachine& os) {
    DriverScanFacts facts;
    for (const TPciDeviceParams& device : stores.PciDeviceList()) {
        facts.pciDevices.push_back(PciDeviceItem{device.vendorId.Text(), device.deviceId.Text(),
                                                 device.subsystemId.Text(), device.deviceClass.Text()});
    }
    facts.portable = stores.SummaryParams().machineForm.Get() != 0;
    facts.machine = os;
    facts.machine.maker = stores.FeatureParams().manufacturer.Text();
    for (const TDisplayAdapterParams& entry : stores.DisplayAdapterParams()) {
        SwitchableHint hint;
        hint.texts[0] = entry.vendorPart.Text();
        hint.texts[1] = entry.devicePart.Text();
        hint.texts[2] = entry.subsystemPart.Text();
        hint.kind = entry.state.Get();
        // Hints are read in order up to the first entry with an empty vendor text. That entry and
        // every entry after it are left out, even if later ones are filled.
        if (hint.texts[0].empty()) break;
        facts.hints.push_back(std::move(hint));
    }
    facts.cpuFeatures = stores.CpuParams().features.Text();
    return facts;
}

}  // namespace tessel::drivers
