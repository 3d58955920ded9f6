/*
 * Lists the interfaces under /sys/class/net whose device link resolves, skips bridges and any
 * later interface of a device already seen, and names each adapter from the USB device folder it
 * sits in, else from its PCI function, else from its driver link, else from the interface name
 * itself. The adapter list is then turned into the fixed-size network table by NetCardTable, which
 * adds the maker only when the whole text still fits the record. Both name tables must already be
 * loaded; an empty table only means the fallbacks are used.
 */
#include "probe/NetworkAdapters.h"

#include <algorithm>
#include <set>

#include "base/TextCodec.h"
#include "probe/BlockDevices.h"
#include "probe/PciDevices.h"
#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kNetFolder = "/sys/class/net";

// The USB device folder (the one with "idVendor") a device path lies in; "" when none.
std::string UsbAncestor(const SysRoot& root, std::string path) {
    // The walk stops before reaching /sys/devices itself or leaving that tree, so a path outside
    // it returns "" at once; each step moves to ParentPath until a folder holding idVendor is
    // found.
    while (path.size() > std::string_view("/sys/devices").size() && StartsWith(path, "/sys/devices/")) {
        if (PathExists(root, JoinPath(path, "idVendor"))) return path;
        path = ParentPath(path);
    }
    return {};
}

}  // namespace

std::vector<NetAdapter> ReadNetworkAdapters(const SysRoot& root, const NameTable& pciNames, const NameTable& usbNames) {
    std::vector<NetAdapter> adapters;
    std::set<std::string> devices;
    for (const auto& name : ListDirectory(root, kNetFolder)) {
        const std::string folder = JoinPath(kNetFolder, name);
        // Interfaces whose device link does not resolve give an empty path and are skipped with
        // the bridges below.
        const std::string device = ResolvePath(root, JoinPath(folder, "device"));
        if (device.empty() || PathExists(root, JoinPath(folder, "bridge"))) continue;
        // The first interface listed for a device keeps its name; later interfaces of that device
        // are dropped.
        if (!devices.insert(device).second) continue;  // one device, several interfaces
        NetAdapter adapter;
        adapter.interfaceName = name;
        // Either the wireless folder or the phy80211 link is enough to mark the adapter wireless.
        adapter.wireless =
            PathExists(root, JoinPath(folder, "wireless")) || PathExists(root, JoinPath(folder, "phy80211"));
        if (const std::string usb = UsbAncestor(root, device); !usb.empty()) {
            // The strings the USB device reports win; usb.ids only fills a missing product or
            // maker name, and only when both ids parse and fit in 16 bits.
            const auto vendor = ParseHex(ReadAttribute(root, JoinPath(usb, "idVendor")));
            const auto product = ParseHex(ReadAttribute(root, JoinPath(usb, "idProduct")));
            std::string productName = CollapseSpaces(ReadAttribute(root, JoinPath(usb, "product")));
            adapter.vendor = CollapseSpaces(ReadAttribute(root, JoinPath(usb, "manufacturer")));
            if (vendor && product && *vendor <= 0xFFFF && *product <= 0xFFFF) {
                if (productName.empty()) {
                    productName =
                        usbNames.Device(static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product))
                            .value_or("");
                }
                if (adapter.vendor.empty())
                    adapter.vendor = usbNames.Vendor(static_cast<std::uint16_t>(*vendor)).value_or("");
            }
            adapter.title = DeviceTitle(adapter.vendor, productName);
        } else if (const std::string pci = PciAncestor(device); !pci.empty()) {
            PciDevice function;
            // An unreadable id becomes 0, so the names then fall to the "Vendor …" and "Device …"
            // forms unless the table has an entry for 0.
            function.vendor = static_cast<std::uint16_t>(ReadNumber(root, JoinPath(pci, "vendor")).value_or(0));
            function.device = static_cast<std::uint16_t>(ReadNumber(root, JoinPath(pci, "device")).value_or(0));
            adapter.vendor = PciVendorName(function.vendor, pciNames);
            // MarketingName keeps the bracketed product name when pci.ids gives one, so the title
            // reads as the product rather than the chip.
            adapter.title = DeviceTitle(adapter.vendor, MarketingName(PciDeviceName(function, pciNames)));
        }
        if (adapter.title.empty()) {
            // A device on another bus (SDIO, platform): its driver's name is all there is.
            adapter.title = LinkTargetName(root, JoinPath(folder, "device/driver"));
            if (adapter.title.empty()) adapter.title = name;
        }
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

// Adapters beyond the table's fixed size are dropped; unused entries stay value-initialised.
TNetCardTable NetCardTable(const std::vector<NetAdapter>& adapters) {
    TNetCardTable table{};
    std::size_t index = 0;
    for (const auto& adapter : adapters) {
        if (index >= table.size()) break;
        TNetCardParams& entry = table[index++];
        // Wired adapters get kind 0.
        entry.kind = adapter.wireless ? kWirelessNetCard : 0;
        std::string text = adapter.title;
        // For example "Intel Wi-Fi 6 AX200" with vendor "Intel Corporation" becomes "Intel Wi-Fi 6
        // AX200 / Intel Corporation"; the size test below is on the converted bytes, not the UTF-8
        // length.
        const std::string withVendor = adapter.vendor.empty() ? text : text + " / " + adapter.vendor;
        // The record holds 100 bytes of code page 936; a cut maker name helps nobody.
        if (Utf8ToCp936(withVendor).size() <= 100) text = withVendor;
        entry.name.Set(text);
    }
    return table;
}

}  // namespace tessel::probe
