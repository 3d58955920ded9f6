#pragma once
// The records the hardware service sends, one layout per record type, exactly as they travel:
// little-endian, packed, 4-byte integers and fixed code page 936 text arrays. The service builds
// them with these same structures, so the two sides cannot disagree on an offset.
//
// Every structure is made of byte arrays (alignment 1): its size is the wire size on any host. A
// received buffer is never cast to a structure; DecodeRecord copies it after checking its length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/ByteOrder.h"
#include "base/TextCodec.h"

namespace tessel {

/// Record type codes: the type of a service message, and of the envelope that carries it.
enum class RecordType : std::int32_t {
    Registration = 1,
    Progress = 2,
    SensorSample = 3,
    Summary = 4,
    Cpu = 5,
    Motherboard = 6,
    VideoCards = 7,
    Monitors = 8,
    MemoryModules = 9,
    Harddisks = 10,
    OpticalDrives = 11,
    SoundCards = 12,
    NetCards = 13,
    InputDevices = 14,
    Cameras = 15,
    Battery = 16,
    PciDevices = 17,
    Health = 18,
    Type19 = 19,
    OnboardDevices = 20,
    LoadUpdate = 21,
    Features = 22,
    Type23 = 23,
    UsbDevices = 24,
    DisplayAdapters = 25,
    HarddiskTable = 28,
    SmartReply = 250,
    Challenge = 251,
    DriverWarning = 252,
    ServiceBusy = 253,
    ServiceNotBusy = 254,
    DetectionFinished = 255,
};

/// A fixed text array of code page 936 bytes, ended by the first zero byte (or filling the array).
template <std::size_t N>
struct FixedText {
    std::array<std::uint8_t, N> bytes{};

    /// Consumers show or use a field only when it is present: its first byte is not zero.
    bool Present() const { return bytes[0] != 0; }
    /// The text as UTF-8 ("" when absent).
    std::string Text() const { return ReadFixedText(bytes); }
    /// The raw code page 936 bytes, up to the end of the text.
    std::string_view Raw() const { return ReadFixedBytes(bytes); }
    /// Stores UTF-8 text as code page 936, cut to N - 1 bytes so a zero byte always ends it.
    void Set(std::string_view utf8) { WriteFixedText(bytes, utf8); }
};

using Text101 = FixedText<101>;
using Text32 = FixedText<32>;
static_assert(sizeof(Text101) == 101 && alignof(Text101) == 1 && std::is_standard_layout_v<Text101>);
static_assert(sizeof(Text32) == 32 && alignof(Text32) == 1 && std::is_standard_layout_v<Text32>);

template <std::size_t N>
using Padding = std::array<std::uint8_t, N>;

// --- Link records (types 1 and 2): read by the controller and the dispatcher; no store keeps them ---

/// Type 1, sent on every new connection. The client identifier goes back with every request.
struct RegistrationRecord {
    LeU32 clientIdPart1;
    LeU32 clientIdPart2;
    LeI32 readyFlag;  // 0 = the service is busy with another detection
    LeI32 reserved1;
    LeI32 reserved2;
};
static_assert(sizeof(RegistrationRecord) == 20 && std::is_standard_layout_v<RegistrationRecord>);

/// What a registration record says.
struct Registration {
    std::uint32_t clientIdPart1 = 0;
    std::uint32_t clientIdPart2 = 0;
    /// Only a record of exactly 20 bytes carries the ready flag; a shorter or longer one means
    /// "not busy" to the controller and "unlocked" to the dispatcher.
    std::optional<std::int32_t> readyFlag;
};

/// Type 2: the detection stage and the number of stages.
struct ProgressRecord {
    LeI32 stage;
    LeI32 maximum;
};
static_assert(sizeof(ProgressRecord) == 8 && std::is_standard_layout_v<ProgressRecord>);

// --- Type 3: live sensor sample ---

/// The battery part of a sensor sample, kept whole as the program's battery status.
struct BatteryStatus {
    LeI32 reserved;
    Text101 remainingTime;
    Text101 powerState;  // "正在充电" while charging, "交流电源" on mains power
    Padding<2> padding1;
    LeI32 chargeLevel;  // percent
    Text101 timeToFull;
    Padding<3> padding2;
};
static_assert(sizeof(BatteryStatus) == 316 && std::is_standard_layout_v<BatteryStatus>);

struct SensorSample {
    LeI32 cpuTemperature;       // °C; 0 or less = no sensor
    LeI32 graphicsTemperature;  // °C; 0 or less = no sensor
    LeI32 diskTemperature;      // °C; 0 or less = no sensor
    LeI32 boardTemperature;     // °C; 0 or less = no sensor
    LeI32 batteryTemperature;   // °C; less than 1 = no battery sensor
    LeI32 cpuFan;               // revolutions per minute; -1 = no fan sensor
    LeI32 cpuUsage;             // percent
    LeI32 memoryLoad;           // percent
    BatteryStatus battery;
};
static_assert(sizeof(SensorSample) == 348 && std::is_standard_layout_v<SensorSample>);

/// Type 21: the loads alone, sent between samples.
struct LoadUpdate {
    LeI32 cpuUsage;
    LeI32 memoryLoad;
};
static_assert(sizeof(LoadUpdate) == 8 && std::is_standard_layout_v<LoadUpdate>);

// --- Types 4 to 6: summary, processor, main board ---

struct TSummaryParams {
    LeI32 reserved;
    Text101 computerModel;
    Text101 operatingSystem;
    Text101 processor;
    Text101 motherboard;
    Text101 chipset;  // shown after the board in parentheses
    Text101 memory;
    Text101 mainDisk;
    Text101 graphicsCard;
    Text101 monitor;
    Text101 opticalDrive;
    Text101 soundDevice;
    Text101 networkAdapter;
    LeI32 machineForm;     // 0 desktop; 1 or 2 portable
    LeI32 flatPanel;       // non-zero = LCD
    LeI32 batteryPresent;  // non-zero = a battery is present
    Text101 machineType;
    Text101 operatingSystemSupplement;  // shown after the system name in parentheses
    Text101 computerName;
    Text101 memorySupplement;
};
static_assert(sizeof(TSummaryParams) == 1632 && std::is_standard_layout_v<TSummaryParams>);

struct TCpuParams {
    LeI32 reserved;
    Text101 name;
    Text101 codeName;
    Text101 process;
    Text101 reserved2;
    LeI32 coreCount;
    LeI32 threadCount;
    Text101 socket;
    Padding<3> padding1;
    LeI32 coreClock;  // MHz
    Text101 baseClock;
    Text101 multiplier;
    Text101 frontSideBus;
    Text101 hyperTransport;
    Text101 level1CodeCache;
    Text101 level1DataCache;
    Text101 level2Cache;
    Text101 level2CacheSpeed;
    Text101 level3Cache;
    Text101 features;  // instruction-set extensions, "Turbo Boost" among them
    Padding<2> padding2;
};
static_assert(sizeof(TCpuParams) == 1536 && std::is_standard_layout_v<TCpuParams>);

/// Sent with 720 bytes; the last four are the program's own slot and are never overwritten by a
/// received record, so the store copies kMotherboardCopiedSize bytes.
struct TMotherboardParams {
    LeI32 reserved;
    Text101 model;
    Text101 serialNumber;
    Text101 reserved2;
    Text101 chipset;
    Text101 bios;  // may hold "  /  制造日期: " and the BIOS date
    Text101 biosSize;
    Text101 reserved3;
    Padding<1> padding1;
    LeI32 onboardCount;  // valid names in the on-board device record; the store keeps it within 0-8
    std::array<std::uint8_t, 4> programSlot;
};
static_assert(sizeof(TMotherboardParams) == 720 && std::is_standard_layout_v<TMotherboardParams>);
inline constexpr std::size_t kMotherboardCopiedSize = 716;
static_assert(offsetof(TMotherboardParams, programSlot) == kMotherboardCopiedSize);
inline constexpr std::int32_t kMaxOnboardDevices = 8;

// --- Types 7 to 16: device tables ---

struct TVideoCardParams {
    LeI32 reserved;
    LeI32 primary;  // 1 = the primary graphics card
    Text101 name;   // the entry is shown only when the name is longer than 2 characters
    Text101 memory;
    Text101 manufacturer;
    Text101 chip;
    Text101 reserved2;
    Text101 biosVersion;
    Text101 biosDate;
    Text101 driverVersion;
    Text101 driverDate;
    Text101 clock;
    Padding<2> padding1;
};
static_assert(sizeof(TVideoCardParams) == 1020 && std::is_standard_layout_v<TVideoCardParams>);

struct TMonitorParams {
    LeI32 reserved;
    Text101 productName;
    Text101 vendorName;
    Text101 firmwareDate;
    Text101 screenSize;
    Text101 aspectRatio;
    Text101 reserved2;
    Text101 refreshRate;
    Text101 resolution;
    Text101 gamma;
    Text101 powerManagement;
    Padding<6> reserved3;
    Text101 maximumResolution;
    Padding<3> padding1;
};
static_assert(sizeof(TMonitorParams) == 1124 && std::is_standard_layout_v<TMonitorParams>);

struct TMemoryParams {
    LeI32 reserved;
    LeI32 reserved2;
    Text101 slotName;
    Text101 brand;
    Text101 description;  // may end in " (" and the manufacture date
    Text101 partNumber;
    Text101 serialNumber;
    Text101 width;
    Text101 voltage;
    Padding<209> reserved3;
};
static_assert(sizeof(TMemoryParams) == 924 && std::is_standard_layout_v<TMemoryParams>);

struct THarddiskParams {
    LeI32 reserved;
    Text101 productName;
    Text101 capacity;
    Text101 rotationSpeed;
    Text101 cacheSize;
    Text101 firmware;
    Text101 powerOnTime;
    Text101 interfaceType;
    Text101 transferRate;
    Text101 features;
    Padding<3> padding1;
};
static_assert(sizeof(THarddiskParams) == 916 && std::is_standard_layout_v<THarddiskParams>);

struct TOpticalParams {
    LeI32 reserved;
    Text101 productName;  // "刻录机" or "康宝" in it marks a disc burner
    Text101 capabilityLabel;
    Text101 capabilityValue;
    Padding<1> padding1;
};
static_assert(sizeof(TOpticalParams) == 308 && std::is_standard_layout_v<TOpticalParams>);

/// A sound device or a camera: a name alone.
struct TSoundCardParams {
    LeI32 reserved;
    Text101 name;
    Padding<3> padding1;
};
static_assert(sizeof(TSoundCardParams) == 108 && std::is_standard_layout_v<TSoundCardParams>);
using TCameraParams = TSoundCardParams;

struct TNetCardParams {
    LeI32 reserved;
    LeI32 kind;    // 0 wired, 1 wireless; other values are not shown
    Text101 name;  // optionally " / " and the manufacturer
    Padding<3> padding1;
};
static_assert(sizeof(TNetCardParams) == 112 && std::is_standard_layout_v<TNetCardParams>);
inline constexpr std::int32_t kWirelessNetCard = 1;

struct TInputDeviceParams {
    LeI32 reserved;
    Text101 keyboardName;
    Text101 mouseName;  // used only when the keyboard name is absent
    Padding<2> padding1;
};
static_assert(sizeof(TInputDeviceParams) == 208 && std::is_standard_layout_v<TInputDeviceParams>);

struct TBatteryParams {
    LeI32 reserved;
    Text101 productName;
    Text101 wearLevel;
    Padding<2> padding1;
    LeI32 designCapacity;      // mWh; 0 or less = not reported
    LeI32 fullChargeCapacity;  // mWh; 0 or less = not reported
    Text101 reserved2;
    Text101 identifier;
    Padding<6> reserved3;
};
static_assert(sizeof(TBatteryParams) == 424 && std::is_standard_layout_v<TBatteryParams>);

// --- Types 17 and 24: device list items ---

inline constexpr std::size_t kDeviceListItemSize = 712;

struct TPciDeviceParams {
    LeI32 reserved;
    Text101 deviceId;  // hexadecimal digits
    Text101 deviceName;
    Text101 vendorId;  // hexadecimal digits
    Text101 vendorName;
    Text101 deviceClass;
    Text101 subsystemId;
    Text101 subsystemVendorName;
    Padding<1> padding1;
};
static_assert(sizeof(TPciDeviceParams) == kDeviceListItemSize && std::is_standard_layout_v<TPciDeviceParams>);

struct TUsbDeviceParams {
    LeI32 reserved;
    Text101 vendorId;
    Text101 productId;
    Text101 deviceClass;
    Text101 deviceName;
    Text101 serialNumber;
    Text101 version;
    Text101 description;
    Padding<1> padding1;
};
static_assert(sizeof(TUsbDeviceParams) == kDeviceListItemSize && std::is_standard_layout_v<TUsbDeviceParams>);

// --- Types 18, 22, 25, 28 ---

struct THealthParams {
    LeI32 reserved;
    Text101 diskPowerOnTime;
    Text101 memoryDate;
    Text101 boardBiosDate;
    Text101 graphicsBiosDate;
    Text101 opticalDate;
    Text101 monitorDate;
    Text101 systemInstallDate;
    Text101 reserved2;
    Text101 batteryWearLevel;
    Text101 batteryFullCapacity;
    Text101 batteryDesignCapacity;
    Padding<1> padding1;
};
static_assert(sizeof(THealthParams) == 1116 && std::is_standard_layout_v<THealthParams>);

struct TFeatureParams {
    LeI32 reserved;
    LeI32 graphicsConfiguration;  // 0 or 2 = a discrete graphics card is present
    LeI32 bluetooth;              // 1 = Bluetooth present
    Text32 manufacturer;
    LeI32 memorySize;  // passed on unchanged with score uploads
    LeI32 reserved2;
    LeI32 reserved3;
    Padding<972> reserved4;
};
static_assert(sizeof(TFeatureParams) == 1028 && std::is_standard_layout_v<TFeatureParams>);

/// An entry of the display adapter table; the table ends at the first entry without a vendor part.
struct TDisplayAdapterParams {
    LeI32 reserved;
    Text32 vendorPart;  // "VEN_" token of the hardware ID
    Text32 devicePart;
    Text32 subsystemPart;
    LeI32 state;  // 1 or 2
    Padding<1004> reserved2;
};
static_assert(sizeof(TDisplayAdapterParams) == 1108 && std::is_standard_layout_v<TDisplayAdapterParams>);

/// An entry of the physical disk table, filled when nType is kPhysicalDiskEntryType.
struct PhysicalDiskEntry {
    LeI32 nType;
    LeI32 driveNumber;
};
static_assert(sizeof(PhysicalDiskEntry) == 8 && std::is_standard_layout_v<PhysicalDiskEntry>);
inline constexpr std::int32_t kPhysicalDiskEntryType = 24;

// --- Type 250: disk health (SMART) reply ---

inline constexpr std::size_t kSmartAttributeSlots = 32;

struct TSmartReply {
    Padding<12> reserved;
    LeI32 attributeCount;  // at most 32; entries at and beyond it are ignored
    std::array<LeU32, kSmartAttributeSlots> attributeIds;
    std::array<FixedText<100>, kSmartAttributeSlots> attributeNames;
    Padding<96> reserved2;
    std::array<LeI32, kSmartAttributeSlots> current;
    std::array<LeI32, kSmartAttributeSlots> worst;
    std::array<LeI32, kSmartAttributeSlots> threshold;
    std::array<LeI64, kSmartAttributeSlots> raw;
    Padding<3200> reserved3;

    /// The number of table entries to read, within 0-32 whatever the service wrote.
    std::size_t AttributeCount() const {
        return static_cast<std::size_t>(std::clamp<std::int32_t>(attributeCount, 0, kSmartAttributeSlots));
    }
};
static_assert(sizeof(TSmartReply) == 7280 && std::is_standard_layout_v<TSmartReply>);

// --- Tables: the whole body of one record ---

using TVideoCardTable = std::array<TVideoCardParams, 6>;
using TMonitorTable = std::array<TMonitorParams, 4>;
using TMemoryTable = std::array<TMemoryParams, 8>;
using THarddiskTable = std::array<THarddiskParams, 8>;
using TOpticalTable = std::array<TOpticalParams, 4>;
using TSoundCardTable = std::array<TSoundCardParams, 4>;
using TNetCardTable = std::array<TNetCardParams, 4>;
using TInputDeviceTable = std::array<TInputDeviceParams, 8>;
using TCameraTable = std::array<TCameraParams, 2>;
using TOnboardDevices = std::array<Text101, kMaxOnboardDevices>;
using TDisplayAdapterTable = std::array<TDisplayAdapterParams, 6>;
using PhysicalDiskTable = std::array<PhysicalDiskEntry, 8>;
/// Types 19 and 23 are kept as they come; nothing in them is read.
using Type19Record = std::array<std::uint8_t, 16>;
using Type23Record = std::array<std::uint8_t, 36>;

static_assert(sizeof(TVideoCardTable) == 6120 && sizeof(TMonitorTable) == 4496 && sizeof(TMemoryTable) == 7392);
static_assert(sizeof(THarddiskTable) == 7328 && sizeof(TOpticalTable) == 1232 && sizeof(TSoundCardTable) == 432);
static_assert(sizeof(TNetCardTable) == 448 && sizeof(TInputDeviceTable) == 1664 && sizeof(TCameraTable) == 216);
static_assert(sizeof(TOnboardDevices) == 808 && sizeof(TDisplayAdapterTable) == 6648);
static_assert(sizeof(PhysicalDiskTable) == 64);

// --- Encoders and decoders ---

/// The bytes of a record as the service sends it.
template <typename Record>
std::vector<std::uint8_t> EncodeRecord(const Record& record) {
    const auto bytes = StructBytes(record);
    return {bytes.begin(), bytes.end()};
}

/// A record copied out of received bytes; nothing when they are fewer than the record has.
/// Bytes beyond the record are not read.
template <typename Record>
std::optional<Record> DecodeRecord(std::span<const std::uint8_t> bytes) {
    return ReadStruct<Record>(bytes);
}

/// The items of a device list as one record body.
template <typename Item>
std::vector<std::uint8_t> EncodeRecordList(std::span<const Item> items) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(items.size() * sizeof(Item));
    for (const Item& item : items) {
        const auto itemBytes = StructBytes(item);
        bytes.insert(bytes.end(), itemBytes.begin(), itemBytes.end());
    }
    return bytes;
}

/// The items of a device list record; nothing unless its length is a positive exact multiple of
/// the item size (a list that does not divide evenly is dropped whole).
template <typename Item>
std::optional<std::vector<Item>> DecodeRecordList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() % sizeof(Item) != 0) return std::nullopt;
    std::vector<Item> items;
    items.reserve(bytes.size() / sizeof(Item));
    for (std::size_t offset = 0; offset < bytes.size(); offset += sizeof(Item)) {
        items.push_back(*ReadStruct<Item>(bytes, offset));
    }
    return items;
}

/// A registration record: nothing when it is too short to hold the client identifier (a reply
/// that cannot be answered is no registration); the ready flag only with exactly 20 bytes.
std::optional<Registration> DecodeRegistration(std::span<const std::uint8_t> bytes);

}  // namespace tessel
