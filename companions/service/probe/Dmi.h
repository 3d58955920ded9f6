#pragma once
// The machine's identity from the firmware: /sys/class/dmi/id (readable by everyone, except the
// serial numbers) and the raw SMBIOS table /sys/firmware/dmi/tables/DMI (readable by root only:
// processor socket, memory modules, BIOS size, on-board devices).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// /sys/class/dmi/id, every text cleaned of vendors' placeholders ("To be filled by O.E.M.").
struct DmiFacts {
    std::string systemVendor;
    std::string productName;
    std::string productVersion;
    std::string boardVendor;
    std::string boardName;
    std::string boardSerial;  // root only
    std::string biosVendor;
    std::string biosVersion;
    std::string biosDate;  // as the firmware gives it, "03/15/2021"
    int chassisType = 0;   // SMBIOS chassis type, 0 when unknown
};

DmiFacts ReadDmi(const SysRoot& root);

/// "" for the placeholder texts firmware leaves in unset fields, else the text with blanks
/// collapsed.
std::string CleanDmiText(std::string_view text);

/// Notebook, laptop, portable, sub-notebook, tablet, convertible, detachable (SMBIOS 8, 9, 10,
/// 14, 30, 31, 32).
bool IsPortableChassis(int chassisType);

/// The computer's maker: the system vendor, else (a placeholder there) the board's vendor.
std::string ComputerMaker(const DmiFacts& dmi);

/// The computer model: maker and product ("LENOVO ThinkPad X1 Carbon 5th"), with " 笔记本电脑"
/// appended for a portable machine. Without a product (placeholders only) the board stands for
/// the machine ("ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING"); "" when the firmware names
/// neither.
std::string ComputerModel(const DmiFacts& dmi, bool portable);

/// "ASUSTeK COMPUTER INC. PRIME Z390-A"; "" when unknown.
std::string BoardText(const DmiFacts& dmi);

/// A firmware date "mm/dd/yyyy" (or "mm/dd/yy") as "yyyy-mm-dd"; "" when it is not a date.
std::string BiosDateText(std::string_view firmwareDate);

/// "American Megatrends Inc. 1302  /  制造日期: 2021-03-15" (the date part only when known).
std::string BiosText(const DmiFacts& dmi);

/// A memory module from SMBIOS type 17.
struct MemoryDevice {
    std::string locator;  // "DIMM_A1", "ChannelA-DIMM0"
    std::string manufacturer;
    std::string partNumber;
    std::string serialNumber;
    std::uint64_t sizeMegabytes = 0;
    std::string type;        // "DDR4"
    std::int32_t speed = 0;  // MT/s, as the modules are sold ("3200MHz")
    std::int32_t dataWidth = 0;
    std::int32_t millivolts = 0;  // configured, else minimum voltage
};

/// What the SMBIOS table adds to /sys/class/dmi/id.
struct SmbiosFacts {
    std::uint32_t biosRomKilobytes = 0;
    std::string socket;                       // processor socket designation
    std::int32_t externalClock = 0;           // MHz
    std::vector<MemoryDevice> memoryDevices;  // installed modules only
    std::vector<std::string> onboardDevices;  // designations of type 41 (else type 10)
};

/// Decodes a raw SMBIOS structure table. Structures that run past the end, or strings that do,
/// end the walk; what was read so far is kept.
SmbiosFacts DecodeSmbios(std::span<const std::uint8_t> table);

/// Reads /sys/firmware/dmi/tables/DMI; empty facts when it is not readable (not root).
SmbiosFacts ReadSmbios(const SysRoot& root);

/// A module's maker as people know it: JEDEC codes some firmware leaves ("80CE") become names.
std::string MemoryManufacturer(std::string_view text);

/// "8 GB DDR4 3200MHz".
std::string MemoryModuleText(const MemoryDevice& module);

/// The memory record of one module.
TMemoryParams MemoryRecord(const MemoryDevice& module);

}  // namespace tessel::probe
