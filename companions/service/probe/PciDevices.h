#pragma once
// PCI functions (/sys/bus/pci/devices): the device list, the chipset, the graphics cards and the
// display adapter table the driver side reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"
#include "probe/NameTable.h"

namespace tessel::probe {

struct PciDevice {
    std::string address;  // "0000:00:02.0"
    std::string folder;   // "/sys/bus/pci/devices/0000:00:02.0"
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    bool hasSubsystem = false;
    std::uint16_t subsystemVendor = 0;
    std::uint16_t subsystemDevice = 0;
    std::uint32_t classCode = 0;  // 0x030000: class, subclass, programming interface
    std::string driver;           // bound driver's name; "" when none
    bool bootVga = false;
};

/// Every PCI function, in address order.
std::vector<PciDevice> ReadPciDevices(const SysRoot& root);

/// The class as the driver side names it: "Display / VGA", "Storage / Serial ATA (AHCI 1.0)",
/// "Serial / USB 2.0 (EHCI)", "Network / Ethernet", "Bridge / ISA".
std::string PciClassText(std::uint32_t classCode);

/// A device's name: pci.ids' name, else "Device 1234".
std::string PciDeviceName(const PciDevice& device, const NameTable& names);
/// A maker's name: pci.ids' name, else "Vendor 8086".
std::string PciVendorName(std::uint16_t vendor, const NameTable& names);

/// The PCI device list item (type 17).
TPciDeviceParams PciRecord(const PciDevice& device, const NameTable& names);

/// The chipset: the ISA/LPC bridge on bus 0, else the host bridge 00:00.0 ("Intel Z390 Chipset
/// LPC/eSPI Controller"); "" when neither exists or pci.ids has no name for it.
std::string ChipsetText(const std::vector<PciDevice>& devices, const NameTable& names);

/// Display functions (class 03).
std::vector<const PciDevice*> DisplayFunctions(const std::vector<PciDevice>& devices);

/// Whether a display function is a graphics card of its own rather than graphics in the
/// processor or chipset, or a virtual machine's adapter: NVIDIA, AMD except the APUs' graphics,
/// Intel's Arc cards.
bool IsDiscreteGpu(const PciDevice& device, const NameTable& names);

/// The graphics card table: name, memory, maker, chip, video BIOS, driver, clock.
TVideoCardTable GraphicsCards(const SysRoot& root, const std::vector<PciDevice>& devices, const NameTable& names);

/// The graphics card as the summary shows it: the primary card's name.
std::string GraphicsSummaryText(const TVideoCardTable& cards);

/// The display adapter table: only with two or more display functions; entries of an integrated
/// and discrete pair in a portable machine have state 1 (switchable), others 2.
TDisplayAdapterTable DisplayAdapterTable(const std::vector<PciDevice>& devices, const NameTable& names, bool portable);

}  // namespace tessel::probe
