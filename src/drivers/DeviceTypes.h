#pragma once
// The device types of the driver pages: the setup class table (a class GUID per type), the names
// shown for them, the PCI class table that classifies devices Windows-style classes leave open,
// and the problem codes that mean a driver is missing or broken.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::drivers {

enum TDeviceType : std::uint8_t {
    DT_BATTERY,
    DT_BIOMETRIC,
    DT_BLUETOOTH,
    DT_CDROM,
    DT_DISKDRIVE,
    DT_DISPLAY,
    DT_FDC,
    DT_FLOPPYDISK,
    DT_HDC,
    DT_HID,
    DT_DOT4,
    DT_DOT4PRINT,
    DT_61883,
    DT_AVC,
    DT_SPB2,
    DT_1394,
    DT_IMAGE,
    DT_INFRARED,
    DT_KEYBOARD,
    DT_MEDIUMCHANGER,
    DT_MTD,
    DT_MODEM,
    DT_MONITOR,
    DT_MOUSE,
    DT_MULTIFUNCTION,
    DT_MEDIA,
    DT_MULTIPORTSERIAL,
    DT_NET,
    DT_NETCLIENT,
    DT_NETSERVICE,
    DT_NETTRANS,
    DT_SECURITYACCELERATOR,
    DT_PCMCIA,
    DT_PORTS,
    DT_PRINTER,
    DT_PNPPRINTERS,
    DT_PROCESSOR,
    DT_SCSIADAPTER,
    DT_SDHOST,
    DT_SENSOR,
    DT_SMARTCARDREADER,
    DT_VOLUME,
    DT_SYSTEM,
    DT_TAPE,
    DT_USB,
    DT_WCEUSBS,
    DT_WPD,
    DT_SLIDESHOW,
    DT_ADAPTER,
    DT_APMSUPPORT,
    DT_COMPUTER,
    DT_DECODER,
    DT_GPS,
    DT_1394DEBUG,
    DT_ENUM1394,
    DT_NODRIVER,
    DT_LEGACYDRIVER,
    DT_UNKNOWN,
    DT_PRINTERUPGRADE,
    DT_SOUND,
    DT_VOLUMESNAPSHOT,
    DT_SMDRIVER,
    DT_SECURITYDEVICE
};

inline constexpr int kDeviceTypeCount = 63;
inline constexpr std::string_view kZeroGuid = "00000000-0000-0000-0000-000000000000";

/// The class GUID of a type (lower case, no braces); empty outside 0..62.
std::string_view DeviceTypeGuid(int code);
/// The type of a class GUID (exact text); DT_UNKNOWN when the table has none.
std::uint8_t ClassToDeviceType(std::string_view classGuid);
/// The name shown for a type; the top bit is ignored, codes outside 0..62 give "".
std::string DeviceTypeName(int code);
/// The type of a PCI class text such as "Storage / Serial ATA (AHCI 1.0)"; DT_UNKNOWN when no row
/// matches. Rows naming a subclass must equal the whole text, the others its part before " /".
std::uint8_t PciClassToDeviceType(std::string_view classText);

/// Problem codes that mean the driver is missing or broken.
bool IsProblemCode(std::int64_t problem);
/// Whether the driver service is asked about a hardware id (its bus prefix, any letter case).
bool IsQueriedId(std::string_view hardwareId);

/// The forms a hardware id is looked up by, in order: the id upper-cased, then without its
/// "&REV_…" part, then without its "&SUBSYS_…" part as well ("PCI\VEN_8086&DEV_1234").
std::vector<std::string> HardwareIdFallbacks(std::string_view hardwareId);

/// Letter-case helpers of the driver code (ASCII).
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);
/// Whether `needle` occurs in the upper-cased `text` after its first character.
bool ContainsAfterFirst(std::string_view text, std::string_view needle);

}  // namespace tessel::drivers
