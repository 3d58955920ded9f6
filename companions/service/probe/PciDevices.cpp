/*
 * Reads the PCI functions under /sys/bus/pci/devices into PciDevice values sorted by address, then
 * derives several records from that list: the per-device PCI record with its class text, the
 * chipset name, the graphics card table and the display adapter table. Names come from a pci.ids
 * NameTable, with "Vendor xxxx"/"Device xxxx" text when an id is unknown. Class text comes from
 * the built-in class list, refined by the programming interface byte. DisplayFunctions returns
 * pointers into the device list, so that list must outlive every result built from it.
 */
#include "probe/PciDevices.h"

#include <algorithm>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kPciFolder = "/sys/bus/pci/devices";

// One subclass entry; name points at a string literal.
struct SubclassName {
    std::uint8_t subclass;
    const char* name;
};

// One base class with its known subclasses; an empty list means only the class name is ever shown.
struct ClassNames {
    std::uint8_t classCode;
    const char* name;
    std::initializer_list<SubclassName> subclasses;
};

// Class and subclass names in the vocabulary the driver side classifies by ("Storage / RAID").
const ClassNames kClasses[] = {
    {0x00, "Unknown", {{0x00, "Undefined"}, {0x01, "VGA"}}},
    {0x01,
     "Storage",
     {{0x00, "SCSI"},
      {0x01, "IDE (ATA)"},
      {0x02, "Floppy"},
      {0x03, "IPI Bus"},
      {0x04, "RAID"},
      {0x05, "ATA"},
      {0x06, "Serial ATA"},
      {0x07, "Serial Attached SCSI"},
      {0x08, "Non-Volatile Memory"},
      {0x80, "Other"}}},
    {0x02,
     "Network",
     {{0x00, "Ethernet"},
      {0x01, "Token Ring"},
      {0x02, "FDDI"},
      {0x03, "ATM"},
      {0x04, "ISDN"},
      {0x07, "InfiniBand"},
      {0x80, "Other"}}},
    {0x03, "Display", {{0x00, "VGA"}, {0x01, "XGA"}, {0x02, "3D"}, {0x80, "Other"}}},
    {0x04, "Multimedia", {{0x00, "Video"}, {0x01, "Audio"}, {0x02, "Telephony"}, {0x03, "HD Audio"}, {0x80, "Other"}}},
    {0x05, "Memory", {{0x00, "RAM"}, {0x01, "Flash"}, {0x80, "Other"}}},
    {0x06,
     "Bridge",
     {{0x00, "Host"},
      {0x01, "ISA"},
      {0x02, "EISA"},
      {0x03, "MCA"},
      {0x04, "PCI to PCI"},
      {0x05, "PCMCIA"},
      {0x06, "NuBus"},
      {0x07, "CardBus"},
      {0x08, "RACEway"},
      {0x09, "PCI to PCI (Semi-transparent)"},
      {0x0A, "InfiniBand to PCI"},
      {0x80, "Other"}}},
    {0x07,
     "Simple Communication",
     {{0x00, "Serial"},
      {0x01, "Parallel"},
      {0x02, "Multiport Serial"},
      {0x03, "Hayes Compatible Modem"},
      {0x04, "GPIB (IEEE 488.1/2)"},
      {0x05, "Smart Card"},
      {0x80, "Other"}}},
    {0x08,
     "System",
     {{0x00, "PIC"},
      {0x01, "DMA"},
      {0x02, "Timer"},
      {0x03, "RTC"},
      {0x04, "Hot-Plug"},
      {0x05, "SD Host Controller"},
      {0x06, "IOMMU"},
      {0x80, "Other"}}},
    {0x09,
     "Input",
     {{0x00, "Keyboard"}, {0x01, "Pen"}, {0x02, "Mouse"}, {0x03, "Scanner"}, {0x04, "Game Port"}, {0x80, "Other"}}},
    {0x0A, "Docking", {}},
    {0x0B, "Processor", {}},
    {0x0C,
     "Serial",
     {{0x00, "FireWire"},
      {0x01, "ACCESS.bus"},
      {0x02, "SSA"},
      {0x03, "USB"},
      {0x04, "Fibre Channel"},
      {0x05, "SMBus Controller"},
      {0x06, "InfiniBand"},
      {0x07, "IPMI"},
      {0x08, "SERCOS (IEC61491)"},
      {0x09, "CANbus"},
      {0x80, "Other"}}},
    {0x0D,
     "Wireless",
     {{0x00, "iRDA Controller"},
      {0x01, "Consumer IR"},
      {0x10, "RF Controller"},
      {0x11, "Bluetooth"},
      {0x12, "Broadband"},
      {0x20, "Wireless Ethernet 802.11a"},
      {0x21, "Wireless Ethernet 802.11b"},
      {0x80, "Other"}}},
    {0x0E, "Intelligent I/O", {}},
    {0x0F, "Satellite Communication", {}},
    {0x10, "En/Decryption", {}},
    {0x11, "Data Aquisition & Signal Processing", {}},
    {0x12, "Processing Accelerator", {}},
    {0xFF, "Unknown", {{0x00, "Undefined"}}},
};

// The programming interface refines some subclasses ("Serial / USB 2.0 (EHCI)").
std::string RefinedSubclass(std::uint8_t classCode, std::uint8_t subclass, std::uint8_t interface, std::string name) {
    // Matches one base class and subclass pair; the interface byte is then tested per case.
    const auto is = [&](std::uint8_t c, std::uint8_t s) { return classCode == c && subclass == s; };
    // Every interface other than 0x30 counts as single DMA.
    if (is(0x01, 0x05)) return interface == 0x30 ? "ATA (Chained DMA)" : "ATA (Single DMA)";
    if (is(0x01, 0x06) && interface == 0x01) return "Serial ATA (AHCI 1.0)";
    if (is(0x01, 0x08) && interface == 0x02) return "NVM Express";
    if (is(0x07, 0x00)) {
        static constexpr const char* kUarts[] = {"",         " - 16450", " - 16550", " - 16650",
                                                 " - 16750", " - 16850", " - 16950"};
        // The interface indexes the UART suffix list; 0 adds nothing, so 0x070002 gives "Serial -
        // 16550", and values past the list leave the name bare.
        return interface < std::size(kUarts) ? name + kUarts[interface] : name;
    }
    if (is(0x07, 0x01)) {
        switch (interface) {
            case 0x01:
                return name + " - BiDir";
            case 0x02:
                return name + " - ECP";
            case 0x03:
                return name + " - IEEE1284 Controller";
            case 0xFE:
                return name + " - IEEE1284 Target";
            default:
                return name;
        }
    }
    if (is(0x07, 0x03)) {
        static constexpr const char* kModems[] = {"", ", 16450", ", 16550", ", 16650", ", 16750"};
        // Interface 0 is excluded, so a generic modem keeps its plain name; 1 to 4 add ", 16450"
        // to ", 16750".
        return interface >= 1 && interface < std::size(kModems) ? name + kModems[interface] : name;
    }
    if (is(0x08, 0x00)) {
        switch (interface) {
            case 0x01:
                return "ISA PIC";
            case 0x02:
                return "EISA PIC";
            case 0x10:
                return "I/O APIC";
            case 0x20:
                return "I/O(x) APIC";
            default:
                return name;
        }
    }
    if (is(0x08, 0x01) || is(0x08, 0x02) || is(0x08, 0x03)) {
        if (interface == 0x01) return "ISA " + name;
        // EISA is prefixed for DMA and Timer only; an RTC with interface 0x02 keeps its plain
        // name.
        if (interface == 0x02 && subclass != 0x03) return "EISA " + name;
        return name;
    }
    // Only interface 0x01 counts as with DMA; every other value reads as without DMA.
    if (is(0x08, 0x05)) return interface == 0x01 ? name + " (With DMA)" : name + " (Without DMA)";
    if (is(0x09, 0x04) && interface == 0x10) return "Game Port (Legacy)";
    if (is(0x0C, 0x00) && interface == 0x10) return "OHCI FireWire";
    if (is(0x0C, 0x03)) {
        switch (interface) {
            case 0x00:
                return "USB (UHCI)";
            case 0x10:
                return "USB (OHCI)";
            case 0x20:
                return "USB 2.0 (EHCI)";
            case 0xFE:
                return "USB Device";
            default:
                // The USB case always returns a USB text and never the table's name for this
                // subclass.
                return "USB";  // xHCI and others: a USB host controller like any
        }
    }
    if (is(0x0C, 0x07)) {
        switch (interface) {
            case 0x00:
                return "IPMI (SMIC)";
            case 0x01:
                return "IPMI (Keyb)";
            case 0x02:
                return "IPMI (Block Tx)";
            default:
                return name;
        }
    }
    return name;
}

// Graphics of the processor or the chipset among AMD's display functions, by the code names
// pci.ids gives them.
bool IsAmdApuGraphics(std::string_view name) {
    static constexpr std::string_view kApus[] = {
        "Kaveri",  "Kabini",     "Mullins", "Beema",    "Carrizo", "Stoney",    "Wani",      "Raven",
        "Picasso", "Renoir",     "Cezanne", "Lucienne", "Barcelo", "Rembrandt", "Mendocino", "Raphael",
        "Phoenix", "Hawk Point", "Strix",   "Van Gogh", "Dali",    "Pollock",   "Krackan",   "Granite Ridge",
    };
    // A case-insensitive substring test against each code name; "Renoir" inside a longer pci.ids
    // name matches.
    return std::any_of(std::begin(kApus), std::end(kApus),
                       [name](std::string_view apu) { return ContainsNoCase(name, apu); });
}

// Whole gibibytes print as GB, anything else as mebibytes rounded to nearest: 8589934592 bytes
// gives "8 GB", 1610612736 gives "1536 MB", and 0 gives "0 MB".
std::string MemoryText(std::uint64_t bytes) {
    constexpr std::uint64_t kMega = 1024ull * 1024;
    if (bytes >= 1024 * kMega && bytes % (1024 * kMega) == 0) return std::to_string(bytes / (1024 * kMega)) + " GB";
    return std::to_string((bytes + kMega / 2) / kMega) + " MB";
}

// The highest clock in an amdgpu "pp_dpm_sclk" list ("1: 2500Mhz *").
std::string MaximumClockText(std::string_view list) {
    std::int64_t best = 0;
    // For "0: 500Mhz\n1: 2500Mhz *" the text after the colon is "2500Mhz *", "mhz" is found at 4
    // in the lowered copy, and "2500" parses, so the result is "2500 MHz".
    for (const auto line : SplitLines(list)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = TrimView(line.substr(colon + 1));
        const auto unit = ToLower(value).find("mhz");
        if (unit == std::string::npos) continue;
        if (const auto megahertz = ParseInteger(value.substr(0, unit))) best = std::max(best, *megahertz);
    }
    // No parseable line, or only zero clocks, gives "" so the field is left empty.
    return best > 0 ? std::to_string(best) + " MHz" : std::string();
}

}  // namespace

std::vector<PciDevice> ReadPciDevices(const SysRoot& root) {
    std::vector<PciDevice> devices;
    for (const auto& address : ListDirectory(root, kPciFolder)) {
        const std::string folder = JoinPath(kPciFolder, address);
        const auto vendor = ReadNumber(root, JoinPath(folder, "vendor"));
        const auto device = ReadNumber(root, JoinPath(folder, "device"));
        // Folders without a readable vendor and device id are skipped entirely.
        if (!vendor || !device) continue;
        PciDevice pci;
        pci.address = address;
        pci.folder = folder;
        pci.vendor = static_cast<std::uint16_t>(*vendor);
        pci.device = static_cast<std::uint16_t>(*device);
        const auto subsystemVendor = ReadNumber(root, JoinPath(folder, "subsystem_vendor"));
        const auto subsystemDevice = ReadNumber(root, JoinPath(folder, "subsystem_device"));
        // The subsystem counts only when both halves read; otherwise hasSubsystem stays false and
        // its ids are not used.
        if (subsystemVendor && subsystemDevice) {
            pci.hasSubsystem = true;
            pci.subsystemVendor = static_cast<std::uint16_t>(*subsystemVendor);
            pci.subsystemDevice = static_cast<std::uint16_t>(*subsystemDevice);
        }
        // Only the low 24 bits are kept: base class, subclass and programming interface, one byte
        // each.
        pci.classCode = static_cast<std::uint32_t>(ReadNumber(root, JoinPath(folder, "class")).value_or(0) & 0xFFFFFF);
        pci.driver = LinkTargetName(root, JoinPath(folder, "driver"));
        // Only text equal to "1" marks the firmware's boot display.
        pci.bootVga = ReadAttribute(root, JoinPath(folder, "boot_vga")) == "1";
        devices.push_back(std::move(pci));
    }
    // Addresses have fixed-width hexadecimal parts: their text order is bus order.
    std::sort(devices.begin(), devices.end(),
              [](const PciDevice& a, const PciDevice& b) { return a.address < b.address; });
    return devices;
}

// For 0x010802 the parts are 0x01, 0x08, 0x02 and the text is "Storage / NVM Express"; 0x0C0330
// gives "Serial / USB".
std::string PciClassText(std::uint32_t classCode) {
    const auto base = static_cast<std::uint8_t>(classCode >> 16);
    const auto subclass = static_cast<std::uint8_t>(classCode >> 8);
    const auto interface = static_cast<std::uint8_t>(classCode);
    for (const auto& names : kClasses) {
        if (names.classCode != base) continue;
        for (const auto& sub : names.subclasses) {
            if (sub.subclass == subclass) {
                return std::string(names.name) + " / " + RefinedSubclass(base, subclass, interface, sub.name);
            }
        }
        // A known class whose subclass is not listed, or which lists none, gives the class name
        // alone.
        return names.name;
    }
    return "Unknown";
}

std::string PciVendorName(std::uint16_t vendor, const NameTable& names) {
    if (auto name = names.Vendor(vendor)) return std::move(*name);
    // An id pci.ids lacks is shown as lower-case hexadecimal after "Vendor ".
    return "Vendor " + ToLower(HexText(vendor, 4));
}

std::string PciDeviceName(const PciDevice& device, const NameTable& names) {
    if (auto name = names.Device(device.vendor, device.device)) return std::move(*name);
    return "Device " + ToLower(HexText(device.device, 4));
}

TPciDeviceParams PciRecord(const PciDevice& device, const NameTable& names) {
    TPciDeviceParams record{};
    record.deviceId.Set(HexText(device.device, 4));
    record.deviceName.Set(PciDeviceName(device, names));
    record.vendorId.Set(HexText(device.vendor, 4));
    record.vendorName.Set(PciVendorName(device.vendor, names));
    record.deviceClass.Set(PciClassText(device.classCode));
    if (device.hasSubsystem) {
        // Subsystem device first, then its vendor: the order of a hardware id's "SUBSYS_" part.
        record.subsystemId.Set(HexText(device.subsystemDevice, 4) + HexText(device.subsystemVendor, 4));
        // A subsystem vendor of 0 or one pci.ids does not know leaves the subsystem vendor name
        // unset.
        if (device.subsystemVendor != 0) {
            if (const auto name = names.Vendor(device.subsystemVendor)) record.subsystemVendorName.Set(*name);
        }
    }
    return record;
}

std::string ChipsetText(const std::vector<PciDevice>& devices, const NameTable& names) {
    const PciDevice* chosen = nullptr;
    for (const auto& device : devices) {
        // Base 0x06 with subclass 0x01 is the ISA bridge of the class list; the first one on bus
        // 00 of domain 0000 in address order is taken.
        if ((device.classCode >> 8) == 0x0601 && StartsWith(device.address, "0000:00:")) {
            chosen = &device;
            break;
        }
    }
    // Without such a bridge, the function at 0000:00:00.0 stands for the chipset.
    if (!chosen) {
        for (const auto& device : devices) {
            if (device.address == "0000:00:00.0") chosen = &device;
        }
    }
    if (!chosen) return {};
    // A bridge pci.ids does not know names no chipset: better none than "Device 0d57".
    const auto device = names.Device(chosen->vendor, chosen->device);
    if (!device) return {};
    return DeviceTitle(PciVendorName(chosen->vendor, names), *device);
}

std::vector<const PciDevice*> DisplayFunctions(const std::vector<PciDevice>& devices) {
    std::vector<const PciDevice*> displays;
    for (const auto& device : devices) {
        // Base class 0x03 is Display; the pointers refer into devices and stay valid only while
        // that vector is unchanged.
        if ((device.classCode >> 16) == 0x03) displays.push_back(&device);
    }
    return displays;
}

bool IsDiscreteGpu(const PciDevice& device, const NameTable& names) {
    const std::string name = PciDeviceName(device, names);
    // The decision rests on the vendor id and on the pci.ids device name, so an unknown device
    // falls back to "Device xxxx" text.
    switch (device.vendor) {
        case 0x10DE:  // NVIDIA
            return true;
        case 0x1002:  // AMD
            // An AMD display counts as discrete unless its name carries one of the processor
            // graphics code names.
            return !IsAmdApuGraphics(name);
        case 0x8086:  // Intel: graphics of the processor, except the Arc cards
            return ContainsNoCase(name, "DG1") || ContainsNoCase(name, "DG2") || ContainsNoCase(name, "Battlemage") ||
                   ContainsNoCase(name, "[Arc A") || ContainsNoCase(name, "[Arc B");
        default:
            // Displays of any other vendor are never counted as discrete.
            return false;
    }
}

TVideoCardTable GraphicsCards(const SysRoot& root, const std::vector<PciDevice>& devices, const NameTable& names) {
    TVideoCardTable cards{};
    auto displays = DisplayFunctions(devices);
    // The card the firmware booted on first.
    std::stable_sort(displays.begin(), displays.end(),
                     [](const PciDevice* a, const PciDevice* b) { return a->bootVga && !b->bootVga; });
    std::size_t index = 0;
    // Read once, as the driver version for every in-tree driver below.
    const std::string kernel = ReadAttribute(root, "/proc/sys/kernel/osrelease");
    for (const PciDevice* device : displays) {
        if (index >= cards.size()) break;
        TVideoCardParams& card = cards[index];
        const std::string vendorName = PciVendorName(device->vendor, names);
        const std::string deviceName = PciDeviceName(*device, names);
        // A card is primary when the firmware booted on it, or when it is the only display
        // function.
        card.primary = (device->bootVga || (index == 0 && displays.size() == 1)) ? 1 : 0;
        // The name uses the marketing form, while the chip field below keeps the full pci.ids
        // device name.
        card.name.Set(DeviceTitle(vendorName, MarketingName(deviceName)));
        // amdgpu says how much memory the card has; a BAR size is only the window the processor
        // sees (256 MB on most cards), so other cards leave the memory unknown.
        if (const auto vram = ReadNumber(root, JoinPath(device->folder, "mem_info_vram_total")); vram && *vram > 0) {
            card.memory.Set(MemoryText(static_cast<std::uint64_t>(*vram)));
        }
        // The card maker is the subsystem vendor, shortened; without a known nonzero subsystem
        // vendor the field stays unset.
        if (device->hasSubsystem && device->subsystemVendor != 0) {
            if (const auto maker = names.Vendor(device->subsystemVendor))
                card.manufacturer.Set(ShortVendorName(*maker));
        }
        card.chip.Set(DeviceTitle(vendorName, deviceName));
        card.biosVersion.Set(ReadAttribute(root, JoinPath(device->folder, "vbios_version")));
        if (!device->driver.empty()) {
            // Out-of-tree modules expose their own version file; its absence is taken to mean an
            // in-tree driver.
            std::string version = ReadAttribute(root, "/sys/module/" + device->driver + "/version");
            if (version.empty()) version = kernel;  // in-tree drivers carry the kernel's version
            card.driverVersion.Set(Trim(device->driver + " " + version));
        }
        card.clock.Set(MaximumClockText(ReadFile(root, JoinPath(device->folder, "pp_dpm_sclk")).value_or("")));
        ++index;
    }
    return cards;
}

std::string GraphicsSummaryText(const TVideoCardTable& cards) {
    for (const auto& card : cards) {
        if (card.primary == 1 && card.name.Present()) return card.name.Text();
    }
    // With no primary named card, the first entry's name is used even when it is empty.
    return cards[0].name.Text();
}

TDisplayAdapterTable DisplayAdapterTable(const std::vector<PciDevice>& devices, const NameTable& names, bool portable) {
    TDisplayAdapterTable table{};
    const auto displays = DisplayFunctions(devices);
    // With fewer than two display functions the table stays value-initialised.
    if (displays.size() < 2) return table;
    bool integrated = false;
    bool discrete = false;
    for (const PciDevice* device : displays) {
        const bool isDiscrete = IsDiscreteGpu(*device, names);
        discrete = discrete || isDiscrete;
        // Integrated means an Intel or AMD function that IsDiscreteGpu does not count as discrete.
        integrated = integrated || (!isDiscrete && (device->vendor == 0x8086 || device->vendor == 0x1002));
    }
    // A laptop with Intel graphics and an NVIDIA card is switchable; the same pair on a desktop is
    // not.
    const bool switchable = portable && integrated && discrete;
    std::size_t index = 0;
    for (const PciDevice* device : displays) {
        if (index >= table.size()) break;
        TDisplayAdapterParams& entry = table[index++];
        // Each part follows the hardware id form, e.g. "VEN_10DE" and "DEV_" plus the device id.
        entry.vendorPart.Set("VEN_" + HexText(device->vendor, 4));
        entry.devicePart.Set("DEV_" + HexText(device->device, 4));
        if (device->hasSubsystem) {
            entry.subsystemPart.Set("SUBSYS_" + HexText(device->subsystemDevice, 4) +
                                    HexText(device->subsystemVendor, 4));
        }
        const bool member = device->vendor == 0x8086 || device->vendor == 0x1002 || device->vendor == 0x10DE;
        // State 1 marks Intel, AMD and NVIDIA functions of a switchable pair; every other entry,
        // and all entries when not switchable, get 2.
        entry.state = switchable && member ? 1 : 2;
    }
    return table;
}

}  // namespace tessel::probe
