#pragma once
// Device names from the id databases the distribution installs: pci.ids and usb.ids (vendors,
// their devices and subsystems, device classes) and hwdata's pnp.ids (monitor makers).
//
// A detection needs a handful of names out of some 40,000 lines, so a table keeps the file's text
// as it is and indexes only the vendor and class lines in one pass; a device name is then found by
// walking the few lines of its vendor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

class NameTable {
public:
    NameTable() = default;
    /// A table over the text of a pci.ids or usb.ids file.
    explicit NameTable(std::string text);

    /// The first of /usr/share/hwdata/<name>, /usr/share/misc/<name> (and, for usb.ids, Debian's
    /// /var/lib/usbutils/usb.ids) below the root; an empty table when none is readable.
    static NameTable Load(const SysRoot& root, std::string_view fileName);

    bool Empty() const { return m_vendors.empty() && m_classes.empty(); }

    std::optional<std::string> Vendor(std::uint16_t vendor) const;
    std::optional<std::string> Device(std::uint16_t vendor, std::uint16_t device) const;
    /// pci.ids only: the name of a device under one subsystem.
    std::optional<std::string> Subsystem(std::uint16_t vendor, std::uint16_t device, std::uint16_t subsystemVendor,
                                         std::uint16_t subsystemDevice) const;
    /// The "C xx" class section.
    std::optional<std::string> ClassName(std::uint8_t classCode) const;
    std::optional<std::string> SubclassName(std::uint8_t classCode, std::uint8_t subclass) const;

private:
    /// The name on the line below `start` (within one entry's lines) whose id is `id` at `depth`
    /// tabs; the search ends at the next top-level line.
    std::optional<std::string> FindChild(std::size_t start, int depth, std::string_view id) const;
    std::optional<std::size_t> ChildOffset(std::size_t start, int depth, std::string_view id) const;

    /// A top-level line: its id, where it starts and where the lines below it start.
    struct Entry {
        std::uint16_t id = 0;
        std::size_t line = 0;
        std::size_t children = 0;
    };
    static const Entry* Find(const std::vector<Entry>& entries, std::uint16_t id);
    std::optional<std::string> EntryName(const Entry& entry) const;

    std::string m_text;
    std::vector<Entry> m_vendors;  // sorted by id
    std::vector<Entry> m_classes;  // sorted by id
};

/// The maker's name for a three-letter PnP id ("DEL") in the text of pnp.ids; nothing when unknown.
std::optional<std::string> PnpVendorName(std::string_view pnpIdsText, std::string_view code);

/// Reads pnp.ids below the root (hwdata, then misc); "" when missing.
std::string LoadPnpIds(const SysRoot& root);

/// A maker's name without its legal form: "Intel Corporation" → "Intel", "Realtek Semiconductor
/// Co., Ltd." → "Realtek", "Advanced Micro Devices, Inc. [AMD/ATI]" → "AMD".
std::string ShortVendorName(std::string_view vendor);

/// The product name a device is sold under: the last bracketed part of a pci.ids name
/// ("GA106 [GeForce RTX 3060]" → "GeForce RTX 3060"), else the whole name.
std::string MarketingName(std::string_view device);

/// "<short vendor> <name>", without repeating a vendor the name already starts with.
std::string DeviceTitle(std::string_view vendor, std::string_view device);

}  // namespace tessel::probe
