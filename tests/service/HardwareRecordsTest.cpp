/*
 * Pins the byte layout of every hardware record and tests the encoders and decoders built on that
 * layout. Two macro-built tables hold, for each record, the compiler's offset and width of each
 * field beside the expected ones, and each record's size beside its expected size. Three layout
 * tests read these tables; the last cross-checks them, so a record's fields must tile it from byte
 * 0 to its last byte. The codec tests push Pattern bytes or hand-set records through EncodeRecord,
 * DecodeRecord, DecodeRecordList and DecodeRegistration. They check round trips, byte order, text
 * encoding, truncation and short input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "service/HardwareRecords.h"

namespace tessel {
namespace {

// --- Layouts: every field of every record at its offset with its width ---

struct FieldRow {
    // record and field are stringized names, used in failure messages and for grouping rows.
    // offset and width come from offsetof and sizeof at compile time; the expected pair comes from
    // the table.
    const char* record;
    const char* field;
    std::size_t offset;
    std::size_t width;
    std::size_t expectedOffset;
    std::size_t expectedWidth;
};

// offsetof on Record::member needs a standard-layout type. The record name is stringized exactly
// as written, and the coverage test groups rows and finds size rows by that spelling.
#define FIELD(Record, member, at, bytes)                                              \
    FieldRow {                                                                        \
#Record, #member, offsetof(Record, member), sizeof(Record::member), at, bytes \
    }

// Rows may come in any order within a record, since the coverage test sorts them, but together
// they must tile it. Padding is listed as named fields. For example, TCpuParams::socket ends at
// 416 + 101 = 517, and padding1's 3 bytes bring coreClock to 520. TSmartReply's reserved3 ends at
// 4080 + 3200 = 7280, its size.
const FieldRow kFields[] = {
    FIELD(RegistrationRecord, clientIdPart1, 0, 4),
    FIELD(RegistrationRecord, clientIdPart2, 4, 4),
    FIELD(RegistrationRecord, readyFlag, 8, 4),
    FIELD(RegistrationRecord, reserved1, 12, 4),
    FIELD(RegistrationRecord, reserved2, 16, 4),

    FIELD(ProgressRecord, stage, 0, 4),
    FIELD(ProgressRecord, maximum, 4, 4),

    FIELD(SensorSample, cpuTemperature, 0, 4),
    FIELD(SensorSample, graphicsTemperature, 4, 4),
    FIELD(SensorSample, diskTemperature, 8, 4),
    FIELD(SensorSample, boardTemperature, 12, 4),
    FIELD(SensorSample, batteryTemperature, 16, 4),
    FIELD(SensorSample, cpuFan, 20, 4),
    FIELD(SensorSample, cpuUsage, 24, 4),
    FIELD(SensorSample, memoryLoad, 28, 4),
    FIELD(SensorSample, battery, 32, 316),

    FIELD(BatteryStatus, reserved, 0, 4),
    FIELD(BatteryStatus, remainingTime, 4, 101),
    FIELD(BatteryStatus, powerState, 105, 101),
    FIELD(BatteryStatus, padding1, 206, 2),
    FIELD(BatteryStatus, chargeLevel, 208, 4),
    FIELD(BatteryStatus, timeToFull, 212, 101),
    FIELD(BatteryStatus, padding2, 313, 3),

    FIELD(LoadUpdate, cpuUsage, 0, 4),
    FIELD(LoadUpdate, memoryLoad, 4, 4),

    FIELD(TSummaryParams, reserved, 0, 4),
    FIELD(TSummaryParams, computerModel, 4, 101),
    FIELD(TSummaryParams, operatingSystem, 105, 101),
    FIELD(TSummaryParams, processor, 206, 101),
    FIELD(TSummaryParams, motherboard, 307, 101),
    FIELD(TSummaryParams, chipset, 408, 101),
    FIELD(TSummaryParams, memory, 509, 101),
    FIELD(TSummaryParams, mainDisk, 610, 101),
    FIELD(TSummaryParams, graphicsCard, 711, 101),
    FIELD(TSummaryParams, monitor, 812, 101),
    FIELD(TSummaryParams, opticalDrive, 913, 101),
    FIELD(TSummaryParams, soundDevice, 1014, 101),
    FIELD(TSummaryParams, networkAdapter, 1115, 101),
    FIELD(TSummaryParams, machineForm, 1216, 4),
    FIELD(TSummaryParams, flatPanel, 1220, 4),
    FIELD(TSummaryParams, batteryPresent, 1224, 4),
    FIELD(TSummaryParams, machineType, 1228, 101),
    FIELD(TSummaryParams, operatingSystemSupplement, 1329, 101),
    FIELD(TSummaryParams, computerName, 1430, 101),
    FIELD(TSummaryParams, memorySupplement, 1531, 101),

    FIELD(TCpuParams, reserved, 0, 4),
    FIELD(TCpuParams, name, 4, 101),
    FIELD(TCpuParams, codeName, 105, 101),
    FIELD(TCpuParams, process, 206, 101),
    FIELD(TCpuParams, reserved2, 307, 101),
    FIELD(TCpuParams, coreCount, 408, 4),
    FIELD(TCpuParams, threadCount, 412, 4),
    FIELD(TCpuParams, socket, 416, 101),
    FIELD(TCpuParams, padding1, 517, 3),
    FIELD(TCpuParams, coreClock, 520, 4),
    FIELD(TCpuParams, baseClock, 524, 101),
    FIELD(TCpuParams, multiplier, 625, 101),
    FIELD(TCpuParams, frontSideBus, 726, 101),
    FIELD(TCpuParams, hyperTransport, 827, 101),
    FIELD(TCpuParams, level1CodeCache, 928, 101),
    FIELD(TCpuParams, level1DataCache, 1029, 101),
    FIELD(TCpuParams, level2Cache, 1130, 101),
    FIELD(TCpuParams, level2CacheSpeed, 1231, 101),
    FIELD(TCpuParams, level3Cache, 1332, 101),
    FIELD(TCpuParams, features, 1433, 101),
    FIELD(TCpuParams, padding2, 1534, 2),

    FIELD(TMotherboardParams, reserved, 0, 4),
    FIELD(TMotherboardParams, model, 4, 101),
    FIELD(TMotherboardParams, serialNumber, 105, 101),
    FIELD(TMotherboardParams, reserved2, 206, 101),
    FIELD(TMotherboardParams, chipset, 307, 101),
    FIELD(TMotherboardParams, bios, 408, 101),
    FIELD(TMotherboardParams, biosSize, 509, 101),
    FIELD(TMotherboardParams, reserved3, 610, 101),
    FIELD(TMotherboardParams, padding1, 711, 1),
    FIELD(TMotherboardParams, onboardCount, 712, 4),
    FIELD(TMotherboardParams, programSlot, 716, 4),

    FIELD(TVideoCardParams, reserved, 0, 4),
    FIELD(TVideoCardParams, primary, 4, 4),
    FIELD(TVideoCardParams, name, 8, 101),
    FIELD(TVideoCardParams, memory, 109, 101),
    FIELD(TVideoCardParams, manufacturer, 210, 101),
    FIELD(TVideoCardParams, chip, 311, 101),
    FIELD(TVideoCardParams, reserved2, 412, 101),
    FIELD(TVideoCardParams, biosVersion, 513, 101),
    FIELD(TVideoCardParams, biosDate, 614, 101),
    FIELD(TVideoCardParams, driverVersion, 715, 101),
    FIELD(TVideoCardParams, driverDate, 816, 101),
    FIELD(TVideoCardParams, clock, 917, 101),
    FIELD(TVideoCardParams, padding1, 1018, 2),

    FIELD(TMonitorParams, reserved, 0, 4),
    FIELD(TMonitorParams, productName, 4, 101),
    FIELD(TMonitorParams, vendorName, 105, 101),
    FIELD(TMonitorParams, firmwareDate, 206, 101),
    FIELD(TMonitorParams, screenSize, 307, 101),
    FIELD(TMonitorParams, aspectRatio, 408, 101),
    FIELD(TMonitorParams, reserved2, 509, 101),
    FIELD(TMonitorParams, refreshRate, 610, 101),
    FIELD(TMonitorParams, resolution, 711, 101),
    FIELD(TMonitorParams, gamma, 812, 101),
    FIELD(TMonitorParams, powerManagement, 913, 101),
    FIELD(TMonitorParams, reserved3, 1014, 6),
    FIELD(TMonitorParams, maximumResolution, 1020, 101),
    FIELD(TMonitorParams, padding1, 1121, 3),

    FIELD(TMemoryParams, reserved, 0, 4),
    FIELD(TMemoryParams, reserved2, 4, 4),
    FIELD(TMemoryParams, slotName, 8, 101),
    FIELD(TMemoryParams, brand, 109, 101),
    FIELD(TMemoryParams, description, 210, 101),
    FIELD(TMemoryParams, partNumber, 311, 101),
    FIELD(TMemoryParams, serialNumber, 412, 101),
    FIELD(TMemoryParams, width, 513, 101),
    FIELD(TMemoryParams, voltage, 614, 101),
    FIELD(TMemoryParams, reserved3, 715, 209),

    FIELD(THarddiskParams, reserved, 0, 4),
    FIELD(THarddiskParams, productName, 4, 101),
    FIELD(THarddiskParams, capacity, 105, 101),
    FIELD(THarddiskParams, rotationSpeed, 206, 101),
    FIELD(THarddiskParams, cacheSize, 307, 101),
    FIELD(THarddiskParams, firmware, 408, 101),
    FIELD(THarddiskParams, powerOnTime, 509, 101),
    FIELD(THarddiskParams, interfaceType, 610, 101),
    FIELD(THarddiskParams, transferRate, 711, 101),
    FIELD(THarddiskParams, features, 812, 101),
    FIELD(THarddiskParams, padding1, 913, 3),

    FIELD(TOpticalParams, reserved, 0, 4),
    FIELD(TOpticalParams, productName, 4, 101),
    FIELD(TOpticalParams, capabilityLabel, 105, 101),
    FIELD(TOpticalParams, capabilityValue, 206, 101),
    FIELD(TOpticalParams, padding1, 307, 1),

    FIELD(TSoundCardParams, reserved, 0, 4),
    FIELD(TSoundCardParams, name, 4, 101),
    FIELD(TSoundCardParams, padding1, 105, 3),

    FIELD(TNetCardParams, reserved, 0, 4),
    FIELD(TNetCardParams, kind, 4, 4),
    FIELD(TNetCardParams, name, 8, 101),
    FIELD(TNetCardParams, padding1, 109, 3),

    FIELD(TInputDeviceParams, reserved, 0, 4),
    FIELD(TInputDeviceParams, keyboardName, 4, 101),
    FIELD(TInputDeviceParams, mouseName, 105, 101),
    FIELD(TInputDeviceParams, padding1, 206, 2),

    FIELD(TBatteryParams, reserved, 0, 4),
    FIELD(TBatteryParams, productName, 4, 101),
    FIELD(TBatteryParams, wearLevel, 105, 101),
    FIELD(TBatteryParams, padding1, 206, 2),
    FIELD(TBatteryParams, designCapacity, 208, 4),
    FIELD(TBatteryParams, fullChargeCapacity, 212, 4),
    FIELD(TBatteryParams, reserved2, 216, 101),
    FIELD(TBatteryParams, identifier, 317, 101),
    FIELD(TBatteryParams, reserved3, 418, 6),

    FIELD(TPciDeviceParams, reserved, 0, 4),
    FIELD(TPciDeviceParams, deviceId, 4, 101),
    FIELD(TPciDeviceParams, deviceName, 105, 101),
    FIELD(TPciDeviceParams, vendorId, 206, 101),
    FIELD(TPciDeviceParams, vendorName, 307, 101),
    FIELD(TPciDeviceParams, deviceClass, 408, 101),
    FIELD(TPciDeviceParams, subsystemId, 509, 101),
    FIELD(TPciDeviceParams, subsystemVendorName, 610, 101),
    FIELD(TPciDeviceParams, padding1, 711, 1),

    FIELD(TUsbDeviceParams, reserved, 0, 4),
    FIELD(TUsbDeviceParams, vendorId, 4, 101),
    FIELD(TUsbDeviceParams, productId, 105, 101),
    FIELD(TUsbDeviceParams, deviceClass, 206, 101),
    FIELD(TUsbDeviceParams, deviceName, 307, 101),
    FIELD(TUsbDeviceParams, serialNumber, 408, 101),
    FIELD(TUsbDeviceParams, version, 509, 101),
    FIELD(TUsbDeviceParams, description, 610, 101),
    FIELD(TUsbDeviceParams, padding1, 711, 1),

    FIELD(THealthParams, reserved, 0, 4),
    FIELD(THealthParams, diskPowerOnTime, 4, 101),
    FIELD(THealthParams, memoryDate, 105, 101),
    FIELD(THealthParams, boardBiosDate, 206, 101),
    FIELD(THealthParams, graphicsBiosDate, 307, 101),
    FIELD(THealthParams, opticalDate, 408, 101),
    FIELD(THealthParams, monitorDate, 509, 101),
    FIELD(THealthParams, systemInstallDate, 610, 101),
    FIELD(THealthParams, reserved2, 711, 101),
    FIELD(THealthParams, batteryWearLevel, 812, 101),
    FIELD(THealthParams, batteryFullCapacity, 913, 101),
    FIELD(THealthParams, batteryDesignCapacity, 1014, 101),
    FIELD(THealthParams, padding1, 1115, 1),

    FIELD(TFeatureParams, reserved, 0, 4),
    FIELD(TFeatureParams, graphicsConfiguration, 4, 4),
    FIELD(TFeatureParams, bluetooth, 8, 4),
    FIELD(TFeatureParams, manufacturer, 12, 32),
    FIELD(TFeatureParams, memorySize, 44, 4),
    FIELD(TFeatureParams, reserved2, 48, 4),
    FIELD(TFeatureParams, reserved3, 52, 4),
    FIELD(TFeatureParams, reserved4, 56, 972),

    FIELD(TDisplayAdapterParams, reserved, 0, 4),
    FIELD(TDisplayAdapterParams, vendorPart, 4, 32),
    FIELD(TDisplayAdapterParams, devicePart, 36, 32),
    FIELD(TDisplayAdapterParams, subsystemPart, 68, 32),
    FIELD(TDisplayAdapterParams, state, 100, 4),
    FIELD(TDisplayAdapterParams, reserved2, 104, 1004),

    FIELD(PhysicalDiskEntry, nType, 0, 4),
    FIELD(PhysicalDiskEntry, driveNumber, 4, 4),

    FIELD(TSmartReply, reserved, 0, 12),
    FIELD(TSmartReply, attributeCount, 12, 4),
    FIELD(TSmartReply, attributeIds, 16, 128),
    FIELD(TSmartReply, attributeNames, 144, 3200),
    FIELD(TSmartReply, reserved2, 3344, 96),
    FIELD(TSmartReply, current, 3440, 128),
    FIELD(TSmartReply, worst, 3568, 128),
    FIELD(TSmartReply, threshold, 3696, 128),
    FIELD(TSmartReply, raw, 3824, 256),
    FIELD(TSmartReply, reserved3, 4080, 3200),
};

#undef FIELD

// One record's compiler size beside the expected one. record uses the same stringized name as
// FIELD, so the two tables can be matched by name.
struct SizeRow {
    const char* record;
    std::size_t size;
    std::size_t expected;
};

#define SIZE(Record, bytes)            \
    SizeRow {                          \
#Record, sizeof(Record), bytes \
    }

// Every record named in kFields needs a row here, or the coverage test's ASSERT_NE fails for it.
// TCameraParams and all the types from TVideoCardTable on have no rows in kFields, so they are
// checked only by total size.
const SizeRow kSizes[] = {
    SIZE(RegistrationRecord, 20),
    SIZE(ProgressRecord, 8),
    SIZE(SensorSample, 348),
    SIZE(BatteryStatus, 316),
    SIZE(LoadUpdate, 8),
    SIZE(TSummaryParams, 1632),
    SIZE(TCpuParams, 1536),
    SIZE(TMotherboardParams, 720),
    SIZE(TVideoCardParams, 1020),
    SIZE(TMonitorParams, 1124),
    SIZE(TMemoryParams, 924),
    SIZE(THarddiskParams, 916),
    SIZE(TOpticalParams, 308),
    SIZE(TSoundCardParams, 108),
    SIZE(TCameraParams, 108),
    SIZE(TNetCardParams, 112),
    SIZE(TInputDeviceParams, 208),
    SIZE(TBatteryParams, 424),
    SIZE(TPciDeviceParams, 712),
    SIZE(TUsbDeviceParams, 712),
    SIZE(THealthParams, 1116),
    SIZE(TFeatureParams, 1028),
    SIZE(TDisplayAdapterParams, 1108),
    SIZE(PhysicalDiskEntry, 8),
    SIZE(TSmartReply, 7280),
    // Whole record bodies of the table types.
    SIZE(TVideoCardTable, 6120),
    SIZE(TMonitorTable, 4496),
    SIZE(TMemoryTable, 7392),
    SIZE(THarddiskTable, 7328),
    SIZE(TOpticalTable, 1232),
    SIZE(TSoundCardTable, 432),
    SIZE(TNetCardTable, 448),
    SIZE(TInputDeviceTable, 1664),
    SIZE(TCameraTable, 216),
    SIZE(TOnboardDevices, 808),
    SIZE(TDisplayAdapterTable, 6648),
    SIZE(PhysicalDiskTable, 64),
    SIZE(Type19Record, 16),
    SIZE(Type23Record, 36),
};

#undef SIZE

// Offset and width are checked separately for each row. A wrong field reports each mismatch under
// its own Record::member label, and the loop goes on through the rest.
TEST(HardwareRecordLayout, EveryFieldSitsAtItsOffsetWithItsWidth) {
    for (const FieldRow& row : kFields) {
        EXPECT_EQ(row.offset, row.expectedOffset) << row.record << "::" << row.field;
        EXPECT_EQ(row.width, row.expectedWidth) << row.record << "::" << row.field;
    }
}

// Each row is compared on its own, and the sizes include trailing padding fields.
TEST(HardwareRecordLayout, RecordsHaveTheirSizes) {
    for (const SizeRow& row : kSizes) EXPECT_EQ(row.size, row.expected) << row.record;
}

// The field table covers each record without a gap or an overlap, up to its last byte: no field
// is missing from it and none was left out of a structure.
TEST(HardwareRecordLayout, FieldTableCoversEachRecordWhole) {
    // Rows are grouped by record name, and std::map visits the records in name order.
    std::map<std::string, std::vector<FieldRow>> byRecord;
    for (const FieldRow& row : kFields) byRecord[row.record].push_back(row);
    for (auto& [record, rows] : byRecord) {
        // After sorting by offset, a gap or an overlap shows as an offset that differs from the
        // running end. Two rows at the same offset fail the same way. ProgressRecord, for example,
        // gives stage 0..4, then maximum 4..8, ending at 8.
        std::ranges::sort(rows, {}, &FieldRow::offset);
        std::size_t end = 0;
        for (const FieldRow& row : rows) {
            EXPECT_EQ(row.offset, end) << record << "::" << row.field << " does not follow the field before it";
            end = row.offset + row.width;
        }
        // The lookup compares the stored const char* names with the std::string key by content. A
        // record missing from kSizes ends the whole test at the ASSERT_NE, leaving later records
        // unchecked.
        const auto* const size = std::ranges::find(kSizes, record, &SizeRow::record);
        ASSERT_NE(size, std::end(kSizes)) << record;
        // end must equal the expected size, so a missing trailing field or padding row fails here.
        EXPECT_EQ(end, size->expected) << record << " ends early";
    }
}

// --- Encoders and decoders ---

template <typename Record>
std::vector<std::uint8_t> Pattern(std::size_t length = sizeof(Record)) {
    // Bytes run 1, 8, 15, and so on, so no byte is zero. Because 7 and 251 are coprime, the values
    // repeat only every 251 bytes; i = 36 gives 1 + 252 % 251 = 2. The default length is one whole
    // record.
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7) % 251);
    return bytes;
}

// Decodes one record's Pattern bytes and requires the encoder to give back exactly those bytes.
// Every byte must survive the round trip, reserved and padding bytes included.
template <typename Record>
void CheckRoundTrip() {
    // typeid names are implementation-defined, so the trace text depends on the compiler but still
    // tells the records apart.
    SCOPED_TRACE(typeid(Record).name());
    const auto bytes = Pattern<Record>();
    const auto record = DecodeRecord<Record>(bytes);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(EncodeRecord(*record), bytes);

    // Bytes after the record are not part of it; one byte too few is no record.
    const auto longer = Pattern<Record>(sizeof(Record) + 9);
    const auto fromLonger = DecodeRecord<Record>(longer);
    ASSERT_TRUE(fromLonger.has_value());
    EXPECT_EQ(EncodeRecord(*fromLonger), bytes);
    EXPECT_FALSE(DecodeRecord<Record>(std::span(bytes).first(sizeof(Record) - 1)).has_value());
}

// Expands to one CheckRoundTrip per type, left to right. An ASSERT failure inside one returns only
// from that call, so later types are still checked.
template <typename... Records>
void CheckRoundTrips() {
    (CheckRoundTrip<Records>(), ...);
}

// Table types such as TVideoCardTable are round-tripped whole here, beside the single records and
// TSmartReply.
TEST(HardwareRecordCodec, EveryRecordDecodesFromItsBytesAndEncodesBackToThem) {
    CheckRoundTrips<RegistrationRecord, ProgressRecord, SensorSample, LoadUpdate, TSummaryParams, TCpuParams,
                    TMotherboardParams, TVideoCardTable, TMonitorTable, TMemoryTable, THarddiskTable, TOpticalTable,
                    TSoundCardTable, TNetCardTable, TInputDeviceTable, TCameraTable, TBatteryParams, TPciDeviceParams,
                    TUsbDeviceParams, THealthParams, Type19Record, TOnboardDevices, TFeatureParams, Type23Record,
                    TDisplayAdapterTable, PhysicalDiskTable, TSmartReply>();
}

// Values written through the fields land little-endian, and texts as code page 936, where the
// service's peers expect them.
TEST(HardwareRecordCodec, FieldsAreWrittenLittleEndianAndTextsInCodePage936) {
    // Value-initialized, so every field starts zeroed, and timeToFull is never written.
    SensorSample sample{};
    // -1 at offset 20 must appear as four 0xFF bytes in two's complement.
    sample.cpuFan = -1;
    // battery starts at 32 and chargeLevel sits at 208 within it, so bytes 240..243 must read 04
    // 03 02 01, lowest byte first.
    sample.battery.chargeLevel = 0x01020304;
    // powerState sits at 105 within battery, which is bytes 137..145 of the sample. The expected
    // nine bytes are the text in code page 936 followed by its zero byte.
    sample.battery.powerState.Set("正在充电");
    const auto bytes = EncodeRecord(sample);
    ASSERT_EQ(bytes.size(), 348u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 24),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32 + 208, bytes.begin() + 32 + 212),
              (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32 + 105, bytes.begin() + 32 + 114),
              (std::vector<std::uint8_t>{0xD5, 0xFD, 0xD4, 0xDA, 0xB3, 0xE4, 0xB5, 0xE7, 0x00}));

    const auto decoded = DecodeRecord<SensorSample>(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->cpuFan, -1);
    EXPECT_EQ(decoded->battery.powerState.Text(), "正在充电");
    // Present is true for the text that was written. It is false for the untouched timeToFull,
    // which reads back as empty text.
    EXPECT_TRUE(decoded->battery.powerState.Present());
    EXPECT_FALSE(decoded->battery.timeToFull.Present());
    EXPECT_EQ(decoded->battery.timeToFull.Text(), "");
}

TEST(HardwareRecordCodec, TextFieldsAlwaysEndWithAZeroByte) {
    // manufacturer is 32 bytes at offset 12. A 40-character text is cut to 31 characters, and byte
    // 31 holds the zero.
    TFeatureParams features{};
    features.manufacturer.Set(std::string(40, 'M'));
    EXPECT_EQ(features.manufacturer.Raw(), std::string(31, 'M'));
    EXPECT_EQ(features.manufacturer.bytes[31], 0);
    // memorySize follows at 44 = 12 + 32, so a write past the field would have changed it.
    EXPECT_EQ(features.memorySize, 0);  // the text stayed inside its field
}

TEST(HardwareRecordCodec, DeviceListsDecodeOnlyWholePositiveMultiples) {
    // Both device records are 712 bytes, so one Pattern serves both lists. Only a positive whole
    // multiple of 712 decodes: 0, 711, 713 and 1000 give nothing, while 712, 1424 and 3560 give 1,
    // 2 and 5 items.
    struct Case {
        std::size_t length;
        std::optional<std::size_t> items;
    };
    const Case cases[] = {{0, std::nullopt},    {711, std::nullopt}, {712, 1}, {713, std::nullopt},
                          {1000, std::nullopt}, {1424, 2},           {3560, 5}};
    for (const Case& c : cases) {
        const auto bytes = Pattern<TPciDeviceParams>(c.length);
        const auto pci = DecodeRecordList<TPciDeviceParams>(bytes);
        const auto usb = DecodeRecordList<TUsbDeviceParams>(bytes);
        ASSERT_EQ(pci.has_value(), c.items.has_value()) << c.length;
        ASSERT_EQ(usb.has_value(), c.items.has_value()) << c.length;
        if (!c.items) continue;
        EXPECT_EQ(pci->size(), *c.items);
        // Re-encoding each list must give back the input bytes, so items keep both their order and
        // every byte.
        EXPECT_EQ(EncodeRecordList<TPciDeviceParams>(*pci), bytes) << c.length;
        EXPECT_EQ(EncodeRecordList<TUsbDeviceParams>(*usb), bytes) << c.length;
    }
}

// A registration too short for the client identifier is no registration; the ready flag counts
// only in the full 20-byte record.
TEST(HardwareRecordCodec, RegistrationIsReadOnlyAsFarAsItsBytesGo) {
    RegistrationRecord full{};
    full.clientIdPart1 = 0x11223344u;
    full.clientIdPart2 = 0x55667788u;
    full.readyFlag = 0;
    auto bytes = EncodeRecord(full);
    // The 20 encoded bytes are extended to 24 with 0xEE, so the cases can cut the input anywhere
    // up to 24.
    bytes.resize(24, 0xEE);

    struct Case {
        std::size_t length;
        bool registers;
        std::optional<std::int32_t> readyFlag;
    };
    // Below 8 bytes there is no registration. From 8 to 19 bytes the two client id parts are read
    // but no ready flag. Exactly 20 bytes give the flag, 0 here. 24 bytes, longer than the record,
    // again give the ids without a flag.
    const Case cases[] = {{0, false, std::nullopt}, {4, false, std::nullopt}, {7, false, std::nullopt},
                          {8, true, std::nullopt},  {19, true, std::nullopt}, {20, true, 0},
                          {24, true, std::nullopt}};
    for (const Case& c : cases) {
        const auto registration = DecodeRegistration(std::span(bytes).first(c.length));
        ASSERT_EQ(registration.has_value(), c.registers) << c.length;
        if (!registration) continue;
        EXPECT_EQ(registration->clientIdPart1, 0x11223344u);
        EXPECT_EQ(registration->clientIdPart2, 0x55667788u);
        EXPECT_EQ(registration->readyFlag, c.readyFlag) << c.length;
    }
}

// Progress, sensor samples and load updates are read only when all their bytes are there.
TEST(HardwareRecordCodec, ShortLinkAndSensorRecordsDecodeToNothing) {
    const auto bytes = Pattern<SensorSample>();
    // Both 8-byte records need all 8 bytes, and SensorSample needs all 348. 32 bytes, the eight
    // 4-byte fields before battery, are still too few.
    const std::span<const std::uint8_t> all(bytes);
    EXPECT_FALSE(DecodeRecord<ProgressRecord>(all.first(7)));
    EXPECT_TRUE(DecodeRecord<ProgressRecord>(all.first(8)));
    EXPECT_FALSE(DecodeRecord<LoadUpdate>(all.first(7)));
    EXPECT_TRUE(DecodeRecord<LoadUpdate>(all.first(8)));
    EXPECT_FALSE(DecodeRecord<SensorSample>(all.first(347)));
    EXPECT_FALSE(DecodeRecord<SensorSample>(all.first(32)));
    EXPECT_TRUE(DecodeRecord<SensorSample>(all.first(348)));
}

TEST(HardwareRecordCodec, SmartAttributeCountStaysWithinTheTable) {
    struct Case {
        std::int32_t sent;
        std::size_t read;
    };
    // A count below 0 reads as 0 and one above 32 reads as 32, the int32 extremes included. Values
    // from 0 to 32 read unchanged, so 17 gives 17 and 33 gives 32.
    const Case cases[] = {{std::numeric_limits<std::int32_t>::min(), 0}, {-1, 0}, {0, 0}, {17, 17}, {32, 32}, {33, 32},
                          {std::numeric_limits<std::int32_t>::max(), 32}};
    for (const Case& c : cases) {
        TSmartReply reply{};
        reply.attributeCount = c.sent;
        EXPECT_EQ(reply.AttributeCount(), c.read) << c.sent;
    }
}

}  // namespace
}  // namespace tessel
