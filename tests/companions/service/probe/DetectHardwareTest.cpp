#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProbeTestSupport.h"
#include "probe/HardwareProbe.h"
#include "service/HardwareRecords.h"

namespace tessel::probe {
namespace {

using test::Machine;

// ---- a laptop: battery, coretemp and an embedded controller's fan, eDP panel, NVMe, Wi-Fi ----

TEST(DetectHardware, Laptop) {
    const DetectedHardware hardware = DetectHardware(Machine("laptop"));

    const TSummaryParams& summary = hardware.summary;
    // Lenovo's model is in the product version; a notebook chassis adds the word the page reacts to.
    EXPECT_EQ(summary.computerModel.Text(), "LENOVO ThinkPad X1 Carbon 7th 笔记本电脑");
    EXPECT_EQ(summary.operatingSystem.Text(), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(summary.operatingSystemSupplement.Text(), "6.1.0-18-amd64 x86_64");
    EXPECT_EQ(summary.processor.Text(), "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz");
    EXPECT_EQ(summary.motherboard.Text(), "LENOVO 20QDCTO1WW");
    EXPECT_EQ(summary.chipset.Text(), "Intel Cannon Point-LP LPC Controller");
    // 15.5 GB usable of 16 GB installed.
    EXPECT_EQ(summary.memory.Text(), "16 GB");
    EXPECT_FALSE(summary.memorySupplement.Present());  // no SMBIOS table without root
    EXPECT_EQ(summary.mainDisk.Text(), "SAMSUNG MZVLB512HAJQ-000L7 (512 GB / 固态硬盘)");
    EXPECT_EQ(summary.graphicsCard.Text(), "Intel UHD Graphics 620");
    EXPECT_EQ(summary.monitor.Text(), "AUO B140HAN06.8 (14.0 英寸)");
    EXPECT_FALSE(summary.opticalDrive.Present());
    EXPECT_EQ(summary.soundDevice.Text(), "Realtek ALC285");
    EXPECT_EQ(summary.networkAdapter.Text(), "Intel Wireless-AC");
    EXPECT_EQ(summary.machineForm, 1);
    EXPECT_EQ(summary.flatPanel, 1);
    EXPECT_EQ(summary.batteryPresent, 1);
    EXPECT_EQ(summary.machineType.Text(), "笔记本");
    EXPECT_EQ(summary.computerName.Text(), "thinkpad");

    const TCpuParams& cpu = hardware.cpu;
    EXPECT_EQ(cpu.name.Text(), "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz");
    EXPECT_EQ(cpu.codeName.Text(), "Whiskey Lake");
    EXPECT_EQ(cpu.process.Text(), "14 nm");
    EXPECT_EQ(cpu.coreCount, 4);
    EXPECT_EQ(cpu.threadCount, 8);
    EXPECT_EQ(cpu.coreClock, 1800);  // base_frequency, not the 4.6 GHz turbo
    EXPECT_FALSE(cpu.socket.Present());
    EXPECT_FALSE(cpu.baseClock.Present());
    EXPECT_EQ(cpu.level1DataCache.Text(), "4 x 32 KB, 8-way");
    EXPECT_EQ(cpu.level1CodeCache.Text(), "4 x 32 KB, 8-way");
    EXPECT_EQ(cpu.level2Cache.Text(), "4 x 256 KB, 4-way");
    EXPECT_EQ(cpu.level3Cache.Text(), "8 MB, 16-way");
    EXPECT_EQ(cpu.features.Text(),
              "MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2, FMA3, AES, x86-64, VT-x, Turbo Boost");

    EXPECT_EQ(hardware.motherboard.bios.Text(), "LENOVO N2HET63W (1.46 )  /  制造日期: 2022-05-31");
    EXPECT_FALSE(hardware.motherboard.biosSize.Present());
    EXPECT_EQ(hardware.motherboard.onboardCount, 0);

    const TVideoCardParams& card = hardware.videoCards[0];
    EXPECT_EQ(card.primary, 1);
    EXPECT_EQ(card.name.Text(), "Intel UHD Graphics 620");
    EXPECT_EQ(card.manufacturer.Text(), "Lenovo");
    EXPECT_EQ(card.chip.Text(), "Intel WhiskeyLake-U GT2 [UHD Graphics 620]");
    EXPECT_EQ(card.driverVersion.Text(), "i915 6.1.0-18-amd64");
    EXPECT_FALSE(card.memory.Present());  // i915 does not say; a BAR size would be a guess
    EXPECT_FALSE(hardware.videoCards[1].name.Present());

    // Only the connected panel; the unplugged HDMI connector is no monitor.
    const TMonitorParams& panel = hardware.monitors[0];
    EXPECT_EQ(panel.productName.Text(), "AUO B140HAN06.8");
    EXPECT_EQ(panel.vendorName.Text(), "AU Optronics");
    EXPECT_EQ(panel.firmwareDate.Text(), "2019年第12周");
    EXPECT_EQ(panel.screenSize.Text(), "14.0 英寸");
    EXPECT_EQ(panel.aspectRatio.Text(), "16:9");
    EXPECT_EQ(panel.refreshRate.Text(), "60 Hz");
    EXPECT_EQ(panel.resolution.Text(), "1920 x 1080");
    EXPECT_FALSE(panel.powerManagement.Present());
    EXPECT_FALSE(hardware.monitors[1].productName.Present());

    const THarddiskParams& disk = hardware.harddisks[0];
    EXPECT_EQ(disk.productName.Text(), "SAMSUNG MZVLB512HAJQ-000L7");
    EXPECT_EQ(disk.capacity.Text(), "512 GB");
    EXPECT_EQ(disk.rotationSpeed.Text(), "固态硬盘");
    EXPECT_EQ(disk.firmware.Text(), "4L7QCXB7");
    EXPECT_EQ(disk.interfaceType.Text(), "NVMe");
    EXPECT_EQ(disk.transferRate.Text(), "PCIe 8.0 GT/s x4");
    EXPECT_EQ(disk.features.Text(), "S.M.A.R.T., TRIM");
    EXPECT_FALSE(disk.powerOnTime.Present());  // SMART needs root and a device node
    EXPECT_EQ(hardware.physicalDisks[0].nType, kPhysicalDiskEntryType);
    EXPECT_EQ(hardware.physicalDisks[0].driveNumber, 0);
    EXPECT_EQ(hardware.physicalDisks[1].nType, 0);

    EXPECT_EQ(hardware.netCards[0].kind, kWirelessNetCard);
    EXPECT_EQ(hardware.netCards[0].name.Text(), "Intel Wireless-AC / Intel Corporation");
    EXPECT_FALSE(hardware.netCards[1].name.Present());  // the loopback is no adapter

    // The keyboard, then the two pointing devices; the power button and hotkeys are neither.
    EXPECT_EQ(hardware.inputDevices[0].keyboardName.Text(), "AT Translated Set 2 keyboard");
    EXPECT_EQ(hardware.inputDevices[1].mouseName.Text(), "SynPS/2 Synaptics TouchPad");
    EXPECT_FALSE(hardware.inputDevices[1].keyboardName.Present());
    EXPECT_EQ(hardware.inputDevices[2].mouseName.Text(), "TPPS/2 Elan TrackPoint");
    EXPECT_FALSE(hardware.inputDevices[3].mouseName.Present());

    // The webcam's metadata node (index 1) is not a second camera.
    EXPECT_EQ(hardware.cameras[0].name.Text(), "Integrated Camera: Integrated C");
    EXPECT_FALSE(hardware.cameras[1].name.Present());

    // The wireless mouse's battery (scope Device) is not the machine's.
    EXPECT_EQ(hardware.battery.productName.Text(), "SMP 5B10W13930");
    EXPECT_EQ(hardware.battery.wearLevel.Text(), "11%");
    EXPECT_EQ(hardware.battery.designCapacity, 57000);
    EXPECT_EQ(hardware.battery.fullChargeCapacity, 51000);
    EXPECT_EQ(hardware.battery.identifier.Text(), "1234");

    EXPECT_EQ(hardware.health.boardBiosDate.Text(), "2022-05-31");
    EXPECT_EQ(hardware.health.monitorDate.Text(), "2019年第12周");
    EXPECT_EQ(hardware.health.batteryWearLevel.Text(), "11%");
    EXPECT_EQ(hardware.health.batteryFullCapacity.Text(), "51000 mWh");
    EXPECT_EQ(hardware.health.batteryDesignCapacity.Text(), "57000 mWh");
    EXPECT_FALSE(hardware.health.systemInstallDate.Present());  // a captured tree has no install day

    EXPECT_EQ(hardware.features.graphicsConfiguration, 1);  // Intel graphics only: no discrete card
    EXPECT_EQ(hardware.features.bluetooth, 0);
    EXPECT_EQ(hardware.features.manufacturer.Text(), "LENOVO");
    EXPECT_EQ(hardware.features.memorySize, 16222296 / 1024);
    EXPECT_FALSE(hardware.displayAdapters[0].vendorPart.Present());  // one display function: no table

    ASSERT_EQ(hardware.pciDevices.size(), 8u);
    const TPciDeviceParams& wifi = hardware.pciDevices[3];  // in bus order: 00:14.3
    EXPECT_EQ(wifi.vendorId.Text(), "8086");
    EXPECT_EQ(wifi.deviceId.Text(), "9DF0");
    EXPECT_EQ(wifi.deviceName.Text(), "Cannon Point-LP CNVi [Wireless-AC]");
    EXPECT_EQ(wifi.vendorName.Text(), "Intel Corporation");
    EXPECT_EQ(wifi.deviceClass.Text(), "Network / Other");
    EXPECT_EQ(wifi.subsystemId.Text(), "00348086");  // subsystem device, then its vendor
    EXPECT_EQ(hardware.pciDevices.back().deviceClass.Text(), "Storage / NVM Express");

    ASSERT_EQ(hardware.usbDevices.size(), 2u);  // the root hub and the interfaces are not devices
    const TUsbDeviceParams& camera = hardware.usbDevices[0];
    EXPECT_EQ(camera.vendorId.Text(), "04F2");
    EXPECT_EQ(camera.productId.Text(), "B67C");
    EXPECT_EQ(camera.deviceClass.Text(), "Miscellaneous Device");
    EXPECT_EQ(camera.deviceName.Text(), "Integrated Camera");
    EXPECT_EQ(camera.serialNumber.Text(), "0001");
    EXPECT_EQ(camera.version.Text(), "0.27");
    EXPECT_EQ(camera.description.Text(), "Chicony Integrated Camera");
    // Without strings of its own, the fingerprint reader is named from usb.ids.
    EXPECT_EQ(hardware.usbDevices[1].deviceName.Text(), "Prometheus MIS Touch Fingerprint Reader");
    EXPECT_EQ(hardware.usbDevices[1].deviceClass.Text(), "Vendor Specific Class");
}

// ---- a desktop: discrete AMD card, SATA hard disk + NVMe, Super-I/O, DVD writer, Bluetooth ----

TEST(DetectHardware, Desktop) {
    const DetectedHardware hardware = DetectHardware(Machine("desktop"));

    const TSummaryParams& summary = hardware.summary;
    // "System manufacturer" / "System Product Name" are placeholders: the board stands for the machine.
    EXPECT_EQ(summary.computerModel.Text(), "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING");
    EXPECT_EQ(summary.operatingSystem.Text(), "Ubuntu 22.04.4 LTS");
    EXPECT_EQ(summary.motherboard.Text(), "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING");
    EXPECT_EQ(summary.chipset.Text(), "AMD FCH LPC Bridge");
    EXPECT_EQ(summary.memory.Text(), "32 GB");  // the modules' sizes
    EXPECT_EQ(summary.memorySupplement.Text(), "DDR4 3200MHz");
    // Root is on btrfs (anonymous device numbers): the mount source finds the NVMe disk.
    EXPECT_EQ(summary.mainDisk.Text(), "Samsung SSD 980 PRO 1TB (1000 GB / 固态硬盘)");
    EXPECT_EQ(summary.graphicsCard.Text(), "AMD Radeon RX 6700/6700 XT/6750 XT / 6800M/6850M XT");
    EXPECT_EQ(summary.monitor.Text(), "DELL U2415 (24.1 英寸)");
    EXPECT_EQ(summary.opticalDrive.Text(), "HL-DT-ST DVDRAM GH24NSD1 DVD刻录机");
    // The card with the speakers' codec comes before the monitor's HDMI sound.
    EXPECT_EQ(summary.soundDevice.Text(), "Realtek ALC1220");
    EXPECT_EQ(summary.networkAdapter.Text(), "Realtek RTL8125 2.5GbE Controller");
    EXPECT_EQ(summary.machineForm, 0);
    EXPECT_EQ(summary.flatPanel, 1);  // a digital input
    EXPECT_EQ(summary.batteryPresent, 0);
    EXPECT_EQ(summary.machineType.Text(), "台式机");

    const TCpuParams& cpu = hardware.cpu;
    EXPECT_EQ(cpu.codeName.Text(), "Vermeer");
    EXPECT_EQ(cpu.process.Text(), "7 nm");
    EXPECT_EQ(cpu.coreCount, 8);
    EXPECT_EQ(cpu.threadCount, 16);
    EXPECT_EQ(cpu.coreClock, 3800);  // no base_frequency, no "@" in the name: cpuinfo_max_freq
    EXPECT_EQ(cpu.socket.Text(), "AM4");
    EXPECT_EQ(cpu.baseClock.Text(), "100");
    EXPECT_EQ(cpu.multiplier.Text(), "38");
    EXPECT_EQ(cpu.level2Cache.Text(), "8 x 512 KB, 8-way");
    EXPECT_EQ(cpu.level3Cache.Text(), "32 MB, 16-way");
    EXPECT_NE(cpu.features.Text().find("AMD-V"), std::string::npos);
    EXPECT_EQ(cpu.features.Text().find("Turbo Boost"), std::string::npos);  // Intel's name only

    const TMotherboardParams& board = hardware.motherboard;
    EXPECT_FALSE(board.serialNumber.Present());  // "To be filled by O.E.M."
    EXPECT_EQ(board.chipset.Text(), "AMD FCH LPC Bridge");
    EXPECT_EQ(board.bios.Text(), "American Megatrends Inc. 2803  /  制造日期: 2022-04-27");
    EXPECT_EQ(board.biosSize.Text(), "16 MB");
    EXPECT_EQ(board.onboardCount, 2);
    EXPECT_EQ(hardware.onboardDevices[0].Text(), "Onboard LAN");
    EXPECT_EQ(hardware.onboardDevices[1].Text(), "Onboard Audio");

    const TVideoCardParams& card = hardware.videoCards[0];
    EXPECT_EQ(card.primary, 1);
    EXPECT_EQ(card.memory.Text(), "12 GB");
    EXPECT_EQ(card.manufacturer.Text(), "Sapphire");
    EXPECT_EQ(card.chip.Text(), "AMD Navi 22 [Radeon RX 6700/6700 XT/6750 XT / 6800M/6850M XT]");
    EXPECT_EQ(card.biosVersion.Text(), "113-D5121100-101");
    EXPECT_EQ(card.driverVersion.Text(), "amdgpu 6.5.0-26-generic");
    EXPECT_EQ(card.clock.Text(), "2622 MHz");

    const TMonitorParams& monitor = hardware.monitors[0];
    EXPECT_EQ(monitor.productName.Text(), "DELL U2415");
    EXPECT_EQ(monitor.vendorName.Text(), "Dell Inc.");
    EXPECT_EQ(monitor.firmwareDate.Text(), "2015年第32周");
    EXPECT_EQ(monitor.screenSize.Text(), "24.1 英寸");
    EXPECT_EQ(monitor.aspectRatio.Text(), "16:10");
    EXPECT_EQ(monitor.resolution.Text(), "1920 x 1200");
    EXPECT_EQ(monitor.maximumResolution.Text(), "1920 x 1200");
    EXPECT_EQ(monitor.gamma.Text(), "2.20");
    EXPECT_EQ(monitor.powerManagement.Text(), "Standby, Suspend, Active Off");
    // A display that passes no EDID is listed all the same, unnamed, after the identified one.
    EXPECT_EQ(hardware.monitors[1].productName.Text(), "默认监视器");
    EXPECT_EQ(hardware.monitors[1].resolution.Text(), "1024 x 768");
    EXPECT_FALSE(hardware.monitors[1].screenSize.Present());

    EXPECT_EQ(hardware.memoryModules[0].slotName.Text(), "DIMM_A2");  // the empty slot A1 is left out
    EXPECT_EQ(hardware.memoryModules[0].brand.Text(), "G.Skill");     // JEDEC code 04CD
    EXPECT_EQ(hardware.memoryModules[0].description.Text(), "16 GB DDR4 3200MHz");
    EXPECT_EQ(hardware.memoryModules[0].partNumber.Text(), "F4-3200C16-16GVK");
    EXPECT_FALSE(hardware.memoryModules[0].serialNumber.Present());  // "00000000"
    EXPECT_EQ(hardware.memoryModules[0].width.Text(), "64 bits");
    EXPECT_EQ(hardware.memoryModules[0].voltage.Text(), "1.35 V");
    EXPECT_EQ(hardware.memoryModules[1].slotName.Text(), "DIMM_B2");
    EXPECT_FALSE(hardware.memoryModules[2].slotName.Present());

    // Disks in name order (the order of the physical disk table): nvme0n1, then sda.
    EXPECT_EQ(hardware.harddisks[0].productName.Text(), "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(hardware.harddisks[0].rotationSpeed.Text(), "固态硬盘");
    EXPECT_EQ(hardware.harddisks[0].transferRate.Text(), "PCIe 16.0 GT/s x4");
    const THarddiskParams& hdd = hardware.harddisks[1];
    // The kernel's copy of IDENTIFY, readable without root: the whole model (the SCSI layer keeps 16
    // characters, "ST2000DM008-2FR1") and the rate of its platters.
    EXPECT_EQ(hdd.productName.Text(), "ST2000DM008-2FR102");
    EXPECT_EQ(hdd.capacity.Text(), "2000 GB");
    EXPECT_EQ(hdd.rotationSpeed.Text(), "7200 转/分");
    EXPECT_EQ(hdd.firmware.Text(), "0001");
    EXPECT_EQ(hdd.interfaceType.Text(), "SATA III");
    EXPECT_EQ(hdd.transferRate.Text(), "6.0 Gb/s");
    EXPECT_EQ(hdd.features.Text(), "S.M.A.R.T., NCQ");
    EXPECT_EQ(hardware.physicalDisks[1].nType, kPhysicalDiskEntryType);
    EXPECT_EQ(hardware.physicalDisks[1].driveNumber, 1);
    EXPECT_EQ(hardware.physicalDisks[2].nType, 0);  // the optical drive is no disk

    EXPECT_EQ(hardware.opticalDrives[0].capabilityLabel.Text(), "刻录能力");
    EXPECT_EQ(hardware.opticalDrives[0].capabilityValue.Text(), "DVD-R/DVD-RAM/CD-R/CD-RW");
    EXPECT_EQ(hardware.soundCards[1].name.Text(), "HDA ATI HDMI");
    EXPECT_EQ(hardware.netCards[0].kind, 0);
    EXPECT_EQ(hardware.netCards[0].name.Text(), "Realtek RTL8125 2.5GbE Controller / Realtek Semiconductor Co., Ltd.");
    EXPECT_FALSE(hardware.netCards[1].name.Present());  // the docker bridge and the loopback
    // The keyboard's media keys ("Consumer Control") are no second keyboard, nor is the wireless
    // gaming mouse whose macro buttons report a whole keyboard's keys.
    EXPECT_EQ(hardware.inputDevices[0].keyboardName.Text(), "Logitech USB Keyboard");
    EXPECT_EQ(hardware.inputDevices[1].mouseName.Text(), "Logitech G502 HERO Gaming Mouse");
    EXPECT_EQ(hardware.inputDevices[2].mouseName.Text(), "Logitech G903 LIGHTSPEED Wireless Gaming Mouse w/ HERO");
    EXPECT_FALSE(hardware.inputDevices[2].keyboardName.Present());
    EXPECT_FALSE(hardware.inputDevices[3].keyboardName.Present());
    EXPECT_FALSE(hardware.inputDevices[3].mouseName.Present());
    EXPECT_FALSE(hardware.cameras[0].name.Present());
    EXPECT_FALSE(hardware.battery.productName.Present());
    EXPECT_FALSE(hardware.health.batteryWearLevel.Present());

    EXPECT_EQ(hardware.features.graphicsConfiguration, 0);  // a discrete card
    EXPECT_EQ(hardware.features.bluetooth, 1);
    EXPECT_EQ(hardware.features.manufacturer.Text(), "ASUSTeK COMPUTER INC.");  // the system vendor is a placeholder

    ASSERT_EQ(hardware.pciDevices.size(), 10u);
    // In bus order: 00:00.0, 00:14.3, 00:18.3, 01:00.0, 02:00.0, 02:00.1, 04:00.0, 0b:00.0, ...
    EXPECT_EQ(hardware.pciDevices[5].deviceClass.Text(), "Storage / Serial ATA (AHCI 1.0)");
    EXPECT_EQ(hardware.pciDevices[6].deviceClass.Text(), "Network / Ethernet");
    EXPECT_EQ(hardware.pciDevices[7].deviceClass.Text(), "Display / VGA");
    EXPECT_FALSE(hardware.pciDevices[2].subsystemId.Present());  // no subsystem files
    ASSERT_EQ(hardware.usbDevices.size(), 4u);
    // Class 0 devices say their class in the first interface.
    EXPECT_EQ(hardware.usbDevices[0].deviceClass.Text(), "Human Interface Device");
    EXPECT_EQ(hardware.usbDevices[0].version.Text(), "64.00");
    EXPECT_EQ(hardware.usbDevices[3].deviceName.Text(), "AX200 Bluetooth");
    EXPECT_EQ(hardware.usbDevices[3].description.Text(), "Intel AX200 Bluetooth");
}

// ---- this virtual machine, as captured by scripts/capture-machine ----

TEST(DetectHardware, VirtualMachine) {
    const DetectedHardware hardware = DetectHardware(Machine("vm"));
    const TSummaryParams& summary = hardware.summary;
    EXPECT_EQ(summary.processor.Text(), "Intel(R) Xeon(R) Processor");
    EXPECT_EQ(summary.memory.Text(), "24 GB");
    EXPECT_EQ(summary.mainDisk.Text(), "Red Hat Virtio 1.0 block device (275 GB)");
    EXPECT_EQ(summary.networkAdapter.Text(), "Red Hat Virtio 1.0 network device");
    // No DMI and no hypervisor signature with the tree: a virtual machine of unknown kind.
    EXPECT_EQ(summary.computerModel.Text(), "虚拟机");
    // No graphics, no monitor, no sound: absent, and the pages drop those categories.
    // The host bridge is not in pci.ids: no chipset name rather than "Device 0d57".
    for (const auto* text : {&summary.motherboard, &summary.chipset, &summary.graphicsCard, &summary.monitor,
                             &summary.opticalDrive, &summary.soundDevice, &summary.memorySupplement}) {
        EXPECT_FALSE(text->Present()) << text->Text();
    }
    EXPECT_EQ(summary.machineForm, 0);
    EXPECT_EQ(summary.batteryPresent, 0);
    EXPECT_EQ(summary.flatPanel, 0);

    // A hypervisor's family and model say nothing about the silicon: no code name.
    EXPECT_FALSE(hardware.cpu.codeName.Present());
    EXPECT_EQ(hardware.cpu.coreCount, 2);
    EXPECT_EQ(hardware.cpu.threadCount, 2);
    EXPECT_EQ(hardware.cpu.coreClock, 2600);
    EXPECT_EQ(hardware.cpu.level3Cache.Text(), "480 MB, 16-way");
    EXPECT_EQ(hardware.cpu.features.Text().find("VT-x"), std::string::npos);

    EXPECT_EQ(hardware.harddisks[0].interfaceType.Text(), "Virtio");
    EXPECT_FALSE(hardware.harddisks[0].rotationSpeed.Present());
    EXPECT_EQ(hardware.netCards[0].name.Text(), "Red Hat Virtio 1.0 network device / Red Hat, Inc.");
    ASSERT_EQ(hardware.pciDevices.size(), 6u);
    EXPECT_EQ(hardware.pciDevices[0].deviceName.Text(), "Device 0d57");
    EXPECT_EQ(hardware.pciDevices[0].subsystemId.Text(), "00000000");
    EXPECT_FALSE(hardware.pciDevices[0].subsystemVendorName.Present());
    EXPECT_TRUE(hardware.usbDevices.empty());
    EXPECT_EQ(hardware.features.graphicsConfiguration, 1);
}

TEST(DetectHardware, HypervisorSignatureNamesTheVirtualMachine) {
    // The captured machine's own signature (CPUID leaf 0x40000000 of this build machine).
    EXPECT_EQ(DetectHardware(Machine("vm"), "KVMKVMKVM").summary.computerModel.Text(), "KVM 虚拟机");
    EXPECT_EQ(DetectHardware(Machine("vm"), "VMwareVMware").summary.computerModel.Text(), "VMware 虚拟机");
    // Firmware that names the machine keeps its name; a processor without the hypervisor flag is
    // no virtual machine whatever signature is given.
    EXPECT_EQ(DetectHardware(Machine("laptop"), "KVMKVMKVM").summary.computerModel.Text(),
              "LENOVO ThinkPad X1 Carbon 7th 笔记本电脑");
    EXPECT_EQ(DetectHardware(Machine("desktop"), "KVMKVMKVM").summary.computerModel.Text(),
              "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING");
}

TEST(DetectHardware, EmptyTreeLeavesEveryFieldAbsent) {
    tessel::test::TempDir empty;
    const DetectedHardware hardware = DetectHardware(SysRoot(empty.Path().string()));
    EXPECT_FALSE(hardware.summary.processor.Present());
    EXPECT_FALSE(hardware.summary.memory.Present());
    EXPECT_FALSE(hardware.summary.mainDisk.Present());
    EXPECT_FALSE(hardware.summary.networkAdapter.Present());
    EXPECT_FALSE(hardware.summary.computerName.Present());
    EXPECT_FALSE(hardware.summary.computerModel.Present());  // no hypervisor flag either
    EXPECT_EQ(hardware.summary.operatingSystem.Text(), "Linux");
    EXPECT_EQ(hardware.cpu.coreCount, 0);
    EXPECT_EQ(hardware.cpu.coreClock, 0);
    EXPECT_EQ(hardware.physicalDisks[0].nType, 0);
    EXPECT_TRUE(hardware.pciDevices.empty());
    EXPECT_TRUE(hardware.usbDevices.empty());
    EXPECT_EQ(hardware.features.graphicsConfiguration, 1);  // all-zero would claim a discrete card
}

// ---- the records as they travel ----

TEST(EncodeDetection, RecordsInSendingOrderWithTheirSizes) {
    const DetectedHardware hardware = DetectHardware(Machine("desktop"));
    const auto records = EncodeDetection(hardware);
    struct Expected {
        RecordType type;
        std::size_t size;
    };
    const Expected expected[] = {
        {RecordType::Summary, 1632},
        {RecordType::Cpu, 1536},
        {RecordType::Motherboard, 720},
        {RecordType::VideoCards, 6120},
        {RecordType::Monitors, 4496},
        {RecordType::MemoryModules, 7392},
        {RecordType::Harddisks, 7328},
        {RecordType::OpticalDrives, 1232},
        {RecordType::SoundCards, 432},
        {RecordType::NetCards, 448},
        {RecordType::InputDevices, 1664},
        {RecordType::Cameras, 216},
        {RecordType::Battery, 424},
        {RecordType::PciDevices, 10 * kDeviceListItemSize},
        {RecordType::Health, 1116},
        {RecordType::Type19, 16},
        {RecordType::OnboardDevices, 808},
        {RecordType::Features, 1028},
        {RecordType::Type23, 36},
        {RecordType::UsbDevices, 4 * kDeviceListItemSize},
        {RecordType::DisplayAdapters, 6648},
        {RecordType::HarddiskTable, 64},
    };
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].type, expected[i].type) << i;
        EXPECT_EQ(records[i].bytes.size(), expected[i].size) << i;
    }
    // The bytes are the records: the summary read back holds the same texts.
    const auto summary = DecodeRecord<TSummaryParams>(records[0].bytes);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->chipset.Text(), "AMD FCH LPC Bridge");
    const auto pci = DecodeRecordList<TPciDeviceParams>(records[13].bytes);
    ASSERT_TRUE(pci);
    EXPECT_EQ((*pci)[7].deviceId.Text(), "73DF");
    const auto disks = DecodeRecord<PhysicalDiskTable>(records.back().bytes);
    ASSERT_TRUE(disks);
    EXPECT_EQ((*disks)[1].driveNumber, 1);
}

TEST(EncodeDetection, EmptyListsAreStillSent) {
    const auto records = EncodeDetection(DetectedHardware{});
    ASSERT_EQ(records.size(), 22u);
    EXPECT_EQ(records[13].type, RecordType::PciDevices);
    EXPECT_TRUE(records[13].bytes.empty());
    EXPECT_EQ(records[19].type, RecordType::UsbDevices);
    EXPECT_TRUE(records[19].bytes.empty());
}

TEST(ReadSmart, NoDeviceOrNoSuchDiskGivesAnEmptyReply) {
    // The fixture trees have no /dev: the commands cannot be sent, and nothing is made up.
    for (const std::int32_t index : {-1, 0, 1, 2, 8}) {
        EXPECT_EQ(ReadSmart(Machine("desktop"), index).attributeCount, 0) << index;
    }
}

// ---- the running machine: only what every Linux machine has ----

TEST(DetectHardware, RunningMachine) {
    const DetectedHardware hardware = DetectHardware(SysRoot("/"));
    EXPECT_TRUE(hardware.summary.memory.Present());
    EXPECT_TRUE(hardware.summary.operatingSystem.Present());
    EXPECT_GT(hardware.cpu.threadCount, 0);
    const std::string cpuinfo = tessel::test::ReadFile("/proc/cpuinfo");
    if (cpuinfo.find("model name") != std::string::npos) {
        EXPECT_TRUE(hardware.summary.processor.Present());
    }
    // A virtual machine without firmware tables (as the build machine is) still has a model.
    if (cpuinfo.find(" hypervisor") != std::string::npos && !std::filesystem::exists("/sys/class/dmi/id")) {
        const std::string model = hardware.summary.computerModel.Text();
        EXPECT_TRUE(model.ends_with("虚拟机")) << model;
    }
    for (const auto& record : EncodeDetection(hardware)) {
        if (record.type != RecordType::PciDevices && record.type != RecordType::UsbDevices) {
            EXPECT_FALSE(record.bytes.empty());
        }
    }
}

}  // namespace
}  // namespace tessel::probe
