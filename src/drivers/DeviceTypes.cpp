/*
 * Translates between device class GUIDs, small type codes and display names, and from PCI class
 * texts to the same codes. The kTypes table is indexed by type code, so DeviceTypeGuid and
 * DeviceTypeName read a row directly while ClassToDeviceType searches it; PciClassToDeviceType
 * walks kPciRows in order and takes the first match. Around these sit ASCII case helpers, the
 * fallback forms of a hardware id, and membership tests for a fixed set of problem codes and of
 * hardware-id prefixes.
 */
#include "drivers/DeviceTypes.h"

#include <algorithm>
#include <cctype>

namespace tessel::drivers {
namespace {

// One row per type code: the class GUID in lowercase, as ClassToDeviceType compares it, and the
// display name.
struct TypeRow {
    const char* guid;
    const char* name;
};

// Row i is type i.
constexpr TypeRow kTypes[kDeviceTypeCount] = {
    {"72631e54-78a4-11d0-bcf7-00aa00b7b32a", "电池"},
    {"53d29ef7-377c-4d14-864b-eb3a85769359", "生物识别设备"},
    {"e0cbf06c-cd8b-4647-bb8a-263b43f0f974", "蓝牙"},
    {"4d36e965-e325-11ce-bfc1-08002be10318", "光驱"},
    {"4d36e967-e325-11ce-bfc1-08002be10318", "磁盘驱动器"},
    {"4d36e968-e325-11ce-bfc1-08002be10318", "显卡"},
    {"4d36e969-e325-11ce-bfc1-08002be10318", "软盘控制器"},
    {"4d36e980-e325-11ce-bfc1-08002be10318", "软盘驱动器"},
    {"4d36e96a-e325-11ce-bfc1-08002be10318", "硬盘控制器"},
    {"745a17a0-74d3-11d0-b6fe-00a0c90f57da", "人体学输入设备"},
    {"48721b56-6795-11d2-b1a8-0080c72e74a2", "IEEE 1284.4设备"},
    {"49ce6ac8-6f86-11d2-b1e5-0080c72e74a2", "IEEE 1284.4打印设备"},
    {"7ebefbc0-3200-11d2-b4c2-00a0c9697d07", "支持61883协议的IEEE 1394设备"},
    {"c06ff265-ae09-48f0-812c-16753d7cba83", "支持AVC协议的IEEE 1394设备"},
    {"d48179be-ec20-11d1-b6b8-00c04fa372a7", "支持SBP2协议的IEEE 1394设备"},
    {"6bdd1fc1-810f-11d0-bec7-08002be2092f", "IEEE 1394总线控制器"},
    {"6bdd1fc6-810f-11d0-bec7-08002be2092f", "图像设备"},
    {"6bdd1fc5-810f-11d0-bec7-08002be2092f", "红外设备"},
    {"4d36e96b-e325-11ce-bfc1-08002be10318", "键盘"},
    {"ce5939ae-ebde-11d0-b181-0000f8753ec4", "媒体变更通知设备"},
    {"4d36e970-e325-11ce-bfc1-08002be10318", "内存"},
    {"4d36e96d-e325-11ce-bfc1-08002be10318", "调制解调器"},
    {"4d36e96e-e325-11ce-bfc1-08002be10318", "显示器"},
    {"4d36e96f-e325-11ce-bfc1-08002be10318", "鼠标"},
    {"4d36e971-e325-11ce-bfc1-08002be10318", "多功能设备"},
    {"4d36e96c-e325-11ce-bfc1-08002be10318", "声卡"},
    {"50906cb8-ba12-11d1-bf5d-0000f805f530", "多串口适配器"},
    {"4d36e972-e325-11ce-bfc1-08002be10318", "网卡"},
    {"4d36e973-e325-11ce-bfc1-08002be10318", "网络客户端"},
    {"4d36e974-e325-11ce-bfc1-08002be10318", "网络服务端"},
    {"4d36e975-e325-11ce-bfc1-08002be10318", "网络传输"},
    {"268c95a1-edfe-11d3-95c3-0010dc4050a5", "PCI SSL加速器"},
    {"4d36e977-e325-11ce-bfc1-08002be10318", "PCMCIA卡"},
    {"4d36e978-e325-11ce-bfc1-08002be10318", "端口"},
    {"4d36e979-e325-11ce-bfc1-08002be10318", "打印机"},
    {"4658ee7e-f050-11d1-b6bd-00c04fa372a7", "打印机"},
    {"50127dc3-0f36-415e-a6cc-4cb3be910b65", "处理器"},
    {"4d36e97b-e325-11ce-bfc1-08002be10318", "SCSI适配器"},
    {"a0a588a4-c46f-4b37-b7ea-c82fe89870c6", "SD卡读卡器"},
    {"5175d334-c371-4806-b3ba-71fd53c9258d", "传感器"},
    {"50dd5230-ba8a-11d1-bf5d-0000f805f530", "智能卡读卡器"},
    {"71a27cdd-812a-11d0-bec7-08002be2092f", "存储卷"},
    {"4d36e97d-e325-11ce-bfc1-08002be10318", "系统设备"},
    {"6d807884-7d21-11cf-801c-08002be10318", "磁带设备"},
    {"36fc9e60-c465-11cf-8056-444553540000", "USB设备"},
    {"25dbce51-6c8f-4a72-8a6d-b54c2b4fc835", "Windows CE USB同步设备"},
    {"eec5ad98-8080-425f-922a-dabf3de3f69a", "Windows Portable设备"},
    {"997b5d8d-c442-4f2e-baf3-9c8e671e9e21", "Windows SideShow"},
    {"4d36e964-e325-11ce-bfc1-08002be10318", "适配器"},
    {"d45b1c18-c8fa-11d1-9f77-0000f805f530", "高级电源管理"},
    {"4d36e966-e325-11ce-bfc1-08002be10318", "计算机"},
    {"6bdd1fc2-810f-11d0-bec7-08002be2092f", "解码器"},
    {"6bdd1fc3-810f-11d0-bec7-08002be2092f", "全球定位设备"},
    {"66f250d6-7801-4a64-b139-eea80a450b24", "IEEE 1394内核调试支持"},
    {"c459df55-db08-11d1-b009-00a0c9081ff6", "IEEE 1394 IP网络枚举"},
    {"4d36e976-e325-11ce-bfc1-08002be10318", "无"},
    {"8ecc055d-047f-11d1-a537-0000f8753ed1", "非即插即用设备"},
    {"4d36e97e-e325-11ce-bfc1-08002be10318", "其他设备"},
    {"4d36e97a-e325-11ce-bfc1-08002be10318", "打印机升级"},
    {"4d36e97c-e325-11ce-bfc1-08002be10318", "声卡"},
    {"533c5b84-ec70-11d2-9505-00c04f79deaf", "存储卷快照"},
    {"9d2fe6d0-9b76-11db-b606-0800200c9a66", "SM卡读卡器"},
    {"d94ee5d8-d189-4994-83d2-f68d7d41b0e6", "安全设备"},
};

// A PCI class text, either a bare class or "class / subclass", and the type code it maps to;
// PciClassToDeviceType decides by the " / " in the text which part of its input the row is
// compared with.
struct PciRow {
    const char* text;
    std::uint8_t code;
};

// Searched in order. Two rows of the inherited table were debris: "Unknown / VGA" (code 0, the
// battery) is a display adapter of the pre-class era, and "Storage / ATA (Chained DMA)" carried
// its type name inside the text; both are given the type they were meant to have.
constexpr PciRow kPciRows[] = {
    {"Unknown / VGA", DT_DISPLAY},
    {"Storage / ATA (Chained DMA)", DT_HDC},
    {"Wireless / Bluetooth", DT_BLUETOOTH},
    {"Display", DT_DISPLAY},
    {"Storage / Floppy", DT_FDC},
    {"Storage / IDE (ATA)", DT_HDC},
    {"Storage / RAID", DT_HDC},
    {"Storage / ATA (Single DMA)", DT_HDC},
    {"Storage / Serial ATA", DT_HDC},
    {"Storage / Serial ATA (AHCI 1.0)", DT_HDC},
    {"Simple Communication / Parallel - IEEE1284 Controller", DT_DOT4},
    {"Simple Communication / Parallel - IEEE1284 Target", DT_DOT4PRINT},
    {"Serial / FireWire", DT_1394},
    {"Serial / OHCI FireWire", DT_1394},
    {"Input / Scanner", DT_IMAGE},
    {"Wireless / iRDA Controller", DT_INFRARED},
    {"Wireless / Consumer IR", DT_INFRARED},
    {"Wireless / RF Controller", DT_INFRARED},
    {"Input / Keyboard", DT_KEYBOARD},
    {"Memory", DT_MTD},
    {"Simple Communication / Hayes Compatible Modem", DT_MODEM},
    {"Simple Communication / Hayes Compatible Modem, 16450", DT_MODEM},
    {"Simple Communication / Hayes Compatible Modem, 16550", DT_MODEM},
    {"Simple Communication / Hayes Compatible Modem, 16650", DT_MODEM},
    {"Simple Communication / Hayes Compatible Modem, 16750", DT_MODEM},
    {"Input / Pen", DT_MOUSE},
    {"Input / Mouse", DT_MOUSE},
    {"Input / Game Port", DT_MULTIFUNCTION},
    {"Input / Game Port (Legacy)", DT_MULTIFUNCTION},
    {"Input / Other", DT_MULTIFUNCTION},
    {"Multimedia", DT_MEDIA},
    {"Simple Communication / Multiport Serial", DT_MULTIPORTSERIAL},
    {"Network", DT_NET},
    {"Wireless / Wireless Ethernet 802.11a", DT_NET},
    {"Wireless / Wireless Ethernet 802.11b", DT_NET},
    {"Simple Communication / Serial", DT_PORTS},
    {"Simple Communication / Serial - 16450", DT_PORTS},
    {"Simple Communication / Serial - 16550", DT_PORTS},
    {"Simple Communication / Serial - 16650", DT_PORTS},
    {"Simple Communication / Serial - 16750", DT_PORTS},
    {"Simple Communication / Serial - 16850", DT_PORTS},
    {"Simple Communication / Serial - 16950", DT_PORTS},
    {"Simple Communication / Parallel", DT_PORTS},
    {"Simple Communication / Parallel - BiDir", DT_PORTS},
    {"Simple Communication / Parallel - ECP", DT_PORTS},
    {"Simple Communication / GPIB (IEEE 488.1/2)", DT_PORTS},
    {"Processor", DT_PROCESSOR},
    {"Storage / SCSI", DT_SCSIADAPTER},
    {"Storage / Serial Attached SCSI", DT_SCSIADAPTER},
    {"System / SD Host Controller (Without DMA)", DT_SDHOST},
    {"System / SD Host Controller (With DMA)", DT_SDHOST},
    {"Simple Communication / Smart Card", DT_SMARTCARDREADER},
    {"Storage / IPI Bus", DT_SYSTEM},
    {"Storage / Other", DT_SYSTEM},
    {"Bridge", DT_SYSTEM},
    {"Simple Communication / Other", DT_SYSTEM},
    {"System / PIC", DT_SYSTEM},
    {"System / ISA PIC", DT_SYSTEM},
    {"System / EISA PIC", DT_SYSTEM},
    {"System / I/O APIC", DT_SYSTEM},
    {"System / I/O(x) APIC", DT_SYSTEM},
    {"System / DMA", DT_SYSTEM},
    {"System / ISA DMA", DT_SYSTEM},
    {"System / EISA DMA", DT_SYSTEM},
    {"System / Timer", DT_SYSTEM},
    {"System / ISA Timer", DT_SYSTEM},
    {"System / EISA Timer", DT_SYSTEM},
    {"System / RTC", DT_SYSTEM},
    {"System / ISA RTC", DT_SYSTEM},
    {"System / Hot-Plug", DT_SYSTEM},
    {"System / Other", DT_SYSTEM},
    {"Serial / ACCESS.bus", DT_SYSTEM},
    {"Serial / SSA", DT_SYSTEM},
    {"Serial / Fibre Channel", DT_SYSTEM},
    {"Serial / SMBus Controller", DT_SYSTEM},
    {"Serial / InfiniBand", DT_SYSTEM},
    {"Serial / IPMI (SMIC)", DT_SYSTEM},
    {"Serial / IPMI (Keyb)", DT_SYSTEM},
    {"Serial / IPMI (Block Tx)", DT_SYSTEM},
    {"Serial / SERCOS (IEC61491)", DT_SYSTEM},
    {"Serial / CANbus", DT_SYSTEM},
    {"Serial / Other", DT_SYSTEM},
    {"Intelligent I/O", DT_SYSTEM},
    {"Serial / USB (UHCI)", DT_USB},
    {"Serial / USB (OHCI)", DT_USB},
    {"Serial / USB 2.0 (EHCI)", DT_USB},
    {"Serial / USB", DT_USB},
    {"Serial / USB Device", DT_USB},
    {"Unknown / Undefined", DT_UNKNOWN},
    {"Docking", DT_UNKNOWN},
    {"Wireless / Broadband", DT_UNKNOWN},
    {"Wireless / Other", DT_UNKNOWN},
    {"Satellite Communication", DT_UNKNOWN},
    {"En/Decryption", DT_UNKNOWN},
    {"Data Aquisition & Signal Processing", DT_UNKNOWN},
};
// Adding or removing a PCI row must change this count, or the build fails.
static_assert(std::size(kPciRows) == 95);

// Read only by IsProblemCode; order does not matter, only membership.
constexpr std::int64_t kProblemSet[] = {1, 10, 18, 28, 31, 37, 39, 40};
// Each prefix ends in a backslash, so "USB\" matches "USB\VID_1111" but not "USBPRINT\...";
// IsQueriedId compares them without regard to case.
constexpr std::string_view kQueriedPrefixes[] = {"USB\\", "PCI\\", "ACPI\\", "HDAUDIO\\", "USBPRINT\\", "LPTENUM\\"};

}  // namespace

// Returns three forms, most specific first: the id in upper case, then without its revision part,
// then also without its subsystem part. For "pci\ven_1111&dev_2222&subsys_3333&rev_01" that is the
// full uppercase id, "PCI\VEN_1111&DEV_2222&SUBSYS_3333" and "PCI\VEN_1111&DEV_2222". A missing
// part leaves the form unchanged, so neighbouring forms can be equal.
std::vector<std::string> HardwareIdFallbacks(std::string_view hardwareId) {
    // Removes the part starting at `marker` up to the next "&" (or to the end).
    const auto without = [](std::string id, std::string_view marker) {
        const auto start = id.find(marker);
        if (start == std::string::npos) return id;
        // The search starts one past the marker's own '&', so the erase stops at the next part's
        // '&' and keeps it; with no further part everything to the end goes.
        const auto end = id.find('&', start + 1);
        id.erase(start, end == std::string::npos ? std::string::npos : end - start);
        return id;
    };
    // Upper case comes first, so the uppercase markers below are found whatever the input's case.
    std::vector<std::string> forms{UpperAscii(hardwareId)};
    forms.push_back(without(forms.back(), "&REV_"));
    forms.push_back(without(forms.back(), "&SUBSYS_"));
    return forms;
}

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char keeps bytes above 127, as in UTF-8 text, from reaching toupper as
    // negative values, which the C library does not accept.
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string LowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Comparing sizes first skips the two uppercase copies when the lengths differ.
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Only the first prefix.size() characters are compared, and a text shorter than the prefix
    // gives false.
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsAfterFirst(std::string_view text, std::string_view needle) {
    const std::string upper = UpperAscii(text);
    const auto at = upper.find(UpperAscii(needle));
    // Only the first occurrence counts: a needle found at position 0 gives false even if it
    // appears again later, and so does a needle not found.
    return at != std::string::npos && at > 0;
}

std::string_view DeviceTypeGuid(int code) {
    // Out-of-range codes give an empty view; the views returned point into the static table and
    // stay valid for the program's life.
    if (code < 0 || code >= kDeviceTypeCount) return {};
    return kTypes[code].guid;
}

std::uint8_t ClassToDeviceType(std::string_view classGuid) {
    for (int i = 0; i < kDeviceTypeCount; ++i) {
        // The comparison is exact and case-sensitive against the lowercase table, so an uppercase
        // GUID or one in braces gives DT_UNKNOWN.
        if (classGuid == kTypes[i].guid) return static_cast<std::uint8_t>(i);
    }
    return DT_UNKNOWN;
}

std::string DeviceTypeName(int code) {
    // Only the low seven bits are used, so 0x85 reads as type 5; a masked code at or past the
    // table's end gives an empty name. Some names stand on two rows, so a name does not identify
    // one code.
    code &= 0x7F;
    if (code >= kDeviceTypeCount) return {};
    return kTypes[code].name;
}

// A row naming a subclass must equal the whole text; a bare-class row must equal the part before "
// /". With "Display / VGA" the row "Display" matches and gives DT_DISPLAY; "Storage / SATA"
// matches no exact row and there is no bare "Storage" row, so it gives DT_UNKNOWN. Comparison
// ignores case and the first matching row wins.
std::uint8_t PciClassToDeviceType(std::string_view classText) {
    const auto slash = classText.find(" /");
    // Without " /" in the text, substr keeps all of it, so a bare class text is compared whole.
    const std::string_view shortClass = classText.substr(0, slash);
    for (const auto& row : kPciRows) {
        const std::string_view text = row.text;
        const bool namesSubclass = text.find(" / ") != std::string_view::npos;
        if (EqualsNoCase(text, namesSubclass ? classText : shortClass)) return row.code;
    }
    return DT_UNKNOWN;
}

bool IsProblemCode(std::int64_t problem) {
    // The codes are not interpreted here; a code counts only if it is one of the eight listed.
    return std::find(std::begin(kProblemSet), std::end(kProblemSet), problem) != std::end(kProblemSet);
}

bool IsQueriedId(std::string_view hardwareId) {
    // True when the id begins with any of the six prefixes in any case; "hid\..." gives false.
    return std::any_of(std::begin(kQueriedPrefixes), std::end(kQueriedPrefixes),
                       [&](std::string_view prefix) { return StartsWithNoCase(hardwareId, prefix); });
}

}  // namespace tessel::drivers
