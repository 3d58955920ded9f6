/*
 * Gathers every hardware record the service reports from a system tree, either the live machine at
 * "/" or a captured copy under another root. DetectHardware reads firmware tables, processor,
 * memory, PCI, disks, monitors and other devices through the probe modules, fills the fixed-size
 * tables of DetectedHardware, then derives the summary, main board, health and feature records
 * from what it read. EncodeDetection turns the result into encoded records in a fixed order.
 * ReadSmart reads one disk's SMART data, indexing disks in the same ListDiskNames order
 * DetectHardware uses. Steps that need the running machine itself (hypervisor signature, install
 * date) run only when the root is "/".
 */
#include "probe/HardwareProbe.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "base/Log.h"
#include "probe/BlockDevices.h"
#include "probe/Cameras.h"
#include "probe/CpuInfo.h"
#include "probe/Cpuid.h"
#include "probe/Dmi.h"
#include "probe/Edid.h"
#include "probe/InputDevices.h"
#include "probe/NameTable.h"
#include "probe/NetworkAdapters.h"
#include "probe/PciDevices.h"
#include "probe/PowerSupply.h"
#include "probe/ProbeFiles.h"
#include "probe/SmartData.h"
#include "probe/SmartIo.h"
#include "probe/SoundDevices.h"
#include "probe/SystemInfo.h"
#include "probe/TextFormat.h"
#include "probe/UsbDevices.h"
#include "probe/VirtualMachine.h"

namespace tessel::probe {

namespace {

// "34" or "34.5": the multiplier of a core clock over the bus clock.
std::string MultiplierText(std::int32_t coreClock, std::int32_t busClock) {
    if (coreClock <= 0 || busClock <= 0) return {};
    std::string text = FixedPoint(static_cast<double>(coreClock) / busClock, 1);
    // A whole multiplier drops its ".0": 3400 over 100 gives "34", while 3450 over 100 keeps
    // "34.5".
    if (EndsWith(text, ".0")) text.resize(text.size() - 2);
    return text;
}

std::string RomSizeText(std::uint32_t kilobytes) {
    // Only whole megabytes switch units: 16384 KB is "16 MB", 1536 KB stays "1536 KB".
    if (kilobytes >= 1024 && kilobytes % 1024 == 0) return std::to_string(kilobytes / 1024) + " MB";
    return std::to_string(kilobytes) + " KB";
}

// Identified monitors come first in records; summary and firstDate come from the first identified
// one; flatPanel is set if any connected display looks built in or digital.
struct MonitorScan {
    std::vector<TMonitorParams> records;
    std::string summary;
    std::string firstDate;
    bool flatPanel = false;
};

MonitorScan ReadMonitors(const SysRoot& root) {
    MonitorScan scan;
    std::vector<TMonitorParams> unnamed;
    // The PnP id list is loaded at most once, and only when a valid EDID needs a vendor name.
    std::string pnpIds;
    bool pnpLoaded = false;
    for (const auto& entry : ListDirectory(root, "/sys/class/drm")) {
        // Connectors are "card0-eDP-1", "card1-HDMI-A-1"; "card0" itself and render nodes are not.
        const auto dash = entry.find('-');
        if (!StartsWith(entry, "card") || dash == std::string::npos) continue;
        const std::string folder = JoinPath("/sys/class/drm", entry);
        if (ReadAttribute(root, JoinPath(folder, "status")) != "connected") continue;
        const std::string connector = entry.substr(dash + 1);
        const bool internal =
            StartsWith(connector, "eDP") || StartsWith(connector, "LVDS") || StartsWith(connector, "DSI");
        // A built-in panel connector (eDP, LVDS, DSI) or, further down, a digital-input EDID marks
        // a flat panel.
        scan.flatPanel = scan.flatPanel || internal;

        MonitorSource source;
        source.firstMode = ReadAttribute(root, JoinPath(folder, "modes"));
        const auto edid = DecodeEdid(ReadBytes(root, JoinPath(folder, "edid")));
        if (!edid) {
            // A display that gives no (valid) EDID is connected all the same, just unnamed.
            TMonitorParams record{};
            record.productName.Set("默认监视器");
            const auto x = source.firstMode.find('x');
            if (x != std::string::npos) {
                // A first mode "1920x1080" becomes "1920 x 1080"; with no 'x' the resolution is
                // left unset.
                record.resolution.Set(source.firstMode.substr(0, x) + " x " + source.firstMode.substr(x + 1));
            }
            unnamed.push_back(record);
            continue;
        }
        scan.flatPanel = scan.flatPanel || edid->digitalInput;
        if (!pnpLoaded) {
            pnpIds = LoadPnpIds(root);
            pnpLoaded = true;
        }
        source.vendorName = PnpVendorName(pnpIds, edid->manufacturerId).value_or("");
        TMonitorParams record = MonitorRecord(*edid, source);
        // The summary and the date come from the first identified monitor in directory order.
        if (scan.summary.empty()) scan.summary = MonitorSummaryText(*edid, source);
        if (scan.firstDate.empty()) scan.firstDate = record.firmwareDate.Text();
        scan.records.push_back(record);
    }
    // Identified monitors first; the summary names one when there is one.
    if (scan.summary.empty() && !unnamed.empty()) scan.summary = "默认监视器";
    scan.records.insert(scan.records.end(), unnamed.begin(), unnamed.end());
    // Monitors beyond TMonitorTable's size are dropped; unnamed ones go first since they sit at
    // the end.
    if (scan.records.size() > std::tuple_size_v<TMonitorTable>) scan.records.resize(std::tuple_size_v<TMonitorTable>);
    return scan;
}

// True only for a USB device entry: "1-1" counts, while root hubs like "usb1" (no dash) and
// interfaces like "1-1:1.0" (a colon) do not.
bool HasUsbDevices(const SysRoot& root) {
    return std::ranges::any_of(ListDirectory(root, "/sys/bus/usb/devices"), [](const std::string& name) {
        return name.find('-') != std::string::npos && name.find(':') == std::string::npos;
    });
}

}  // namespace

DetectedHardware DetectHardware(const SysRoot& root) {
    // Only the running machine's processor can be asked; a tree's machine is somewhere else.
    return DetectHardware(root, root.Root() == "/" ? ReadHypervisorSignature() : std::string());
}

DetectedHardware DetectHardware(const SysRoot& root, std::string_view hypervisorSignature) {
    DetectedHardware hardware;
    const NameTable pciNames = NameTable::Load(root, "pci.ids");
    // usb.ids is loaded only when a USB device is present; otherwise an empty table is passed on.
    const NameTable usbNames = HasUsbDevices(root) ? NameTable::Load(root, "usb.ids") : NameTable();

    // --- machine identity ---
    const DmiFacts dmi = ReadDmi(root);
    const SmbiosFacts smbios = ReadSmbios(root);
    const SystemFacts system = ReadSystemFacts(root);
    const auto supplies = ReadPowerSupplies(root);
    const PowerSupply* battery = SystemBattery(supplies);
    const bool portableChassis = IsPortableChassis(dmi.chassisType);
    // A battery makes the machine portable whatever the chassis says, yet ComputerModel below is
    // given the chassis alone for its portable suffix.
    const bool portable = portableChassis || battery != nullptr;

    // --- processor ---
    const CpuInfoFacts cpu = ParseCpuInfo(ReadFile(root, "/proc/cpuinfo").value_or(""));
    const CpuTopology topology = ReadCpuTopology(root);
    TCpuParams& cpuRecord = hardware.cpu;
    cpuRecord.name.Set(cpu.modelName);
    if (const auto generation = LookupCpuGeneration(cpu)) {
        cpuRecord.codeName.Set(generation->codeName);
        cpuRecord.process.Set(generation->process);
    }
    // The sysfs topology is preferred; the /proc/cpuinfo counts stand in when it gives 0.
    cpuRecord.coreCount = topology.cores > 0 ? topology.cores : cpu.coreCount;
    cpuRecord.threadCount = topology.threads > 0 ? topology.threads : cpu.processorCount;
    cpuRecord.socket.Set(smbios.socket);
    const std::int32_t coreClock = ReadCoreClock(root, cpu);
    cpuRecord.coreClock = coreClock;
    // Base clock and multiplier are set only when SMBIOS gives an external clock, which ReadSmbios
    // yields only when the table is readable.
    if (smbios.externalClock > 0) {
        cpuRecord.baseClock.Set(std::to_string(smbios.externalClock));
        cpuRecord.multiplier.Set(MultiplierText(coreClock, smbios.externalClock));
    }
    const auto caches = ReadCpuCaches(root);
    cpuRecord.level1CodeCache.Set(CacheText(caches, 1, "Instruction"));
    cpuRecord.level1DataCache.Set(CacheText(caches, 1, "Data"));
    cpuRecord.level2Cache.Set(CacheText(caches, 2, "Unified"));
    cpuRecord.level3Cache.Set(CacheText(caches, 3, "Unified"));
    cpuRecord.features.Set(CpuFeatureText(cpu));

    // --- memory ---
    const auto memory = ReadMemoryFacts(root);
    std::uint64_t installedMegabytes = 0;
    // Every module counts toward the installed size, but records are written only for as many
    // modules as memoryModules has slots.
    for (std::size_t i = 0; i < smbios.memoryDevices.size(); ++i) {
        installedMegabytes += smbios.memoryDevices[i].sizeMegabytes;
        if (i < hardware.memoryModules.size()) hardware.memoryModules[i] = MemoryRecord(smbios.memoryDevices[i]);
    }

    // --- PCI, graphics, display adapters ---
    const auto pciDevices = ReadPciDevices(root);
    for (const auto& device : pciDevices) hardware.pciDevices.push_back(PciRecord(device, pciNames));
    hardware.videoCards = GraphicsCards(root, pciDevices, pciNames);
    hardware.displayAdapters = DisplayAdapterTable(pciDevices, pciNames, portable);
    const std::string chipset = ChipsetText(pciDevices, pciNames);

    // --- disks ---
    const auto diskNames = ListDiskNames(root);
    std::string mainDisk = MainDiskName(root);
    // With no main disk identified and exactly one disk, that disk is taken as the main one.
    if (mainDisk.empty() && diskNames.size() == 1) mainDisk = diskNames.front();
    for (std::size_t i = 0; i < diskNames.size() && i < hardware.harddisks.size(); ++i) {
        const DiskFacts disk = ReadDisk(root, diskNames[i], pciNames);
        const DiskExtras extras = ReadDiskExtras(root, disk);
        hardware.harddisks[i] = DiskRecord(disk, extras);
        // Physical disk entries carry the same index as harddisks, the index ReadSmart later
        // takes.
        hardware.physicalDisks[i].nType = kPhysicalDiskEntryType;
        hardware.physicalDisks[i].driveNumber = static_cast<std::int32_t>(i);
        // Only the main disk fills the summary's main disk text and the health power-on time.
        if (disk.name == mainDisk) {
            hardware.summary.mainDisk.Set(MainDiskText(disk, extras));
            hardware.health.diskPowerOnTime.Set(PowerOnText(extras.powerOnHours));
        }
    }

    // --- other devices ---
    const auto opticalDrives = ReadOpticalDrives(root);
    for (std::size_t i = 0; i < opticalDrives.size() && i < hardware.opticalDrives.size(); ++i) {
        hardware.opticalDrives[i] = opticalDrives[i];
    }
    const MonitorScan monitors = ReadMonitors(root);
    // Copies at most as many monitors as hardware.monitors holds.
    std::copy_n(monitors.records.begin(), std::min(monitors.records.size(), hardware.monitors.size()),
                hardware.monitors.begin());
    hardware.soundCards = ReadSoundDevices(root, pciDevices, pciNames);
    const auto adapters = ReadNetworkAdapters(root, pciNames, usbNames);
    hardware.netCards = NetCardTable(adapters);
    hardware.inputDevices = InputDeviceTable(ParseInputDevices(ReadFile(root, "/proc/bus/input/devices").value_or("")));
    hardware.cameras = ReadCameras(root);
    hardware.usbDevices = ReadUsbDevices(root, usbNames);
    if (battery) hardware.battery = BatteryRecord(*battery);

    // --- summary ---
    TSummaryParams& summary = hardware.summary;
    std::string model = ComputerModel(dmi, portableChassis);
    if (model.empty()) {
        // A virtual machine without firmware tables (or with placeholders only) says what it is.
        HypervisorFacts hypervisor;
        hypervisor.flagged = cpu.flags.contains("hypervisor");
        hypervisor.type = ReadAttribute(root, "/sys/hypervisor/type");
        hypervisor.cpuidSignature = std::string(hypervisorSignature);
        model = VirtualMachineModel(hypervisor, dmi);
    }
    summary.computerModel.Set(model);
    summary.operatingSystem.Set(system.prettyName.empty() ? "Linux" : system.prettyName);
    summary.operatingSystemSupplement.Set(Trim(system.kernelRelease + " " + system.architecture));
    summary.processor.Set(cpu.modelName);
    summary.motherboard.Set(BoardText(dmi));
    summary.chipset.Set(chipset);
    // SMBIOS module sizes are preferred, and a non-zero sum also guarantees a first module for the
    // supplement, e.g. "DDR4 3200MHz". Otherwise the kernel's total memory is shown without a
    // supplement.
    if (installedMegabytes > 0) {
        summary.memory.Set(MemorySizeText(installedMegabytes * 1024 * 1024));
        const MemoryDevice& first = smbios.memoryDevices.front();
        std::string supplement = first.type;
        if (first.speed > 0) supplement += (supplement.empty() ? "" : " ") + std::to_string(first.speed) + "MHz";
        summary.memorySupplement.Set(supplement);
    } else if (memory) {
        summary.memory.Set(MemorySizeText(memory->totalBytes));
    }
    summary.graphicsCard.Set(GraphicsSummaryText(hardware.videoCards));
    summary.monitor.Set(monitors.summary);
    // The first optical drive and sound card slots name the summary's entries.
    summary.opticalDrive.Set(hardware.opticalDrives[0].productName.Text());
    summary.soundDevice.Set(hardware.soundCards[0].name.Text());
    if (!adapters.empty()) summary.networkAdapter.Set(adapters.front().title);
    summary.machineForm = portable ? 1 : 0;
    summary.flatPanel = monitors.flatPanel ? 1 : 0;
    summary.batteryPresent = battery ? 1 : 0;
    summary.machineType.Set(portable ? "笔记本" : "台式机");
    summary.computerName.Set(system.hostName);

    // --- main board ---
    TMotherboardParams& board = hardware.motherboard;
    board.model.Set(BoardText(dmi));
    board.serialNumber.Set(dmi.boardSerial);
    board.chipset.Set(chipset);
    board.bios.Set(BiosText(dmi));
    if (smbios.biosRomKilobytes > 0) board.biosSize.Set(RomSizeText(smbios.biosRomKilobytes));
    // At most as many on-board devices as the table holds; onboardCount records how many were
    // written.
    const std::size_t onboard = std::min(smbios.onboardDevices.size(), hardware.onboardDevices.size());
    for (std::size_t i = 0; i < onboard; ++i) hardware.onboardDevices[i].Set(smbios.onboardDevices[i]);
    board.onboardCount = static_cast<std::int32_t>(onboard);

    // --- health and dates ---
    THealthParams& health = hardware.health;
    health.boardBiosDate.Set(BiosDateText(dmi.biosDate));
    health.monitorDate.Set(monitors.firstDate);
    // The birth time of "/" is the day the system was installed; a captured tree has no such day.
    if (root.Root() == "/") {
        if (const auto born = ReadBirthTime("/")) {
            const CivilDate date = DateFromUnixSeconds(*born);
            health.systemInstallDate.Set(DateText(date.year, date.month, date.day));
        }
    }
    if (battery) {
        health.batteryWearLevel.Set(WearText(*battery));
        // Capacities of 0 are taken as unknown and left unset.
        if (const auto full = FullCapacityMilliwattHours(*battery); full > 0) {
            health.batteryFullCapacity.Set(std::to_string(full) + " mWh");
        }
        if (const auto design = DesignCapacityMilliwattHours(*battery); design > 0) {
            health.batteryDesignCapacity.Set(std::to_string(design) + " mWh");
        }
    }

    // --- features ---
    TFeatureParams& features = hardware.features;
    bool discrete = false;
    // Any display function judged discrete makes the configuration 0.
    for (const PciDevice* display : DisplayFunctions(pciDevices))
        discrete = discrete || IsDiscreteGpu(*display, pciNames);
    // 0 claims a discrete card: every machine without one must say 1.
    features.graphicsConfiguration = discrete ? 0 : 1;
    features.bluetooth = HasBluetooth(root) ? 1 : 0;
    features.manufacturer.Set(ComputerMaker(dmi));
    // Megabytes of memory the system can use (MemTotal), passed on as the memory size.
    if (memory)
        features.memorySize = static_cast<std::int32_t>(std::min<std::uint64_t>(memory->totalBytes >> 20, INT32_MAX));

    TESSEL_TRACE("probe", "detected below " << root.Root() << ": " << pciDevices.size() << " PCI, "
                                            << hardware.usbDevices.size() << " USB, " << diskNames.size() << " disks, "
                                            << monitors.records.size() << " monitors");
    return hardware;
}

// Emits one encoded record per table, all of them and always in this order, including tables left
// at their defaults. PCI and USB devices are variable-length lists and go through
// EncodeRecordList; the others are fixed-size records.
std::vector<EncodedRecord> EncodeDetection(const DetectedHardware& hardware) {
    std::vector<EncodedRecord> records;
    const auto add = [&records](RecordType type, std::vector<std::uint8_t> bytes) {
        records.push_back({type, std::move(bytes)});
    };
    add(RecordType::Summary, EncodeRecord(hardware.summary));
    add(RecordType::Cpu, EncodeRecord(hardware.cpu));
    add(RecordType::Motherboard, EncodeRecord(hardware.motherboard));
    add(RecordType::VideoCards, EncodeRecord(hardware.videoCards));
    add(RecordType::Monitors, EncodeRecord(hardware.monitors));
    add(RecordType::MemoryModules, EncodeRecord(hardware.memoryModules));
    add(RecordType::Harddisks, EncodeRecord(hardware.harddisks));
    add(RecordType::OpticalDrives, EncodeRecord(hardware.opticalDrives));
    add(RecordType::SoundCards, EncodeRecord(hardware.soundCards));
    add(RecordType::NetCards, EncodeRecord(hardware.netCards));
    add(RecordType::InputDevices, EncodeRecord(hardware.inputDevices));
    add(RecordType::Cameras, EncodeRecord(hardware.cameras));
    add(RecordType::Battery, EncodeRecord(hardware.battery));
    add(RecordType::PciDevices, EncodeRecordList(std::span<const TPciDeviceParams>(hardware.pciDevices)));
    add(RecordType::Health, EncodeRecord(hardware.health));
    add(RecordType::Type19, EncodeRecord(hardware.type19));
    add(RecordType::OnboardDevices, EncodeRecord(hardware.onboardDevices));
    add(RecordType::Features, EncodeRecord(hardware.features));
    add(RecordType::Type23, EncodeRecord(hardware.type23));
    add(RecordType::UsbDevices, EncodeRecordList(std::span<const TUsbDeviceParams>(hardware.usbDevices)));
    add(RecordType::DisplayAdapters, EncodeRecord(hardware.displayAdapters));
    add(RecordType::HarddiskTable, EncodeRecord(hardware.physicalDisks));
    return records;
}

TSmartReply ReadSmart(const SysRoot& root, std::int32_t diskIndex) {
    TSmartReply reply{};
    const auto names = ListDiskNames(root);
    // An index outside the disk list or beyond THarddiskTable's size gives an empty reply,
    // matching the disks DetectHardware recorded.
    if (diskIndex < 0 || static_cast<std::size_t>(diskIndex) >= names.size() ||
        static_cast<std::size_t>(diskIndex) >= std::tuple_size_v<THarddiskTable>) {
        return reply;
    }
    const std::string& name = names[static_cast<std::size_t>(diskIndex)];
    const std::string device = root.Path("/dev/" + name);
    // Names starting with "nvme" read the NVMe health log; other disks read the pair of ATA SMART
    // pages. When the read gives nothing the reply stays empty.
    if (StartsWith(name, "nvme")) {
        if (const auto log = ReadNvmeHealthLog(device)) reply = DecodeNvmeHealth(*log);
    } else if (const auto pages = ReadAtaSmartPages(device)) {
        reply = DecodeAtaSmart(pages->first, pages->second);
    }
    TESSEL_TRACE("probe",
                 "SMART of disk " << diskIndex << " (" << name << "): " << reply.AttributeCount() << " attributes");
    return reply;
}

}  // namespace tessel::probe
