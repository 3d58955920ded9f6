/*
 * Reads disk and optical-drive facts from a Linux sysfs and procfs tree below a SysRoot, and turns
 * them into the records the service reports. ListDiskNames chooses the block devices worth
 * reporting, and ReadDisk collects size, model, firmware, transport and link speed from their
 * sysfs attributes. ReadDiskExtras then adds IDENTIFY and SMART data, preferring the kernel's
 * stored IDENTIFY text before opening the device node. DiskRecord and MainDiskText merge the two,
 * with the disk's own model and firmware winning over sysfs. MainDiskName follows the root mount
 * in /proc/self/mountinfo back to a listed whole disk, and ReadOpticalDrives builds records for
 * "sr" drives from /proc/sys/dev/cdrom/info.
 */
#include "probe/BlockDevices.h"

#include <algorithm>

#include "probe/ProbeFiles.h"
#include "probe/SmartData.h"
#include "probe/SmartIo.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

// Every sysfs path here is resolved below the SysRoot, so a captured tree is read the same way as
// the live /sys.
constexpr std::string_view kBlockFolder = "/sys/block";

// Accepts exactly 12 characters with separators at offsets 4, 7 and 10 and hex digits elsewhere.
// For example, "0000:01:00.0" passes, while "pci0000:00" fails on its length.
bool IsPciAddress(std::string_view part) {
    // dddd:bb:dd.f, hexadecimal.
    if (part.size() != 12 || part[4] != ':' || part[7] != ':' || part[10] != '.') return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (i == 4 || i == 7 || i == 10) continue;
        const char c = part[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string BlockAttribute(const SysRoot& root, std::string_view name, std::string_view file) {
    return ReadAttribute(root, JoinPath(JoinPath(kBlockFolder, name), file));
}

// "/sys/devices/.../ata3/host2/..." → "ata3"; "" when there is no such part.
std::string AtaPort(std::string_view devicePath) {
    // The size check requires at least one digit after "ata", so a bare "ata" or "atapi" never
    // matches. The first matching component wins.
    for (const auto part : Split(devicePath, '/')) {
        if (part.size() > 3 && StartsWith(part, "ata") &&
            std::all_of(part.begin() + 3, part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::string(part);
        }
    }
    return {};
}

// A whole disk (by its /sys/class/block name) from a partition, or the disks under a
// device-mapper or md device.
std::string WholeDisk(const SysRoot& root, const std::string& blockName, int depth = 0) {
    // The depth cap stops a cycle of slave links from recursing without end. An empty name yields
    // "" at once.
    if (blockName.empty() || depth > 8) return {};
    const std::string classPath = JoinPath("/sys/class/block", blockName);
    // A partition's class entry resolves into its disk's folder, so the parent's base name is the
    // disk. For example, ".../block/sda/sda1" gives "sda".
    if (PathExists(root, JoinPath(classPath, "partition"))) {
        const std::string resolved = ResolvePath(root, classPath);
        if (resolved.empty()) return {};
        return std::string(BaseName(ParentPath(resolved)));
    }
    const auto slaves = ListDirectory(root, JoinPath(classPath, "slaves"));
    // Only the first slave is followed, so a mapper or md device spread over several disks reports
    // the first one's whole disk.
    if (!slaves.empty()) return WholeDisk(root, slaves.front(), depth + 1);
    // A device with neither a partition flag nor slaves is its own whole disk. A name with no
    // class entry yields "".
    return PathExists(root, classPath) ? blockName : std::string();
}

// The SCSI vendor field: "ATA" for every SATA disk and a PCI id for virtio disks name no maker.
std::string CleanVendor(std::string_view vendor) {
    // Spaces are collapsed first, so a padded field such as "ATA     " still compares equal to
    // "ATA".
    std::string clean = CollapseSpaces(vendor);
    if (clean == "ATA" || StartsWith(clean, "0x")) return {};
    return clean;
}

// The ata_device names a SATA or IDE disk may have, from its port ("ata3") and its SCSI address
// ("2:0:0:0", host:channel:id:lun): "dev3.0" for the device number (the SCSI id) on the port's own
// link, "dev3.1.0" for a disk behind port 1 of a port multiplier (the SCSI channel).
std::vector<std::string> AtaDeviceNames(std::string_view port, std::string_view scsiAddress) {
    // The address must have exactly four parts, with a non-negative channel and id.
    const auto parts = Split(scsiAddress, ':');
    if (port.size() <= 3 || parts.size() != 4) return {};
    const auto channel = ParseInteger(parts[1]);
    const auto id = ParseInteger(parts[2]);
    if (!channel || !id || *channel < 0 || *id < 0) return {};
    const std::string prefix = "dev" + std::string(port.substr(3)) + ".";
    // The multiplier form is always tried first. For example, port "ata3" with "2:0:0:0" yields
    // {"dev3.0.0", "dev3.0"}, and "2:1:0:0" yields only {"dev3.1.0"}.
    std::vector<std::string> names{prefix + std::to_string(*channel) + ".0"};
    if (*channel == 0) names.push_back(prefix + std::to_string(*id));
    return names;
}

std::string SataGeneration(std::string_view speed) {
    if (StartsWith(speed, "6.0")) return "SATA III";
    if (StartsWith(speed, "3.0")) return "SATA II";
    if (StartsWith(speed, "1.5")) return "SATA";
    // An unrecognised speed prefix still counts as plain "SATA".
    return "SATA";
}

}  // namespace

std::vector<std::string> ListDiskNames(const SysRoot& root) {
    // These are prefix matches, so any name that merely starts with "md" or "sr" is skipped too.
    // Optical "sr" drives are reported separately by ReadOpticalDrives.
    static constexpr std::string_view kSkipped[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    std::vector<std::string> names;
    for (const auto& name : ListDirectory(root, kBlockFolder)) {
        if (std::any_of(std::begin(kSkipped), std::end(kSkipped),
                        [&name](std::string_view prefix) { return StartsWith(name, prefix); })) {
            continue;
        }
        // The per-path namespaces of a multipath NVMe disk ("nvme0c0n1") are hidden copies.
        if (BlockAttribute(root, name, "hidden") == "1") continue;
        names.push_back(name);
    }
    return names;
}

// Keeps the path up to the end of the last PCI-address component, which is the device nearest the
// disk behind any bridges. For example, ".../pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0"
// gives ".../0000:3d:00.0". It returns "" when no component qualifies.
std::string PciAncestor(std::string_view devicePath) {
    std::size_t end = std::string_view::npos;
    std::size_t start = 0;
    while (start < devicePath.size()) {
        const auto slash = devicePath.find('/', start);
        const auto stop = slash == std::string_view::npos ? devicePath.size() : slash;
        if (IsPciAddress(devicePath.substr(start, stop - start))) end = stop;
        start = stop + 1;
    }
    return end == std::string_view::npos ? std::string() : std::string(devicePath.substr(0, end));
}

DiskFacts ReadDisk(const SysRoot& root, const std::string& name, const NameTable& pciNames) {
    DiskFacts disk;
    disk.name = name;
    const std::string folder = JoinPath(kBlockFolder, name);
    // The size attribute counts 512-byte sectors. A missing or negative value makes the size 0,
    // which later suppresses the capacity text.
    disk.sizeBytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, ReadNumber(root, JoinPath(folder, "size")).value_or(0))) *
        512;
    // Only an exact "0" means non-rotating, so a missing attribute counts as rotational.
    disk.rotational = BlockAttribute(root, name, "queue/rotational") != "0";
    disk.discardMaxBytes = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, ReadNumber(root, JoinPath(folder, "queue/discard_max_bytes")).value_or(0)));
    disk.device = ResolvePath(root, JoinPath(folder, "device"));
    disk.queueDepth = static_cast<int>(ReadNumber(root, JoinPath(folder, "device/queue_depth")).value_or(0));

    std::string model = CollapseSpaces(BlockAttribute(root, name, "device/model"));
    if (model.empty()) model = CollapseSpaces(BlockAttribute(root, name, "device/name"));  // SD and eMMC cards
    const std::string vendor = CleanVendor(BlockAttribute(root, name, "device/vendor"));
    // The vendor is prefixed unless the model already starts with it, ignoring case. For example,
    // vendor "Samsung" and model "SSD 870" give "Samsung SSD 870", but model "SAMSUNG SSD" is left
    // alone.
    if (!model.empty() && !vendor.empty() && !StartsWith(ToLower(model), ToLower(vendor))) model = vendor + " " + model;
    if (model.empty()) {
        // A disk without a model of its own (virtio) is named after its controller.
        const std::string pci = PciAncestor(disk.device);
        if (!pci.empty()) {
            const auto vendorId = ReadNumber(root, JoinPath(pci, "vendor"));
            const auto deviceId = ReadNumber(root, JoinPath(pci, "device"));
            if (vendorId && deviceId) {
                const auto vendorName = pciNames.Vendor(static_cast<std::uint16_t>(*vendorId));
                const auto deviceName =
                    pciNames.Device(static_cast<std::uint16_t>(*vendorId), static_cast<std::uint16_t>(*deviceId));
                // The model is only set when the device id is in the name table. A missing vendor
                // name is passed as "".
                if (deviceName) model = DeviceTitle(vendorName.value_or(""), *deviceName);
            }
        }
    }
    disk.model = model;
    disk.firmware = CollapseSpaces(BlockAttribute(root, name, "device/firmware_rev"));
    // Some devices expose "rev" instead of "firmware_rev".
    if (disk.firmware.empty()) disk.firmware = CollapseSpaces(BlockAttribute(root, name, "device/rev"));

    const std::string& path = disk.device;
    if (StartsWith(name, "nvme") || path.find("/nvme/") != std::string::npos) {
        disk.transport = "NVMe";
        const std::string pci = PciAncestor(path);
        const std::string speed = ReadAttribute(root, JoinPath(pci, "current_link_speed"));
        const std::string width = ReadAttribute(root, JoinPath(pci, "current_link_width"));
        // For example, speed "8.0 GT/s PCIe" with width "4" gives "PCIe 8.0 GT/s x4". A width of
        // "0" or "" adds nothing.
        if (!pci.empty() && !speed.empty() && speed != "Unknown") {
            std::string rate = speed;
            if (EndsWith(rate, " PCIe")) rate = "PCIe " + rate.substr(0, rate.size() - 5);
            if (!width.empty() && width != "0") rate += " x" + width;
            disk.linkSpeed = rate;
        }
    } else if (const std::string port = AtaPort(path); !port.empty()) {
        const std::string number = port.substr(3);
        // The port number selects the matching ata_link, so "ata3" reads link3/sata_spd.
        const std::string speed = ReadAttribute(root, "/sys/class/ata_link/link" + number + "/sata_spd");
        if (!speed.empty()) {
            disk.transport = "SATA";
            // With "<unknown>", the transport stays plain "SATA" and no link speed is set. For
            // example, "6.0 Gbps" gives "SATA III" and "6.0 Gb/s".
            if (speed != "<unknown>") {
                disk.transport = SataGeneration(speed);
                disk.linkSpeed = EndsWith(speed, " Gbps") ? speed.substr(0, speed.size() - 5) + " Gb/s" : speed;
            }
        } else {
            // An ATA port without a readable sata_spd is taken as IDE.
            disk.transport = "IDE";
        }
    } else if (path.find("/usb") != std::string::npos) {
        disk.transport = "USB";
    } else if (path.find("/virtio") != std::string::npos) {
        disk.transport = "Virtio";
    } else if (StartsWith(name, "mmcblk") || path.find("/mmc") != std::string::npos) {
        disk.transport = "MMC";
    } else if (path.find("/target") != std::string::npos) {
        disk.transport = "SCSI";
    }
    return disk;
}

std::string PowerOnText(const std::optional<std::int64_t>& hours) {
    // A missing or negative count gives "", which leaves the record field blank. Otherwise the
    // text is the hour count followed by the unit.
    if (!hours || *hours < 0) return {};
    return std::to_string(*hours) + " 小时";
}

// Every token must be exactly four hex digits. The text must fill exactly kSmartPageSize bytes,
// and any other token or an overflow fails the whole parse. For example, "1234" appends bytes 0x34
// and then 0x12.
std::optional<std::vector<std::uint8_t>> ParseAtaIdentifyWords(std::string_view text) {
    std::vector<std::uint8_t> page;
    page.reserve(kSmartPageSize);
    for (const auto line : SplitLines(text)) {
        for (const auto word : Split(line, ' ')) {
            if (word.empty()) continue;
            const auto value = word.size() == 4 ? ParseHex(word) : std::nullopt;
            if (!value || page.size() >= kSmartPageSize) return std::nullopt;
            // The kernel prints the words as numbers; the disk sends each low byte first.
            page.push_back(static_cast<std::uint8_t>(*value & 0xFF));
            page.push_back(static_cast<std::uint8_t>(*value >> 8));
        }
    }
    if (page.size() != kSmartPageSize) return std::nullopt;
    return page;
}

std::optional<std::vector<std::uint8_t>> ReadAtaIdentifyPage(const SysRoot& root, const DiskFacts& disk) {
    const std::string port = AtaPort(disk.device);
    if (port.empty()) return std::nullopt;
    // The kernel read IDENTIFY when it found the disk and keeps it readable for everyone; asking
    // the disk again needs root.
    for (const auto& name : AtaDeviceNames(port, BaseName(disk.device))) {
        if (const auto text = ReadFile(root, "/sys/class/ata_device/" + name + "/id")) {
            if (auto page = ParseAtaIdentifyWords(*text)) return page;
        }
    }
    return ReadAtaIdentify(root.Path("/dev/" + disk.name));
}

// Only NVMe and SATA or IDE disks are queried; every other transport gets default extras. The
// smart flag is set only when a decoded reply carries at least one attribute.
DiskExtras ReadDiskExtras(const SysRoot& root, const DiskFacts& disk) {
    DiskExtras extras;
    const std::string device = root.Path("/dev/" + disk.name);
    if (disk.transport == "NVMe") {
        if (const auto log = ReadNvmeHealthLog(device)) {
            const TSmartReply reply = DecodeNvmeHealth(*log);
            extras.smart = reply.AttributeCount() > 0;
            extras.powerOnHours = PowerOnHours(reply);
        }
    } else if (StartsWith(disk.transport, "SATA") || disk.transport == "IDE") {
        if (const auto page = ReadAtaIdentifyPage(root, disk)) {
            if (const auto identity = DecodeAtaIdentify(*page)) {
                extras.model = identity->model;
                extras.firmware = identity->firmware;
                extras.rotationRate = identity->rotationRate;
            }
        }
        if (const auto pages = ReadAtaSmartPages(device)) {
            const TSmartReply reply = DecodeAtaSmart(pages->first, pages->second);
            extras.smart = reply.AttributeCount() > 0;
            extras.powerOnHours = PowerOnHours(reply);
        }
    }
    return extras;
}

bool IsSolidState(const DiskFacts& disk, const DiskExtras& extras) {
    // A rotation rate of 1 is the ATA code for non-rotating media.
    if (disk.transport == "NVMe" || extras.rotationRate == 1) return true;
    // The disk's own rate outweighs the kernel's flag, which bridges and controllers may set wrong.
    if (extras.rotationRate > 1) return false;
    // A rate of 0 means IDENTIFY gave no rate or was not read, so the kernel's flag decides.
    return !disk.rotational;
}

std::string RotationText(const DiskFacts& disk, const DiskExtras& extras) {
    if (IsSolidState(disk, extras)) return "固态硬盘";
    // For example, 7200 gives "7200 转/分". A rotating disk without a known rate gives "".
    if (extras.rotationRate > 1) return std::to_string(extras.rotationRate) + " 转/分";
    return {};
}

THarddiskParams DiskRecord(const DiskFacts& disk, const DiskExtras& extras) {
    THarddiskParams record{};
    // The model and firmware from IDENTIFY replace the sysfs strings whenever they are non-empty.
    record.productName.Set(extras.model.empty() ? disk.model : extras.model);
    if (disk.sizeBytes > 0) record.capacity.Set(DecimalSizeText(disk.sizeBytes));
    record.rotationSpeed.Set(RotationText(disk, extras));
    record.firmware.Set(extras.firmware.empty() ? disk.firmware : extras.firmware);
    record.powerOnTime.Set(PowerOnText(extras.powerOnHours));
    record.interfaceType.Set(disk.transport);
    record.transferRate.Set(disk.linkSpeed);
    std::vector<std::string> features;
    const bool sata = StartsWith(disk.transport, "SATA");
    // SATA and NVMe disks list S.M.A.R.T. even when no SMART reply could be decoded.
    if (extras.smart || sata || disk.transport == "NVMe") features.emplace_back("S.M.A.R.T.");
    // NCQ is shown only when the SCSI queue depth is above 1. A missing queue_depth reads as 0.
    if (sata && disk.queueDepth > 1) features.emplace_back("NCQ");
    if (disk.discardMaxBytes > 0) features.emplace_back("TRIM");
    std::string text;
    // The features are joined with ", ", giving for example "S.M.A.R.T., NCQ, TRIM".
    for (const auto& feature : features) text += text.empty() ? feature : ", " + feature;
    record.features.Set(text);
    return record;
}

std::string MainDiskText(const DiskFacts& disk, const DiskExtras& extras) {
    std::string text = extras.model.empty() ? disk.model : extras.model;
    // An unknown size returns only the model, which may be "".
    if (disk.sizeBytes == 0) return text;
    const bool solid = IsSolidState(disk, extras);
    // The size stays in brackets: the power estimate looks for "(500 GB ...)".
    text += (text.empty() ? "(" : " (") + DecimalSizeText(disk.sizeBytes) + (solid ? " / 固态硬盘)" : ")");
    return text;
}

// The line is split on spaces with empty fields dropped. Field 4 must be "/", and field 2 must
// hold a non-negative major:minor pair. Lines that fail are skipped, and no matching line gives
// nullopt.
std::optional<RootMount> ParseRootMount(std::string_view mountinfo) {
    std::optional<RootMount> found;
    for (const auto line : SplitLines(mountinfo)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::vector<std::string_view> fields;
        for (const auto field : Split(line, ' ')) {
            if (!field.empty()) fields.push_back(field);
        }
        if (fields.size() < 5 || fields[4] != "/") continue;
        const auto colon = fields[2].find(':');
        if (colon == std::string_view::npos) continue;
        const auto major = ParseInteger(fields[2].substr(0, colon));
        const auto minor = ParseInteger(fields[2].substr(colon + 1));
        if (!major || !minor || *major < 0 || *minor < 0) continue;
        RootMount mount;
        mount.major = static_cast<unsigned>(*major);
        mount.minor = static_cast<unsigned>(*minor);
        // After the "-" separator: file system type, source, super options.
        const auto dash = std::find(fields.begin() + 5, fields.end(), std::string_view("-"));
        // The source is kept only when both a type and a source follow the separator; otherwise it
        // stays empty.
        if (dash != fields.end() && fields.end() - dash >= 3) mount.source = std::string(*(dash + 2));
        found = mount;  // the last mount of "/" is the one in effect
    }
    return found;
}

// Returns "" when mountinfo is unreadable, no mount of "/" is found, or the resolved disk is not
// one ListDiskNames reports.
std::string MainDiskName(const SysRoot& root) {
    const auto mountinfo = ReadFile(root, "/proc/self/mountinfo");
    if (!mountinfo) return {};
    const auto mount = ParseRootMount(*mountinfo);
    if (!mount) return {};
    const auto disks = ListDiskNames(root);
    const auto listed = [&disks](const std::string& name) {
        return std::find(disks.begin(), disks.end(), name) != disks.end();
    };
    // A non-zero major is resolved through the /sys/dev/block link. If that resolves to nothing,
    // or to a disk that is not listed, the mount source is tried instead.
    if (mount->major != 0) {
        const std::string device =
            ResolvePath(root, "/sys/dev/block/" + std::to_string(mount->major) + ":" + std::to_string(mount->minor));
        if (!device.empty()) {
            std::string disk = WholeDisk(root, std::string(BaseName(device)));
            if (listed(disk)) return disk;
        }
    }
    // Anonymous device numbers (btrfs subvolumes): the mount source names the device.
    std::string_view source = mount->source;
    if (StartsWith(source, "/dev/mapper/")) {
        // The substr(12) strips "/dev/mapper/", and the rest is compared with each dm device's
        // dm/name. A mapper source with no listed match returns "" without trying the plain /dev/
        // form.
        const std::string_view mapped = source.substr(12);
        for (const auto& name : ListDirectory(root, "/sys/class/block")) {
            if (StartsWith(name, "dm-") && ReadAttribute(root, "/sys/class/block/" + name + "/dm/name") == mapped) {
                std::string disk = WholeDisk(root, name);
                if (listed(disk)) return disk;
            }
        }
        return {};
    }
    if (StartsWith(source, "/dev/")) {
        // For example, "/dev/sda2" gives "sda2", which WholeDisk turns into "sda".
        std::string disk = WholeDisk(root, std::string(source.substr(5)));
        if (listed(disk)) return disk;
    }
    return {};
}

// The "drive name" row fixes which column belongs to which drive. Each later row assigns its
// columns to those drives in order, with "1" meaning true and any other value false. Rows before
// that row, and columns beyond the drive count, are ignored.
CdromCapabilities ParseCdromInfo(std::string_view text) {
    CdromCapabilities capabilities;
    std::vector<std::string> drives;
    for (const auto line : SplitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = Trim(line.substr(0, colon));
        std::vector<std::string_view> values;
        std::string_view rest = line.substr(colon + 1);
        for (const auto part : Split(rest, '\t')) {
            const auto value = TrimView(part);
            if (!value.empty()) values.push_back(value);
        }
        if (key == "drive name") {
            drives.assign(values.begin(), values.end());
            // Indexing inserts an empty entry, so a listed drive is found later even when no
            // capability rows follow.
            for (const auto& drive : drives) capabilities[drive];
            continue;
        }
        for (std::size_t i = 0; i < values.size() && i < drives.size(); ++i) {
            capabilities[drives[i]][key] = values[i] == "1";
        }
    }
    return capabilities;
}

std::vector<TOpticalParams> ReadOpticalDrives(const SysRoot& root) {
    std::vector<TOpticalParams> drives;
    std::optional<CdromCapabilities> capabilities;
    for (const auto& name : ListDirectory(root, kBlockFolder)) {
        if (!StartsWith(name, "sr")) continue;
        // The info file is parsed at most once, and only when some "sr" device exists. An
        // unreadable file parses as empty, leaving every drive unknown.
        if (!capabilities) capabilities = ParseCdromInfo(ReadFile(root, "/proc/sys/dev/cdrom/info").value_or(""));
        const auto it = capabilities->find(name);
        // Gives false when the drive is absent from the info, the key is missing, or its value was
        // not "1".
        const auto can = [&](const char* key) {
            if (it == capabilities->end()) return false;
            const auto value = it->second.find(key);
            return value != it->second.end() && value->second;
        };
        std::string product = CollapseSpaces(BlockAttribute(root, name, "device/vendor"));
        const std::string model = CollapseSpaces(BlockAttribute(root, name, "device/model"));
        if (!model.empty()) product += product.empty() ? model : " " + model;
        // With neither vendor nor model, the block name such as "sr0" becomes the product.
        if (product.empty()) product = name;

        std::vector<std::string> writes;
        if (can("Can write DVD-R")) writes.emplace_back("DVD-R");
        if (can("Can write DVD-RAM")) writes.emplace_back("DVD-RAM");
        if (can("Can write CD-R")) writes.emplace_back("CD-R");
        if (can("Can write CD-RW")) writes.emplace_back("CD-RW");
        const bool dvdWriter = can("Can write DVD-R") || can("Can write DVD-RAM");
        TOpticalParams record{};
        // Either DVD write flag marks a DVD writer; CD write flags alone mark a CD writer.
        if (dvdWriter) {
            product += " DVD刻录机";
        } else if (!writes.empty()) {
            product += " CD刻录机";
        }
        record.productName.Set(product);
        std::string list;
        if (!writes.empty()) {
            // The write formats are joined with "/", giving for example "DVD-R/CD-R/CD-RW".
            for (const auto& format : writes) list += list.empty() ? format : "/" + format;
            record.capabilityLabel.Set("刻录能力");
        } else if (it != capabilities->end()) {
            list = can("Can read DVD") ? "DVD-ROM/CD-ROM" : "CD-ROM";
            record.capabilityLabel.Set("读取能力");
        }
        record.capabilityValue.Set(list);
        drives.push_back(record);
    }
    return drives;
}

}  // namespace tessel::probe
