/*
 * Builds, at compile time, one table of layouts that names the fields of each listed record type,
 * and reads or writes a single field value in the raw bytes of one item. Each field's name,
 * offset, size and kind are taken from the structure itself through the member name, offsetof,
 * sizeof and the member's declared type, so an entry cannot drift from its struct. A caller goes
 * from type to layout with FindRecordLayout, from layout to field with FindRecordField, then calls
 * ReadRecordField or WriteRecordField on one item's bytes. Every pointer and span handed out
 * points into constexpr arrays of static storage, which live for the whole program and are never
 * changed.
 */
#include "service/RecordFields.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "base/ByteOrder.h"
#include "base/TextCodec.h"
#include "service/HardwareRecords.h"

namespace tessel {
namespace {

// True for a FixedText of any length N, so KindOf can accept text fields of every size with a
// single check.
template <typename T>
struct IsFixedText : std::false_type {};
template <std::size_t N>
struct IsFixedText<FixedText<N>> : std::true_type {};

// Maps a member's declared type to its FieldKind at compile time. A member of any type other than
// the three little-endian integer types or a FixedText fails the static_assert, so adding one to a
// table breaks the build instead of giving it a wrong kind.
template <typename T>
constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<T, LeI32>) {
        return FieldKind::Int32;
    } else if constexpr (std::is_same_v<T, LeU32>) {
        return FieldKind::UInt32;
    } else if constexpr (std::is_same_v<T, LeI64>) {
        return FieldKind::Int64;
    } else {
        static_assert(IsFixedText<T>::value, "a named field is a number or a fixed text");
        return FieldKind::Text;
    }
}

// Expands to one RecordField holding the member's name as written, its offset and size within
// Struct, and the kind of its declared type.
#define TESSEL_FIELD(Struct, member)                                                                    \
    RecordField {                                                                                       \
#member, offsetof(Struct, member), sizeof(Struct::member), KindOf < decltype(Struct::member)>() \
    }
// A field of the battery part of a sensor sample, named "battery.<member>".
#define TESSEL_BATTERY_FIELD(member)                                                           \
    RecordField {                                                                              \
        "battery." #member, offsetof(SensorSample, battery) + offsetof(BatteryStatus, member), \
            sizeof(BatteryStatus::member), KindOf<decltype(BatteryStatus::member)>()           \
    }

// A struct member left out of its table has no name, so these tools cannot read or write it.
constexpr std::array kRegistration{
    TESSEL_FIELD(RegistrationRecord, clientIdPart1), TESSEL_FIELD(RegistrationRecord, clientIdPart2),
    TESSEL_FIELD(RegistrationRecord, readyFlag),     TESSEL_FIELD(RegistrationRecord, reserved1),
    TESSEL_FIELD(RegistrationRecord, reserved2),
};
constexpr std::array kProgress{TESSEL_FIELD(ProgressRecord, stage), TESSEL_FIELD(ProgressRecord, maximum)};
// The battery entries add the nested offsets. For example, if battery sat at offset 32 of
// SensorSample and chargeLevel at offset 8 of BatteryStatus, "battery.chargeLevel" would be read
// at byte 40 of the sample.
constexpr std::array kSensorSample{
    TESSEL_FIELD(SensorSample, cpuTemperature),
    TESSEL_FIELD(SensorSample, graphicsTemperature),
    TESSEL_FIELD(SensorSample, diskTemperature),
    TESSEL_FIELD(SensorSample, boardTemperature),
    TESSEL_FIELD(SensorSample, batteryTemperature),
    TESSEL_FIELD(SensorSample, cpuFan),
    TESSEL_FIELD(SensorSample, cpuUsage),
    TESSEL_FIELD(SensorSample, memoryLoad),
    TESSEL_BATTERY_FIELD(remainingTime),
    TESSEL_BATTERY_FIELD(powerState),
    TESSEL_BATTERY_FIELD(chargeLevel),
    TESSEL_BATTERY_FIELD(timeToFull),
};
constexpr std::array kSummary{
    TESSEL_FIELD(TSummaryParams, computerModel),
    TESSEL_FIELD(TSummaryParams, operatingSystem),
    TESSEL_FIELD(TSummaryParams, processor),
    TESSEL_FIELD(TSummaryParams, motherboard),
    TESSEL_FIELD(TSummaryParams, chipset),
    TESSEL_FIELD(TSummaryParams, memory),
    TESSEL_FIELD(TSummaryParams, mainDisk),
    TESSEL_FIELD(TSummaryParams, graphicsCard),
    TESSEL_FIELD(TSummaryParams, monitor),
    TESSEL_FIELD(TSummaryParams, opticalDrive),
    TESSEL_FIELD(TSummaryParams, soundDevice),
    TESSEL_FIELD(TSummaryParams, networkAdapter),
    TESSEL_FIELD(TSummaryParams, machineForm),
    TESSEL_FIELD(TSummaryParams, flatPanel),
    TESSEL_FIELD(TSummaryParams, batteryPresent),
    TESSEL_FIELD(TSummaryParams, machineType),
    TESSEL_FIELD(TSummaryParams, operatingSystemSupplement),
    TESSEL_FIELD(TSummaryParams, computerName),
    TESSEL_FIELD(TSummaryParams, memorySupplement),
};
constexpr std::array kCpu{
    TESSEL_FIELD(TCpuParams, name),
    TESSEL_FIELD(TCpuParams, codeName),
    TESSEL_FIELD(TCpuParams, process),
    TESSEL_FIELD(TCpuParams, coreCount),
    TESSEL_FIELD(TCpuParams, threadCount),
    TESSEL_FIELD(TCpuParams, socket),
    TESSEL_FIELD(TCpuParams, coreClock),
    TESSEL_FIELD(TCpuParams, baseClock),
    TESSEL_FIELD(TCpuParams, multiplier),
    TESSEL_FIELD(TCpuParams, frontSideBus),
    TESSEL_FIELD(TCpuParams, hyperTransport),
    TESSEL_FIELD(TCpuParams, level1CodeCache),
    TESSEL_FIELD(TCpuParams, level1DataCache),
    TESSEL_FIELD(TCpuParams, level2Cache),
    TESSEL_FIELD(TCpuParams, level2CacheSpeed),
    TESSEL_FIELD(TCpuParams, level3Cache),
    TESSEL_FIELD(TCpuParams, features),
};
constexpr std::array kMotherboard{
    TESSEL_FIELD(TMotherboardParams, model),    TESSEL_FIELD(TMotherboardParams, serialNumber),
    TESSEL_FIELD(TMotherboardParams, chipset),  TESSEL_FIELD(TMotherboardParams, bios),
    TESSEL_FIELD(TMotherboardParams, biosSize), TESSEL_FIELD(TMotherboardParams, onboardCount),
};
constexpr std::array kVideoCard{
    TESSEL_FIELD(TVideoCardParams, primary),    TESSEL_FIELD(TVideoCardParams, name),
    TESSEL_FIELD(TVideoCardParams, memory),     TESSEL_FIELD(TVideoCardParams, manufacturer),
    TESSEL_FIELD(TVideoCardParams, chip),       TESSEL_FIELD(TVideoCardParams, biosVersion),
    TESSEL_FIELD(TVideoCardParams, biosDate),   TESSEL_FIELD(TVideoCardParams, driverVersion),
    TESSEL_FIELD(TVideoCardParams, driverDate), TESSEL_FIELD(TVideoCardParams, clock),
};
constexpr std::array kMonitor{
    TESSEL_FIELD(TMonitorParams, productName),     TESSEL_FIELD(TMonitorParams, vendorName),
    TESSEL_FIELD(TMonitorParams, firmwareDate),    TESSEL_FIELD(TMonitorParams, screenSize),
    TESSEL_FIELD(TMonitorParams, aspectRatio),     TESSEL_FIELD(TMonitorParams, refreshRate),
    TESSEL_FIELD(TMonitorParams, resolution),      TESSEL_FIELD(TMonitorParams, gamma),
    TESSEL_FIELD(TMonitorParams, powerManagement), TESSEL_FIELD(TMonitorParams, maximumResolution),
};
constexpr std::array kMemory{
    TESSEL_FIELD(TMemoryParams, slotName),     TESSEL_FIELD(TMemoryParams, brand),
    TESSEL_FIELD(TMemoryParams, description),  TESSEL_FIELD(TMemoryParams, partNumber),
    TESSEL_FIELD(TMemoryParams, serialNumber), TESSEL_FIELD(TMemoryParams, width),
    TESSEL_FIELD(TMemoryParams, voltage),
};
constexpr std::array kHarddisk{
    TESSEL_FIELD(THarddiskParams, productName),   TESSEL_FIELD(THarddiskParams, capacity),
    TESSEL_FIELD(THarddiskParams, rotationSpeed), TESSEL_FIELD(THarddiskParams, cacheSize),
    TESSEL_FIELD(THarddiskParams, firmware),      TESSEL_FIELD(THarddiskParams, powerOnTime),
    TESSEL_FIELD(THarddiskParams, interfaceType), TESSEL_FIELD(THarddiskParams, transferRate),
    TESSEL_FIELD(THarddiskParams, features),
};
constexpr std::array kOptical{
    TESSEL_FIELD(TOpticalParams, productName),
    TESSEL_FIELD(TOpticalParams, capabilityLabel),
    TESSEL_FIELD(TOpticalParams, capabilityValue),
};
// Both the sound card layout and the camera layout use this table, so both read their name at the
// offset and size of TSoundCardParams::name.
constexpr std::array kNameOnly{TESSEL_FIELD(TSoundCardParams, name)};
constexpr std::array kNetCard{TESSEL_FIELD(TNetCardParams, kind), TESSEL_FIELD(TNetCardParams, name)};
constexpr std::array kInputDevice{TESSEL_FIELD(TInputDeviceParams, keyboardName),
                                  TESSEL_FIELD(TInputDeviceParams, mouseName)};
constexpr std::array kBattery{
    TESSEL_FIELD(TBatteryParams, productName),    TESSEL_FIELD(TBatteryParams, wearLevel),
    TESSEL_FIELD(TBatteryParams, designCapacity), TESSEL_FIELD(TBatteryParams, fullChargeCapacity),
    TESSEL_FIELD(TBatteryParams, identifier),
};
constexpr std::array kPciDevice{
    TESSEL_FIELD(TPciDeviceParams, deviceId),
    TESSEL_FIELD(TPciDeviceParams, deviceName),
    TESSEL_FIELD(TPciDeviceParams, vendorId),
    TESSEL_FIELD(TPciDeviceParams, vendorName),
    TESSEL_FIELD(TPciDeviceParams, deviceClass),
    TESSEL_FIELD(TPciDeviceParams, subsystemId),
    TESSEL_FIELD(TPciDeviceParams, subsystemVendorName),
};
constexpr std::array kHealth{
    TESSEL_FIELD(THealthParams, diskPowerOnTime),     TESSEL_FIELD(THealthParams, memoryDate),
    TESSEL_FIELD(THealthParams, boardBiosDate),       TESSEL_FIELD(THealthParams, graphicsBiosDate),
    TESSEL_FIELD(THealthParams, opticalDate),         TESSEL_FIELD(THealthParams, monitorDate),
    TESSEL_FIELD(THealthParams, systemInstallDate),   TESSEL_FIELD(THealthParams, batteryWearLevel),
    TESSEL_FIELD(THealthParams, batteryFullCapacity), TESSEL_FIELD(THealthParams, batteryDesignCapacity),
};
// An on-board device is a bare Text101: its one field spans the whole item.
constexpr std::array kOnboardDevice{RecordField{"name", 0, sizeof(Text101), FieldKind::Text}};
constexpr std::array kFeatures{
    TESSEL_FIELD(TFeatureParams, graphicsConfiguration),
    TESSEL_FIELD(TFeatureParams, bluetooth),
    TESSEL_FIELD(TFeatureParams, manufacturer),
    TESSEL_FIELD(TFeatureParams, memorySize),
};
constexpr std::array kUsbDevice{
    TESSEL_FIELD(TUsbDeviceParams, vendorId),     TESSEL_FIELD(TUsbDeviceParams, productId),
    TESSEL_FIELD(TUsbDeviceParams, deviceClass),  TESSEL_FIELD(TUsbDeviceParams, deviceName),
    TESSEL_FIELD(TUsbDeviceParams, serialNumber), TESSEL_FIELD(TUsbDeviceParams, version),
    TESSEL_FIELD(TUsbDeviceParams, description),
};
constexpr std::array kDisplayAdapter{
    TESSEL_FIELD(TDisplayAdapterParams, vendorPart),
    TESSEL_FIELD(TDisplayAdapterParams, devicePart),
    TESSEL_FIELD(TDisplayAdapterParams, subsystemPart),
    TESSEL_FIELD(TDisplayAdapterParams, state),
};
constexpr std::array kPhysicalDisk{TESSEL_FIELD(PhysicalDiskEntry, nType),
                                   TESSEL_FIELD(PhysicalDiskEntry, driveNumber)};
constexpr std::array kLoadUpdate{TESSEL_FIELD(LoadUpdate, cpuUsage), TESSEL_FIELD(LoadUpdate, memoryLoad)};

#undef TESSEL_FIELD
#undef TESSEL_BATTERY_FIELD

// itemSize is sizeof(Item) and Count is the item count, where 0 marks a list. The field span views
// the given table, which is a static constexpr array, so the view stays valid. For example,
// Layout<TMonitorParams, 4> gives a RecordSize() of 4 × sizeof(TMonitorParams).
template <typename Item, std::size_t Count, std::size_t Fields>
constexpr RecordLayout Layout(RecordType type, std::string_view name, const std::array<RecordField, Fields>& fields) {
    return RecordLayout{static_cast<std::int32_t>(type), name, sizeof(Item), Count, fields};
}

// Lookups scan this array from front to back, so if two entries shared a type, the first would
// win. PCI and USB devices have a count of 0 and are lists, sized by the number of items a record
// holds.
constexpr std::array kLayouts{
    Layout<RegistrationRecord, 1>(RecordType::Registration, "registration", kRegistration),
    Layout<ProgressRecord, 1>(RecordType::Progress, "progress", kProgress),
    Layout<SensorSample, 1>(RecordType::SensorSample, "sensor sample", kSensorSample),
    Layout<TSummaryParams, 1>(RecordType::Summary, "summary", kSummary),
    Layout<TCpuParams, 1>(RecordType::Cpu, "processor", kCpu),
    Layout<TMotherboardParams, 1>(RecordType::Motherboard, "main board", kMotherboard),
    Layout<TVideoCardParams, 6>(RecordType::VideoCards, "graphics cards", kVideoCard),
    Layout<TMonitorParams, 4>(RecordType::Monitors, "monitors", kMonitor),
    Layout<TMemoryParams, 8>(RecordType::MemoryModules, "memory modules", kMemory),
    Layout<THarddiskParams, 8>(RecordType::Harddisks, "disks", kHarddisk),
    Layout<TOpticalParams, 4>(RecordType::OpticalDrives, "optical drives", kOptical),
    Layout<TSoundCardParams, 4>(RecordType::SoundCards, "sound devices", kNameOnly),
    Layout<TNetCardParams, 4>(RecordType::NetCards, "network adapters", kNetCard),
    Layout<TInputDeviceParams, 8>(RecordType::InputDevices, "input devices", kInputDevice),
    Layout<TCameraParams, 2>(RecordType::Cameras, "cameras", kNameOnly),
    Layout<TBatteryParams, 1>(RecordType::Battery, "battery", kBattery),
    Layout<TPciDeviceParams, 0>(RecordType::PciDevices, "PCI devices", kPciDevice),
    Layout<THealthParams, 1>(RecordType::Health, "health", kHealth),
    Layout<Text101, kMaxOnboardDevices>(RecordType::OnboardDevices, "on-board devices", kOnboardDevice),
    Layout<LoadUpdate, 1>(RecordType::LoadUpdate, "load update", kLoadUpdate),
    Layout<TFeatureParams, 1>(RecordType::Features, "features", kFeatures),
    Layout<TUsbDeviceParams, 0>(RecordType::UsbDevices, "USB devices", kUsbDevice),
    Layout<TDisplayAdapterParams, 6>(RecordType::DisplayAdapters, "display adapters", kDisplayAdapter),
    Layout<PhysicalDiskEntry, 8>(RecordType::HarddiskTable, "physical disks", kPhysicalDisk),
};

}  // namespace

// Linear search on the numeric type. An unknown type gives null, which callers must check.
const RecordLayout* FindRecordLayout(std::int32_t type) {
    const auto found = std::find_if(kLayouts.begin(), kLayouts.end(),
                                    [type](const RecordLayout& layout) { return layout.type == type; });
    return found == kLayouts.end() ? nullptr : &*found;
}

std::span<const RecordLayout> RecordLayouts() {
    return kLayouts;
}

// Names must match exactly, case included. The battery fields of the sensor sample are found only
// with their "battery." prefix.
const RecordField* FindRecordField(const RecordLayout& layout, std::string_view name) {
    const auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                                    [name](const RecordField& field) { return field.name == name; });
    return found == layout.fields.end() ? nullptr : &*found;
}

// Cuts the field's bytes out of the item, then decodes them by kind. Both 32-bit kinds are widened
// to int64, so a UInt32 holding its largest value reads as 4294967295 and not as -1.
FieldValue ReadRecordField(const RecordField& field, std::span<const std::uint8_t> item) {
    const auto bytes = item.subspan(field.offset, field.size);
    switch (field.kind) {
        case FieldKind::Int32:
            return std::int64_t{*ReadLe<std::int32_t>(bytes, 0)};
        case FieldKind::UInt32:
            return std::int64_t{*ReadLe<std::uint32_t>(bytes, 0)};
        case FieldKind::Int64:
            return *ReadLe<std::int64_t>(bytes, 0);
        case FieldKind::Text:
            return ReadFixedText(bytes);
    }
    // Reached only when kind holds a value outside the four enumerators, which gives 0.
    return std::int64_t{0};
}

// Returns false and leaves the item untouched when the value's alternative does not match the
// field: a string for a number field, or a number for a text field.
bool WriteRecordField(const RecordField& field, std::span<std::uint8_t> item, const FieldValue& value) {
    const auto bytes = item.subspan(field.offset, field.size);
    if (field.kind == FieldKind::Text) {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr) return false;
        // Zeroes the whole field before writing, so a shorter text leaves none of the previous
        // text's bytes behind.
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        WriteFixedText(bytes, *text);
        return true;
    }
    const auto* number = std::get_if<std::int64_t>(&value);
    if (number == nullptr) return false;
    // Checks the value against the range of T before encoding, so a value that does not fit
    // changes nothing. For example, 3000000000 fits a UInt32 but not an Int32, and -1 fails for
    // UInt32 because its minimum is 0. For int64 the range check cannot fail.
    const auto store = [&]<typename T>(T) {
        if (*number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) return false;
        LeInt<T> encoded;
        encoded.Set(static_cast<T>(*number));
        // Copies the little-endian bytes of T into the start of the field.
        std::copy(encoded.bytes.begin(), encoded.bytes.end(), bytes.begin());
        return true;
    };
    switch (field.kind) {
        case FieldKind::Int32:
            return store(std::int32_t{});
        case FieldKind::UInt32:
            return store(std::uint32_t{});
        // Int64 reaches this default; Text fields returned earlier and never get here.
        default:
            return store(std::int64_t{});
    }
}

}  // namespace tessel
