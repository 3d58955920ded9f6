/*
 * Lists the devices found under a SysRoot's sysfs and proc tree: PCI functions, USB devices and
 * their interfaces, ACPI nodes, HD-audio codecs and DRM entries that carry an EDID. Each becomes a
 * DriverDevice with backslash-style hardware ids, a setup class and driver details.
 * ReadDriverDevices builds one KernelModules and one DeviceBuilder and shares them across the five
 * readers, which append to one vector in a fixed order. Every reader fills in the ids first and
 * then calls DeviceBuilder::Finish, which adds the bound driver, the problem code and
 * DriverState's flags. IdListBlock packs an id list into a fixed-size block of zero-terminated
 * strings.
 */
#include "DriverDevices.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "drivers/Kestrix4Abi.h"
#include "probe/Edid.h"
#include "probe/NameTable.h"
#include "probe/PciDevices.h"
#include "probe/ProbeFiles.h"

namespace tessel::drivers {
namespace {

using probe::JoinPath;
using probe::LinkTargetName;
using probe::ListDirectory;
using probe::ReadAttribute;
using probe::ReadNumber;
using probe::SysRoot;

// A class's guid and name are copied as a pair into a device's classGuid and className.
struct SetupClass {
    const char* guid;
    const char* name;
};

constexpr SetupClass kDisplay{"4d36e968-e325-11ce-bfc1-08002be10318", "Display"};
constexpr SetupClass kNet{"4d36e972-e325-11ce-bfc1-08002be10318", "Net"};
constexpr SetupClass kMedia{"4d36e96c-e325-11ce-bfc1-08002be10318", "MEDIA"};
constexpr SetupClass kSystem{"4d36e97d-e325-11ce-bfc1-08002be10318", "System"};
constexpr SetupClass kHdc{"4d36e96a-e325-11ce-bfc1-08002be10318", "hdc"};
constexpr SetupClass kScsi{"4d36e97b-e325-11ce-bfc1-08002be10318", "SCSIAdapter"};
constexpr SetupClass kUsb{"36fc9e60-c465-11cf-8056-444553540000", "USB"};
constexpr SetupClass kHid{"745a17a0-74d3-11d0-b6fe-00a0c90f57da", "HIDClass"};
constexpr SetupClass kBluetooth{"e0cbf06c-cd8b-4647-bb8a-263b43f0f974", "Bluetooth"};
constexpr SetupClass kImage{"6bdd1fc6-810f-11d0-bec7-08002be10318", "Image"};
constexpr SetupClass kMonitor{"4d36e96e-e325-11ce-bfc1-08002be10318", "Monitor"};
constexpr SetupClass kKeyboard{"4d36e96b-e325-11ce-bfc1-08002be10318", "Keyboard"};
constexpr SetupClass kMouse{"4d36e96f-e325-11ce-bfc1-08002be10318", "Mouse"};
constexpr SetupClass kPorts{"4d36e978-e325-11ce-bfc1-08002be10318", "Ports"};
constexpr SetupClass kModem{"4d36e96d-e325-11ce-bfc1-08002be10318", "Modem"};
constexpr SetupClass kBattery{"72631e54-78a4-11d0-bcf7-00aa00b7b32a", "Battery"};
constexpr SetupClass kProcessor{"50127dc3-0f36-415e-a6cc-4cb3be910b65", "Processor"};
constexpr SetupClass kSdHost{"a0a588a4-c46f-4b37-b7ea-c82fe89870c6", "SDHost"};
constexpr SetupClass k1394{"6bdd1fc1-810f-11d0-bec7-08002be2092f", "1394"};
constexpr SetupClass kWpd{"eec5ad98-8080-425f-922a-dabf3de3f69a", "WPD"};
// A device that has no driver cannot be classified by one: it is listed under "Other devices".
constexpr SetupClass kOther{"4d36e97e-e325-11ce-bfc1-08002be10318", "Other"};

// Drivers that only keep a screen or a codec running until the maker's driver is there.
constexpr std::string_view kGenericDisplayDrivers[] = {"simple-framebuffer", "simpledrm", "efifb", "vesafb"};
constexpr std::string_view kGenericCodecDrivers[] = {"snd_hda_codec_generic"};

// Produces uppercase hexadecimal padded with zeros to at least `digits` characters; longer values
// are not cut. Examples: Hex(0x8086, 4) gives "8086", Hex(3, 2) gives "03" and Hex(0x12345, 4)
// gives "12345".
std::string Hex(unsigned value, int digits) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string Lower(std::string text) {
    // Each char is cast to unsigned char first, because std::tolower requires a value that fits in
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What the running kernel knows about modules: its release, its alias patterns and module files.
class KernelModules {
public:
    // The release is read first. When it is empty, no module files are read, so HasAlias always
    // returns false, ModuleFile returns empty and Version falls back to the empty release.
    explicit KernelModules(const SysRoot& root) : m_root(root) {
        m_release = ReadAttribute(root, "/proc/sys/kernel/osrelease");
        // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)": the date the kernel was built.
        const std::string version = ReadAttribute(root, "/proc/sys/kernel/version");
        const auto open = version.rfind('(');
        // The date is taken only when exactly ten characters follow the last '(' and the eleventh
        // is ')'. Any other form leaves m_kernelDate empty.
        if (open != std::string::npos && version.size() >= open + 12 && version[open + 11] == ')') {
            m_kernelDate = version.substr(open + 1, 10);
        }
        if (m_release.empty()) return;
        const std::string folder = "/lib/modules/" + m_release;
        // A missing or unreadable file leaves its list empty. Reads are capped at
        // kNameFileReadLimit.
        if (auto aliases = probe::ReadFile(root, folder + "/modules.alias", probe::kNameFileReadLimit)) {
            ParseAliases(*aliases);
        }
        if (auto dependencies = probe::ReadFile(root, folder + "/modules.dep", probe::kNameFileReadLimit)) {
            ParseDependencies(*dependencies, folder);
        }
    }

    /// Whether some module claims a device with this modalias.
    bool HasAlias(const std::string& modalias) const {
        // An empty modalias is refused before matching, so a catch-all pattern cannot claim
        // devices that have no modalias.
        if (modalias.empty()) return false;
        return std::any_of(m_aliases.begin(), m_aliases.end(), [&](const std::string& pattern) {
            return fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0;
        });
    }

    /// The version a module reports: its own, else its source checksum, else the kernel's release.
    std::string Version(const std::string& module) const {
        if (module.empty()) return {};
        // The order is the module's version file, then srcversion, then the kernel release. The
        // first non-empty value wins.
        for (const char* file : {"version", "srcversion"}) {
            std::string value = ReadAttribute(m_root, "/sys/module/" + module + "/" + file);
            if (!value.empty()) return value;
        }
        return m_release;
    }

    std::string ModuleFile(const std::string& module) const {
        // This is a linear scan, and the first entry with this name wins.
        for (const auto& [name, path] : m_files) {
            if (name == module) return path;
        }
        return {};
    }

    const std::string& KernelDate() const { return m_kernelDate; }

private:
    void ParseAliases(std::string_view text) {
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // Without a final newline, the last line takes the rest of the text and the loop ends.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            // "alias pci:v00008086d00009DF0sv*sd*bc*sc*i* iwlwifi"
            if (line.substr(0, 6) != "alias ") continue;
            line.remove_prefix(6);
            const auto blank = line.find(' ');
            // A blank at position 0 would give an empty pattern, so such lines are skipped.
            if (blank == std::string_view::npos || blank == 0) continue;
            m_aliases.emplace_back(line.substr(0, blank));
        }
    }

    void ParseDependencies(std::string_view text, const std::string& folder) {
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            // "kernel/drivers/net/wireless/intel/iwlwifi/iwlwifi.ko.xz: kernel/net/wireless/cfg80211.ko.xz"
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view path = line.substr(0, colon);
            // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path
            // is kept. Example: "kernel/.../iwlwifi.ko.xz" becomes "iwlwifi" after the ".ko" cut
            // on the next line.
            std::string_view name = path.substr(path.rfind('/') + 1);
            name = name.substr(0, name.find(".ko"));
            std::string module(name);
            // Dashes become underscores so that names built the same way in BoundDriverOf find a
            // match here.
            std::replace(module.begin(), module.end(), '-', '_');
            // Paths in the file are relative to the modules folder; joining them with it gives the
            // full path.
            m_files.emplace_back(std::move(module), folder + "/" + std::string(path));
        }
    }

    const SysRoot& m_root;
    std::string m_release;
    std::string m_kernelDate;
    std::vector<std::string> m_aliases;
    std::vector<std::pair<std::string, std::string>> m_files;
};

struct Binding {
    std::string driver;
    std::string module;
};

// The driver bound to the device at `folder` and the module that brings it.
Binding BoundDriverOf(const SysRoot& root, const std::string& folder) {
    Binding binding;
    // The driver's name is the target name of the device's driver link; an empty name means
    // nothing is bound.
    binding.driver = LinkTargetName(root, JoinPath(folder, "driver"));
    if (binding.driver.empty()) return binding;
    binding.module = LinkTargetName(root, JoinPath(folder, "driver/module"));
    // When there is no module link, the driver's name stands in for the module, with dashes turned
    // into underscores as in ParseDependencies.
    if (binding.module.empty()) {
        binding.module = binding.driver;
        std::replace(binding.module.begin(), binding.module.end(), '-', '_');
    }
    return binding;
}

// The builder keeps references only, so the root, state and modules must outlive it;
// ReadDriverDevices keeps all three as locals around every call.
class DeviceBuilder {
public:
    DeviceBuilder(const SysRoot& root, const DriverState& state, const KernelModules& modules)
        : m_root(root), m_state(state), m_modules(modules) {}

    // Fills the driver's values and the problem; `needsDriver` says whether the device's class
    // always has a driver.
    void Finish(DriverDevice& device, const std::string& folder, const SetupClass& setupClass, bool needsDriver) {
        // devId is set to the folder that was examined. Callers that examine an interface or a
        // physical node overwrite it afterwards.
        device.devId = folder;
        device.extra3 = ReadAttribute(m_root, JoinPath(folder, "modalias"));
        Binding binding = BoundDriverOf(m_root, folder);
        std::string version;
        // DriverState's record is used only when sysfs shows no bound driver. It then supplies the
        // driver, the module and the version.
        if (const BoundDriver* installed = m_state.Bound(device.instanceId); installed && binding.driver.empty()) {
            binding.driver = installed->module;
            binding.module = installed->module;
            version = installed->version;
        }
        device.classGuid = setupClass.guid;
        device.className = setupClass.name;
        if (binding.driver.empty()) {
            // Without a driver, a device is moved to the Other class with kProblemNoDriver only
            // when its class needs a driver or some module alias matches its modalias. Otherwise
            // it keeps its class and has no problem.
            if (needsDriver || m_modules.HasAlias(device.extra3)) {
                device.problem = kProblemNoDriver;
                device.classGuid = kOther.guid;
                device.className = kOther.name;
            }
        } else {
            device.extra2 = binding.driver;
            device.sectionName = binding.module;
            // A version from DriverState takes precedence over what the module reports.
            device.version = version.empty() ? m_modules.Version(binding.module) : version;
            device.date = m_modules.KernelDate();
            device.provider = "Linux";
            device.infPath = m_modules.ModuleFile(binding.module);
            const auto isOneOf = [&](auto& list) {
                return std::find(std::begin(list), std::end(list), binding.driver) != std::end(list);
            };
            // Generic display and codec drivers get a fixed infPath in place of their module file.
            if (isOneOf(kGenericDisplayDrivers)) device.infPath = "display.inf";
            if (isOneOf(kGenericCodecDrivers)) device.infPath = "hdaudio.inf";
            // The kernel's own drivers come back with the kernel: a backup has no use for them.
            device.backupExcluded = version.empty();
        }
        // These two flags come from DriverState whether or not a driver was found.
        device.notPresent = m_state.Absent(device.instanceId);
        device.restartRequired = m_state.RestartPending(device.instanceId);
    }

private:
    const SysRoot& m_root;
    const DriverState& m_state;
    const KernelModules& m_modules;
};

// --- PCI ---

std::pair<SetupClass, bool> PciSetupClass(std::uint32_t classCode) {
    // The class code is 24 bits: base class in bits 16–23, subclass in bits 8–15. Example:
    // 0x010802 gives base 0x01 and sub 0x08, so kScsi with a driver needed; 0x010601 gives kHdc.
    const unsigned base = classCode >> 16;
    const unsigned sub = (classCode >> 8) & 0xFF;
    switch (base) {
        case 0x01:
            return {(sub == 0x04 || sub == 0x07 || sub == 0x08) ? kScsi : kHdc, true};
        case 0x02:
            return {kNet, true};
        case 0x03:
            return {kDisplay, true};
        case 0x04:
            return {kMedia, true};
        case 0x07:
            // Base 0x07 with subclass 0x03 is a modem and subclass 0x00 is a port, and only these
            // two need a driver. Every other subclass is Ports without one.
            return {sub == 0x03 ? kModem : kPorts, sub == 0x00 || sub == 0x03};
        case 0x08:
            return {sub == 0x05 ? kSdHost : kSystem, sub == 0x05};
        case 0x09:
            return {kHid, true};
        case 0x0B:
            return {kProcessor, false};
        case 0x0C:
            if (sub == 0x00) return {k1394, true};
            if (sub == 0x03) return {kUsb, true};
            // Other serial-bus subclasses are System devices that need no driver.
            return {kSystem, false};
        case 0x0D:
            return {sub == 0x11 ? kBluetooth : kNet, true};
        default:
            return {kSystem, false};
    }
}

void ReadPci(const SysRoot& root, DeviceBuilder& builder, const probe::NameTable& names,
             std::vector<DriverDevice>& devices) {
    for (const auto& pci : probe::ReadPciDevices(root)) {
        DriverDevice device;
        // Example: vendor 0x8086 and device 0x9DF0 give "PCI\VEN_8086&DEV_9DF0".
        const std::string venDev = "PCI\\VEN_" + Hex(pci.vendor, 4) + "&DEV_" + Hex(pci.device, 4);
        // The subsystem device comes before the subsystem vendor, with four digits each.
        const std::string subsys =
            pci.hasSubsystem ? "&SUBSYS_" + Hex(pci.subsystemDevice, 4) + Hex(pci.subsystemVendor, 4) : "";
        const auto revision = ReadNumber(root, JoinPath(pci.folder, "revision"));
        // Only the low byte of the revision is used, as two digits.
        const std::string rev = revision ? "&REV_" + Hex(static_cast<unsigned>(*revision) & 0xFF, 2) : "";
        // Example: class code 0x028000 gives cc6 "028000" and cc4 "0280".
        const std::string cc6 = Hex(pci.classCode, 6);
        const std::string cc4 = cc6.substr(0, 4);
        device.hardwareId = venDev + subsys + rev;
        // The ids run from the most specific to the least: full id, then without the revision,
        // then by class code.
        device.ids = {device.hardwareId, venDev + subsys, venDev + "&CC_" + cc6, venDev + "&CC_" + cc4};
        if (!rev.empty()) device.ids.push_back(venDev + rev);
        device.ids.push_back(venDev);
        const std::string vendorOnly = "PCI\\VEN_" + Hex(pci.vendor, 4);
        device.ids.push_back(vendorOnly + "&CC_" + cc6);
        device.ids.push_back(vendorOnly + "&CC_" + cc4);
        device.ids.push_back(vendorOnly);
        device.ids.push_back("PCI\\CC_" + cc6);
        device.ids.push_back("PCI\\CC_" + cc4);
        // The ids are unique; a device without a subsystem repeats "VEN&DEV".
        device.ids.erase(std::unique(device.ids.begin(), device.ids.end()), device.ids.end());
        // The instance id adds the device's bus address, which tells apart identical cards.
        device.instanceId = device.hardwareId + "\\" + pci.address;
        device.driverDes = probe::PciDeviceName(pci, names);
        const auto [setupClass, needsDriver] = PciSetupClass(pci.classCode);
        builder.Finish(device, pci.folder, setupClass, needsDriver);
        devices.push_back(std::move(device));
    }
}

// --- USB ---

struct UsbInterface {
    std::string name;  // "1-7:1.0"
    // These are the interface's class, subclass, protocol and number, all read as hexadecimal.
    unsigned cls = 0, subclass = 0, protocol = 0, number = 0;
};

std::pair<SetupClass, bool> UsbInterfaceClass(const UsbInterface& usb) {
    // Only the classes listed here get their own setup class; protocols 1 and 2 are checked only
    // inside HID.
    switch (usb.cls) {
        case 0x01:
            return {kMedia, true};
        case 0x02:
        case 0x0A:
            return {kPorts, true};
        case 0x03:
            if (usb.protocol == 1) return {kKeyboard, true};
            if (usb.protocol == 2) return {kMouse, true};
            return {kHid, true};
        case 0x06:
            return {kWpd, false};
        case 0x08:
            return {kUsb, true};
        case 0x0E:
            return {kImage, true};
        case 0xE0:
            return {kBluetooth, true};
        default:
            // Vendor-specific interfaces (phones' debug bridge) are served from user space.
            return {kUsb, false};
    }
}

std::string UsbClassIds(const UsbInterface& usb, int depth) {
    // depth 1 to 3 adds the class, then the subclass, then the protocol, in lowercase hex.
    // Example: class 0x03, subclass 0x01, protocol 0x02 at depth 3 give
    // "USB\Class_03&SubClass_01&Prot_02".
    std::string id = "USB\\Class_" + Lower(Hex(usb.cls, 2));
    if (depth > 1) id += "&SubClass_" + Lower(Hex(usb.subclass, 2));
    if (depth > 2) id += "&Prot_" + Lower(Hex(usb.protocol, 2));
    return id;
}

void ReadUsb(const SysRoot& root, DeviceBuilder& builder, const probe::NameTable& names,
             std::vector<DriverDevice>& devices) {
    const std::string bus = "/sys/bus/usb/devices";
    for (const auto& name : ListDirectory(root, bus)) {
        // Root hubs ("usb1") and interfaces ("1-7:1.0") are not devices of their own here.
        if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) continue;
        const std::string folder = JoinPath(bus, name);
        // idVendor and idProduct hold hexadecimal digits without "0x".
        const std::string vendorText = ReadAttribute(root, JoinPath(folder, "idVendor"));
        const std::string productText = ReadAttribute(root, JoinPath(folder, "idProduct"));
        if (vendorText.empty() || productText.empty()) continue;
        // The text is parsed as base 16 and kept to 16 bits.
        const auto vid = static_cast<unsigned>(std::strtoul(vendorText.c_str(), nullptr, 16) & 0xFFFF);
        const auto pid = static_cast<unsigned>(std::strtoul(productText.c_str(), nullptr, 16) & 0xFFFF);
        const std::string bcd = ReadAttribute(root, JoinPath(folder, "bcdDevice"));
        const std::string vidPid = "USB\\VID_" + Hex(vid, 4) + "&PID_" + Hex(pid, 4);
        // bcdDevice is used exactly as read, without reformatting.
        const std::string rev = bcd.empty() ? "" : "&REV_" + bcd;

        std::vector<UsbInterface> interfaces;
        for (const auto& entry : ListDirectory(root, folder)) {
            // Only entries that begin with the device name and a colon are its interfaces, such as
            // "1-7:1.0" for "1-7".
            if (entry.rfind(name + ":", 0) != 0) continue;
            const std::string path = JoinPath(folder, entry);
            const auto hexAttribute = [&](const char* file) {
                const std::string text = ReadAttribute(root, JoinPath(path, file));
                // A missing attribute reads as 0.
                return text.empty() ? 0u : static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
            };
            interfaces.push_back(UsbInterface{entry, hexAttribute("bInterfaceClass"),
                                              hexAttribute("bInterfaceSubClass"), hexAttribute("bInterfaceProtocol"),
                                              hexAttribute("bInterfaceNumber")});
        }
        std::string productName = ReadAttribute(root, JoinPath(folder, "product"));
        if (productName.empty()) {
            // The product file comes first, then the USB name table, then a name built from the
            // ids.
            productName = names.Device(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid))
                              .value_or("USB Device " + Hex(vid, 4) + ":" + Hex(pid, 4));
        }

        DriverDevice device;
        device.hardwareId = vidPid + rev;
        device.ids = {device.hardwareId, vidPid};
        device.instanceId = vidPid + "\\" + name;
        device.driverDes = productName;
        // With one interface, Finish looks at the interface folder, where the driver is bound.
        // devId is then reset to the device folder.
        if (interfaces.size() == 1) {
            // A device of one interface is driven through that interface.
            const auto& only = interfaces.front();
            for (int depth = 3; depth >= 1; --depth) device.ids.push_back(UsbClassIds(only, depth));
            const auto [setupClass, needsDriver] = UsbInterfaceClass(only);
            builder.Finish(device, JoinPath(folder, only.name), setupClass, needsDriver);
            device.devId = folder;
            devices.push_back(std::move(device));
            continue;
        }
        // Zero or several interfaces take this composite path. The parent is USB class and needs
        // no driver, and each interface is added after it as its own device.
        device.ids.push_back("USB\\COMPOSITE");
        device.ids.push_back("USB\\Class_00&SubClass_00&Prot_00");
        builder.Finish(device, folder, kUsb, false);
        devices.push_back(std::move(device));
        for (const auto& usb : interfaces) {
            DriverDevice part;
            // The interface number gives the "&MI_xx" suffix as two hex digits.
            const std::string mi = "&MI_" + Hex(usb.number, 2);
            part.hardwareId = vidPid + rev + mi;
            part.ids = {part.hardwareId, vidPid + mi};
            for (int depth = 3; depth >= 1; --depth) part.ids.push_back(UsbClassIds(usb, depth));
            part.instanceId = vidPid + mi + "\\" + usb.name;
            part.driverDes = productName;
            const auto [setupClass, needsDriver] = UsbInterfaceClass(usb);
            builder.Finish(part, JoinPath(folder, usb.name), setupClass, needsDriver);
            devices.push_back(std::move(part));
        }
    }
}

// --- ACPI ---

SetupClass AcpiSetupClass(std::string_view hid) {
    // Only these exact hid values get a class of their own; every other hid is System.
    if (hid == "PNP0303" || hid == "PNP030B") return kKeyboard;
    if (hid == "PNP0F13" || hid == "PNP0F03") return kMouse;
    if (hid == "PNP0501" || hid == "PNP0400") return kPorts;
    if (hid == "PNP0C0A" || hid == "ACPI0003") return kBattery;
    if (hid == "LNXCPU" || hid == "ACPI0007") return kProcessor;
    return kSystem;
}

void ReadAcpi(const SysRoot& root, DeviceBuilder& builder, std::vector<DriverDevice>& devices) {
    const std::string bus = "/sys/bus/acpi/devices";
    for (const auto& name : ListDirectory(root, bus)) {
        const std::string folder = JoinPath(bus, name);
        const std::string hid = ReadAttribute(root, JoinPath(folder, "hid"));
        // Entries without a hid are skipped.
        if (hid.empty()) continue;
        DriverDevice device;
        device.hardwareId = "ACPI\\" + hid;
        device.ids = {device.hardwareId, "*" + hid};
        device.instanceId = device.hardwareId + "\\" + name;
        const std::string description = ReadAttribute(root, JoinPath(folder, "description"));
        device.driverDes = description.empty() ? hid : description;
        // The driver sits on the platform device the firmware node stands for.
        const std::string node = JoinPath(folder, "physical_node");
        // The driver is looked for on physical_node when it exists, else on the ACPI folder
        // itself. devId stays the ACPI folder either way.
        builder.Finish(device, probe::PathExists(root, node) ? node : folder, AcpiSetupClass(hid), false);
        device.devId = folder;
        devices.push_back(std::move(device));
    }
}

// --- HD-audio codecs ---

void ReadHdAudio(const SysRoot& root, DeviceBuilder& builder, std::vector<DriverDevice>& devices) {
    const std::string bus = "/sys/bus/hdaudio/devices";
    for (const auto& name : ListDirectory(root, bus)) {
        const std::string folder = JoinPath(bus, name);
        const auto vendorId = ReadNumber(root, JoinPath(folder, "vendor_id"));
        if (!vendorId) continue;
        const auto subsystem = ReadNumber(root, JoinPath(folder, "subsystem_id")).value_or(0);
        const auto revision = ReadNumber(root, JoinPath(folder, "revision_id")).value_or(0);
        // The vendor id holds the vendor in its high 16 bits and the device in its low 16 bits.
        // Example: 0x12345678 gives VEN_1234&DEV_5678.
        const auto id = static_cast<std::uint32_t>(*vendorId);
        const std::string venDev = "HDAUDIO\\FUNC_01&VEN_" + Hex(id >> 16, 4) + "&DEV_" + Hex(id & 0xFFFF, 4);
        DriverDevice device;
        // A missing subsystem or revision reads as 0. The subsystem gives 8 digits; the revision
        // uses bits 8–23, so 0x100101 gives "1001".
        device.hardwareId = venDev + "&SUBSYS_" + Hex(static_cast<std::uint32_t>(subsystem), 8) + "&REV_" +
                            Hex((static_cast<std::uint32_t>(revision) >> 8) & 0xFFFF, 4);
        device.ids = {device.hardwareId, venDev + "&SUBSYS_" + Hex(static_cast<std::uint32_t>(subsystem), 8), venDev};
        device.instanceId = venDev + "\\" + name;
        const std::string chip = ReadAttribute(root, JoinPath(folder, "chip_name"));
        const std::string vendorName = ReadAttribute(root, JoinPath(folder, "vendor_name"));
        device.driverDes =
            (vendorName.empty() ? "" : vendorName + " ") + (chip.empty() ? "High Definition Audio" : chip);
        // Codecs are Media devices that need a driver.
        builder.Finish(device, folder, kMedia, true);
        devices.push_back(std::move(device));
    }
}

// --- Monitors ---

void ReadMonitors(const SysRoot& root, DeviceBuilder& builder, std::vector<DriverDevice>& devices) {
    const std::string drm = "/sys/class/drm";
    for (const auto& name : ListDirectory(root, drm)) {
        const std::string folder = JoinPath(drm, name);
        const auto bytes = probe::ReadBytes(root, JoinPath(folder, "edid"));
        const auto edid = probe::DecodeEdid(bytes);
        // Entries whose EDID does not decode, or whose manufacturer id is not three characters,
        // are skipped.
        if (!edid || edid->manufacturerId.size() != 3) continue;
        DriverDevice device;
        // The id is the three-letter manufacturer followed by the product code in four hex digits.
        device.hardwareId = "MONITOR\\" + edid->manufacturerId + Hex(edid->productCode, 4);
        device.ids = {device.hardwareId, "*PNP09FF"};
        device.instanceId = device.hardwareId + "\\" + name;
        // When the EDID has no name, a fixed fallback name is used.
        device.driverDes = edid->name.empty() ? "通用即插即用监视器" : edid->name;
        // Monitors run without a driver of their own.
        builder.Finish(device, folder, kMonitor, false);
        devices.push_back(std::move(device));
    }
}

}  // namespace

// Devices come out in this order: PCI, USB, ACPI, HD-audio and monitors. The single KernelModules
// reads the module files once for all readers.
std::vector<DriverDevice> ReadDriverDevices(const SysRoot& root, const DriverState& state) {
    const KernelModules modules(root);
    DeviceBuilder builder(root, state, modules);
    // The PCI name table serves only PCI devices, and the USB table only USB devices.
    const auto pciNames = probe::NameTable::Load(root, "pci.ids");
    const auto usbNames = probe::NameTable::Load(root, "usb.ids");
    std::vector<DriverDevice> devices;
    ReadPci(root, builder, pciNames, devices);
    ReadUsb(root, builder, usbNames, devices);
    ReadAcpi(root, builder, devices);
    ReadHdAudio(root, builder, devices);
    ReadMonitors(root, builder, devices);
    return devices;
}

std::vector<unsigned char> IdListBlock(const std::vector<std::string>& ids) {
    std::vector<unsigned char> block(kIdListBytes, 0);
    std::size_t at = 0;
    for (const auto& id : ids) {
        // Each id keeps its terminator and room for the final empty one.
        if (id.empty() || at + id.size() + 2 > block.size()) break;
        // Only the characters are copied; the terminators are the zeros the block started with.
        std::copy(id.begin(), id.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        at += id.size() + 1;
    }
    return block;
}

}  // namespace tessel::drivers
