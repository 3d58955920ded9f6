/*
 * Lists the USB devices under the sysfs folder beneath `root`, keeping only folder names that pass
 * IsDeviceName, and turns each one into a TUsbDeviceParams record. A device is skipped unless both
 * its vendor and product ids parse as hex and fit in 16 bits. When the class, product or maker
 * strings are missing, the NameTable fills them in, and after that hex text does. The release
 * number is reformatted by ReleaseText.
 */
#include "probe/UsbDevices.h"

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kUsbFolder = "/sys/bus/usb/devices";

// Devices are "bus-port[.port...]"; root hubs are "usbN" and interfaces carry a ":config.interface".
bool IsDeviceName(std::string_view name) {
    // A name needs a dash and no colon, and any name starting with "usb" is rejected: "1-2" and
    // "3-1.4" pass, "usb1" and "1-2:1.0" fail.
    return name.find('-') != std::string_view::npos && name.find(':') == std::string_view::npos &&
           !StartsWith(name, "usb");
}

// "0110" → "1.10".
std::string ReleaseText(std::string_view bcd) {
    bcd = TrimView(bcd);
    // Anything other than exactly four hex digits after trimming gives an empty string, so a
    // missing or malformed bcdDevice leaves the version empty.
    if (bcd.size() != 4 || !ParseHex(bcd)) return {};
    std::string major(bcd.substr(0, 2));
    while (major.size() > 1 && major.front() == '0') major.erase(0, 1);
    // Only the major part loses its leading zeros; the two minor digits stay as read: "0110" gives
    // major "01", then "1", then "1.10"; "1000" gives "10.00".
    return major + "." + std::string(bcd.substr(2));
}

}  // namespace

std::vector<TUsbDeviceParams> ReadUsbDevices(const SysRoot& root, const NameTable& usbNames) {
    std::vector<TUsbDeviceParams> devices;
    for (const auto& name : ListDirectory(root, kUsbFolder)) {
        if (!IsDeviceName(name)) continue;
        const std::string folder = JoinPath(kUsbFolder, name);
        const auto attribute = [&](std::string_view file) {
            return CollapseSpaces(ReadAttribute(root, JoinPath(folder, file)));
        };
        const auto vendor = ParseHex(attribute("idVendor"));
        const auto product = ParseHex(attribute("idProduct"));
        // A missing or unparsable id, or one above 0xFFFF, skips the whole device rather than
        // producing a record with a partial id.
        if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) continue;
        const auto vendorId = static_cast<std::uint16_t>(*vendor);
        const auto productId = static_cast<std::uint16_t>(*product);

        TUsbDeviceParams record{};
        // The ids are stored as four-digit HexText of the parsed values, not as the raw sysfs
        // text.
        record.vendorId.Set(HexText(vendorId, 4));
        record.productId.Set(HexText(productId, 4));

        // A device of class 0 says its class in each interface: the first one speaks for it.
        auto classCode = ParseHex(attribute("bDeviceClass"));
        if (classCode && *classCode == 0) {
            // The class is read straight from interface "1.0" of the device folder. If that file
            // is missing or unparsable, the code stays 0 and is named as class 0.
            const auto interfaceClass = ParseHex(ReadAttribute(root, JoinPath(folder, name + ":1.0/bInterfaceClass")));
            if (interfaceClass) classCode = interfaceClass;
        }
        // A class code above 0xFF leaves deviceClass unset. A code the table cannot name falls
        // back to two-digit hex.
        if (classCode && *classCode <= 0xFF) {
            const auto className = usbNames.ClassName(static_cast<std::uint8_t>(*classCode));
            record.deviceClass.Set(className ? *className : HexText(*classCode, 2));
        }

        std::string productName = attribute("product");
        // The product name is taken in this order: the device's own string, then the table entry
        // for the vendor and product ids, then "Device " plus the lower-case product id. The name
        // is therefore never empty.
        if (productName.empty()) productName = usbNames.Device(vendorId, productId).value_or("");
        if (productName.empty()) productName = "Device " + ToLower(HexText(productId, 4));
        record.deviceName.Set(productName);
        record.serialNumber.Set(attribute("serial"));
        record.version.Set(ReleaseText(attribute("bcdDevice")));
        std::string maker = attribute("manufacturer");
        if (maker.empty()) maker = usbNames.Vendor(vendorId).value_or("");
        // With no maker from either source, the description is the product name alone; otherwise
        // DeviceTitle combines the maker and the product name.
        record.description.Set(maker.empty() ? productName : DeviceTitle(maker, productName));
        devices.push_back(record);
    }
    return devices;
}

}  // namespace tessel::probe
