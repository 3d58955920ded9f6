#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "service/HardwareStores.h"

namespace tessel {
namespace {

using platform::MessageLoop;
using platform::WindowHandle;
using platform::WindowMessage;

// The shared block as the stores see it, recording what they publish.
class RecordingMonitor final : public SharedMonitorValues {
public:
    void PublishSensorValues(const PublishedSensorValues& values) override { samples.push_back(values); }
    void PublishLoad(std::int32_t cpuUsage, std::int32_t memoryLoad) override {
        loads.emplace_back(cpuUsage, memoryLoad);
    }
    std::vector<PublishedSensorValues> samples;
    std::vector<std::pair<std::int32_t, std::int32_t>> loads;
};

std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + seed) % 251);
    return bytes;
}

template <typename Store>
std::span<const std::uint8_t> BytesOf(const Store& store) {
    return StructBytes(store);
}

bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
}

struct SampleValues {
    std::int32_t cpu = 50;
    std::int32_t graphics = 60;
    std::int32_t disk = 35;
    std::int32_t board = 40;
    std::int32_t battery = 0;
    std::int32_t fan = 1500;
    std::int32_t cpuUsage = 12;
    std::int32_t memoryLoad = 34;
};

std::vector<std::uint8_t> Sample(const SampleValues& values) {
    SensorSample sample{};
    sample.cpuTemperature = values.cpu;
    sample.graphicsTemperature = values.graphics;
    sample.diskTemperature = values.disk;
    sample.boardTemperature = values.board;
    sample.batteryTemperature = values.battery;
    sample.cpuFan = values.fan;
    sample.cpuUsage = values.cpuUsage;
    sample.memoryLoad = values.memoryLoad;
    sample.battery.chargeLevel = 87;
    sample.battery.powerState.Set("交流电源");
    return EncodeRecord(sample);
}

class HardwareStoresTest : public ::testing::Test {
protected:
    HardwareStoresTest() {
        stores.SetHardwarePage(hardwarePage);
        stores.SetTemperaturePage(temperaturePage);
    }

    StoreOutcome Store(RecordType type, std::span<const std::uint8_t> bytes) {
        return stores.StoreHardwareRecord(static_cast<std::int32_t>(type), bytes);
    }

    WindowHandle CountingWindow(int& refreshes) {
        return loop.CreateWindow([&refreshes](WindowMessage& message) {
            if (message.message == kPageRefreshMessage) ++refreshes;
            return 0;
        });
    }

    MessageLoop loop;
    HardwareStores stores{loop};
    int hardwareRefreshes = 0;
    int temperatureRefreshes = 0;
    WindowHandle hardwarePage = CountingWindow(hardwareRefreshes);
    WindowHandle temperaturePage = CountingWindow(temperatureRefreshes);
};

// --- Fixed stores: the acceptance rule of each type ---

struct FixedCase {
    RecordType type;
    std::size_t minimum;
    std::span<const std::uint8_t> (*store)(const HardwareStores&);
};

const FixedCase kFixed[] = {
    {RecordType::Summary, 1632, [](const HardwareStores& s) { return BytesOf(s.g_SummaryParams); }},
    {RecordType::Cpu, 1536, [](const HardwareStores& s) { return BytesOf(s.g_CpuParams); }},
    {RecordType::VideoCards, 6120, [](const HardwareStores& s) { return BytesOf(s.g_VideoCardParams); }},
    {RecordType::Monitors, 4496, [](const HardwareStores& s) { return BytesOf(s.g_MonitorParams); }},
    {RecordType::MemoryModules, 7392, [](const HardwareStores& s) { return BytesOf(s.g_MemoryParams); }},
    {RecordType::Harddisks, 7328, [](const HardwareStores& s) { return BytesOf(s.g_HarddiskParams); }},
    {RecordType::OpticalDrives, 1232, [](const HardwareStores& s) { return BytesOf(s.g_OpticalParams); }},
    {RecordType::SoundCards, 432, [](const HardwareStores& s) { return BytesOf(s.g_SoundCardParams); }},
    {RecordType::NetCards, 448, [](const HardwareStores& s) { return BytesOf(s.g_NetCardParams); }},
    {RecordType::InputDevices, 1664, [](const HardwareStores& s) { return BytesOf(s.g_InputDeviceParams); }},
    {RecordType::Cameras, 216, [](const HardwareStores& s) { return BytesOf(s.g_CameraParams); }},
    {RecordType::Battery, 424, [](const HardwareStores& s) { return BytesOf(s.g_BatteryParams); }},
    {RecordType::Health, 1116, [](const HardwareStores& s) { return BytesOf(s.g_HealthParams); }},
    {RecordType::Type19, 16, [](const HardwareStores& s) { return BytesOf(s.g_Type19Record); }},
    {RecordType::OnboardDevices, 808, [](const HardwareStores& s) { return BytesOf(s.g_OnboardDevices); }},
    {RecordType::Features, 1028, [](const HardwareStores& s) { return BytesOf(s.g_FeatureParams); }},
    {RecordType::Type23, 36, [](const HardwareStores& s) { return BytesOf(s.g_Type23Record); }},
    {RecordType::DisplayAdapters, 6648, [](const HardwareStores& s) { return BytesOf(s.g_DisplayAdapterParams); }},
    {RecordType::HarddiskTable, 64, [](const HardwareStores& s) { return BytesOf(s.g_HarddiskParams2); }},
};

// Everything the fixed stores and lists hold, to see that a record touched nothing else.
std::vector<std::uint8_t> Snapshot(const HardwareStores& stores) {
    std::vector<std::uint8_t> all;
    for (const FixedCase& c : kFixed) {
        const auto bytes = c.store(stores);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const auto board = BytesOf(stores.g_MotherboardParams);
    all.insert(all.end(), board.begin(), board.end());
    const auto pci = EncodeRecordList<TPciDeviceParams>(stores.g_PciDeviceList);
    all.insert(all.end(), pci.begin(), pci.end());
    const auto usb = EncodeRecordList<TUsbDeviceParams>(stores.g_UsbDeviceList);
    all.insert(all.end(), usb.begin(), usb.end());
    return all;
}

TEST_F(HardwareStoresTest, EachFixedStoreTakesItsRecordFromItsMinimumLengthOn) {
    for (const FixedCase& c : kFixed) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ASSERT_EQ(c.store(stores).size(), c.minimum);

        // Longer records give their first bytes.
        const auto first = Pattern(c.minimum + 12, 3);
        EXPECT_EQ(Store(c.type, first), StoreOutcome::Accepted);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), std::span(first).first(c.minimum)));

        // One byte short: dropped, the previous record stays.
        EXPECT_EQ(Store(c.type, Pattern(c.minimum - 1, 5)), StoreOutcome::Dropped);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), std::span(first).first(c.minimum)));
        EXPECT_EQ(Store(c.type, {}), StoreOutcome::Dropped);

        const auto second = Pattern(c.minimum, 9);
        EXPECT_EQ(Store(c.type, second), StoreOutcome::Accepted);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), second));
    }
}

TEST_F(HardwareStoresTest, EachRecordFillsOnlyItsOwnStore) {
    for (const FixedCase& c : kFixed) {
        HardwareStores fresh(loop);
        ASSERT_EQ(fresh.StoreHardwareRecord(static_cast<std::int32_t>(c.type), Pattern(c.minimum, 1)),
                  StoreOutcome::Accepted);
        const auto filled = Snapshot(fresh);
        const auto nonZero = static_cast<std::size_t>(std::ranges::count_if(filled, [](auto b) { return b; }));
        EXPECT_EQ(nonZero, c.minimum) << static_cast<int>(c.type);
    }
}

// The board record is sent with 720 bytes and the last four are the program's: a 716-byte record
// is short, a 720-byte one gives its first 716 bytes.
TEST_F(HardwareStoresTest, BoardRecordNeeds720BytesAndLeavesTheProgramSlotAlone) {
    stores.g_MotherboardParams.programSlot = {1, 2, 3, 4};
    TMotherboardParams sent{};
    sent.model.Set("B450M");
    sent.onboardCount = 3;
    sent.programSlot = {9, 9, 9, 9};
    const auto bytes = EncodeRecord(sent);

    EXPECT_EQ(Store(RecordType::Motherboard, std::span(bytes).first(716)), StoreOutcome::Dropped);
    EXPECT_FALSE(stores.g_MotherboardParams.model.Present());

    EXPECT_EQ(Store(RecordType::Motherboard, bytes), StoreOutcome::Accepted);
    EXPECT_EQ(stores.g_MotherboardParams.model.Text(), "B450M");
    EXPECT_EQ(stores.g_MotherboardParams.onboardCount, 3);
    EXPECT_EQ(stores.g_MotherboardParams.programSlot, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

    stores.ResetHardwareStores();
    EXPECT_TRUE(AllZero(BytesOf(stores.g_MotherboardParams)));
}

TEST_F(HardwareStoresTest, OnboardCountIsKeptWithinTheEightNames) {
    TOnboardDevices names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i].Set("设备" + std::to_string(i));
    ASSERT_EQ(Store(RecordType::OnboardDevices, EncodeRecord(names)), StoreOutcome::Accepted);

    struct Case {
        std::int32_t sent;
        std::int32_t kept;
    };
    const Case cases[] = {{std::numeric_limits<std::int32_t>::min(), 0}, {-3, 0}, {0, 0}, {5, 5}, {8, 8}, {9, 8},
                          {std::numeric_limits<std::int32_t>::max(), 8}};
    for (const Case& c : cases) {
        TMotherboardParams board{};
        board.onboardCount = c.sent;
        ASSERT_EQ(Store(RecordType::Motherboard, EncodeRecord(board)), StoreOutcome::Accepted);
        EXPECT_EQ(stores.g_MotherboardParams.onboardCount, c.kept) << c.sent;
        const auto shown = stores.OnboardDeviceNames();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.kept)) << c.sent;
        if (c.kept > 0) {
            EXPECT_EQ(shown.back(), "设备" + std::to_string(c.kept - 1));
        }
    }
}

TEST_F(HardwareStoresTest, FailureReportsLinkCodesAndUnknownTypesChangeNothing) {
    const auto before = Snapshot(stores);
    const std::int32_t types[] = {
        std::numeric_limits<std::int32_t>::min(), -1, 0, 2, 26, 27, 29, 249, 251, 252, 253, 254, 255, 256, 1000};
    for (const std::int32_t type : types) {
        EXPECT_EQ(stores.StoreHardwareRecord(type, Pattern(8000, 2)), StoreOutcome::Ignored) << type;
    }
    // A failure report carries no record, whatever its type field says.
    const THardwareEnvelope failure(static_cast<std::int32_t>(RecordType::Summary), EnvelopeStatus::DetectionTimedOut,
                                    Pattern(1632, 2));
    EXPECT_EQ(stores.StoreHardwareRecord(failure), StoreOutcome::Ignored);
    EXPECT_EQ(Snapshot(stores), before);

    const THardwareEnvelope record(RecordType::Summary, Pattern(1632, 2));
    EXPECT_EQ(stores.StoreHardwareRecord(record), StoreOutcome::Accepted);
    EXPECT_NE(Snapshot(stores), before);
}

// --- Device lists ---

struct ListCase {
    RecordType type;
    std::vector<std::uint8_t> (*list)(const HardwareStores&);
};

const ListCase kLists[] = {
    {RecordType::PciDevices,
     [](const HardwareStores& s) { return EncodeRecordList<TPciDeviceParams>(s.g_PciDeviceList); }},
    {RecordType::UsbDevices,
     [](const HardwareStores& s) { return EncodeRecordList<TUsbDeviceParams>(s.g_UsbDeviceList); }},
};

std::vector<std::uint8_t> Joined(std::initializer_list<const std::vector<std::uint8_t>*> parts) {
    std::vector<std::uint8_t> all;
    for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

TEST_F(HardwareStoresTest, ListRecordsAppendWholeMultiplesOf712InOrder) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(Store(c.type, {}), StoreOutcome::Dropped);
        EXPECT_EQ(Store(c.type, Pattern(1000, 1)), StoreOutcome::Dropped);
        EXPECT_EQ(Store(c.type, Pattern(711, 1)), StoreOutcome::Dropped);
        EXPECT_TRUE(c.list(stores).empty());

        const auto two = Pattern(1424, 1);
        const auto one = Pattern(712, 2);
        EXPECT_EQ(Store(c.type, two), StoreOutcome::Accepted);
        EXPECT_EQ(Store(c.type, one), StoreOutcome::Accepted);
        EXPECT_EQ(Store(c.type, Pattern(713, 3)), StoreOutcome::Dropped);
        EXPECT_EQ(c.list(stores), Joined({&two, &one}));
    }
}

// After the service reconnected it registers again and runs a new detection, which sends every
// device again: the lists then hold each device once. Within one detection, records still add up.
TEST_F(HardwareStoresTest, ADetectionAfterAReconnectionListsEachDeviceOnce) {
    const auto first = Pattern(1424, 1);
    const auto more = Pattern(712, 2);
    const auto registration = Pattern(20, 0);
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(static_cast<int>(c.type));
        HardwareStores fresh(loop);
        auto store = [&](RecordType type, std::span<const std::uint8_t> bytes) {
            return fresh.StoreHardwareRecord(static_cast<std::int32_t>(type), bytes);
        };
        EXPECT_EQ(store(RecordType::Registration, registration), StoreOutcome::Accepted);
        store(c.type, first);
        store(c.type, more);
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));

        // Reconnected: the same devices again, then one more record of the same detection.
        store(RecordType::Registration, registration);
        EXPECT_EQ(c.list(fresh), Joined({&first, &more})) << "a registration alone keeps the list";
        store(c.type, first);
        EXPECT_EQ(c.list(fresh), first);
        store(c.type, more);
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));

        // A record that is dropped does not end the earlier detection's list.
        store(RecordType::Registration, registration);
        store(c.type, Pattern(1000, 4));
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));
    }
}

// --- Reset ---

TEST_F(HardwareStoresTest, ResetZeroesTheRecordStoresButKeepsSensorStateAndFlags) {
    RecordingMonitor monitor;
    stores.SetSharedMonitor(&monitor);
    for (const FixedCase& c : kFixed) Store(c.type, Pattern(c.minimum, 4));
    TOpticalTable burner{};
    burner[0].productName.Set("DVD刻录机");
    Store(RecordType::OpticalDrives, EncodeRecord(burner));
    Store(RecordType::Motherboard, Pattern(720, 4));
    for (const ListCase& c : kLists) Store(c.type, Pattern(1424, 4));
    Store(RecordType::SensorSample, Sample({.cpu = 70, .battery = 30, .fan = 900}));
    stores.g_SensorStats[SensorIndex::CpuTemperature].threshold = 80;

    const auto values = stores.g_SensorValues;
    const auto history = stores.g_SensorHistory;
    const auto battery = EncodeRecord(stores.g_BatteryStatus);
    const auto flags = std::array{stores.g_DiscBurnerPresent, stores.g_WirelessPresent, stores.g_CameraPresent,
                                  stores.g_DiscreteGraphicsPresent, stores.g_BluetoothPresent};
    const auto cpuStats = stores.g_SensorStats[SensorIndex::CpuTemperature];

    stores.ResetHardwareStores();

    EXPECT_TRUE(AllZero(Snapshot(stores)));
    EXPECT_TRUE(stores.g_PciDeviceList.empty());
    EXPECT_TRUE(stores.g_UsbDeviceList.empty());
    EXPECT_EQ(stores.g_SensorValues, values);
    EXPECT_EQ(stores.g_BoardOrBatteryMode, BoardOrBatteryMode::Battery);
    EXPECT_EQ(stores.g_SensorHistory, history);
    EXPECT_EQ(EncodeRecord(stores.g_BatteryStatus), battery);
    EXPECT_EQ((std::array{stores.g_DiscBurnerPresent, stores.g_WirelessPresent, stores.g_CameraPresent,
                          stores.g_DiscreteGraphicsPresent, stores.g_BluetoothPresent}),
              flags);
    EXPECT_TRUE(stores.g_DiscBurnerPresent);
    EXPECT_EQ(stores.g_SensorStats[SensorIndex::CpuTemperature].count, cpuStats.count);
    EXPECT_EQ(stores.g_SensorStats[SensorIndex::CpuTemperature].threshold, 80);
    EXPECT_EQ(stores.g_CpuUsage, 12);
}

// --- Sensor samples ---

TEST_F(HardwareStoresTest, SensorStateStartsWithoutAFanAndWithoutAMode) {
    EXPECT_EQ(stores.g_SensorValues, (std::array<std::int32_t, 5>{0, 0, 0, 0, -1}));
    EXPECT_EQ(stores.g_BoardOrBatteryMode, BoardOrBatteryMode::NoSample);
    EXPECT_TRUE(stores.g_SensorHistory.empty());
}

TEST_F(HardwareStoresTest, SampleSetsTheCurrentValuesAndTheBoardOrBatteryValue) {
    struct Case {
        std::int32_t board;
        std::int32_t battery;
        std::int32_t shown;
        BoardOrBatteryMode mode;
    };
    const Case cases[] = {
        {40, 0, 40, BoardOrBatteryMode::Board},
        {40, -7, 40, BoardOrBatteryMode::Board},
        {40, 1, 1, BoardOrBatteryMode::Battery},
        {0, 33, 33, BoardOrBatteryMode::Battery},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Store(RecordType::SensorSample, Sample({.board = c.board, .battery = c.battery})),
                  StoreOutcome::Accepted);
        EXPECT_EQ(stores.g_SensorValues, (std::array<std::int32_t, 5>{50, 60, 35, c.shown, 1500})) << c.battery;
        EXPECT_EQ(stores.g_BoardOrBatteryMode, c.mode) << c.battery;
        // The history keeps both raw values whatever the mode.
        EXPECT_EQ(stores.g_SensorHistory.front(), (SensorHistorySample{50, 60, 35, c.board, c.battery, 1500}));
    }
    EXPECT_EQ(stores.g_CpuUsage, 12);
    EXPECT_EQ(stores.g_MemoryLoad, 34);
    EXPECT_EQ(stores.g_BatteryStatus.chargeLevel, 87);
    EXPECT_EQ(stores.g_BatteryStatus.powerState.Text(), "交流电源");
}

TEST_F(HardwareStoresTest, HistoryKeeps61SamplesNewestFirst) {
    for (std::int32_t i = 1; i <= 61; ++i) Store(RecordType::SensorSample, Sample({.cpu = i}));
    ASSERT_EQ(stores.g_SensorHistory.size(), 61u);
    EXPECT_EQ(stores.g_SensorHistory.back().cpuTemperature, 1);

    // The 62nd pushes the oldest out.
    Store(RecordType::SensorSample, Sample({.cpu = 62}));
    ASSERT_EQ(stores.g_SensorHistory.size(), 61u);
    EXPECT_EQ(stores.g_SensorHistory.front().cpuTemperature, 62);
    EXPECT_EQ(stores.g_SensorHistory.back().cpuTemperature, 2);
    for (std::size_t i = 0; i < stores.g_SensorHistory.size(); ++i) {
        EXPECT_EQ(stores.g_SensorHistory[i].cpuTemperature, static_cast<std::int32_t>(62 - i));
    }
}

TEST_F(HardwareStoresTest, StatisticsCountZeroButNotAMissingFan) {
    stores.g_SensorStats[SensorIndex::CpuTemperature].threshold = 80;
    const SampleValues samples[] = {
        {.cpu = 0, .board = 30, .fan = -1},
        {.cpu = 79, .board = 0, .fan = -1},
        {.cpu = 80, .board = 45, .fan = 1200},
        {.cpu = 81, .board = 40, .fan = 900},
    };
    for (const SampleValues& sample : samples) Store(RecordType::SensorSample, Sample(sample));

    const TSensorStats& cpu = stores.g_SensorStats[SensorIndex::CpuTemperature];
    EXPECT_EQ(cpu.sum, 240);
    EXPECT_EQ(cpu.count, 4);  // the 0 counts
    EXPECT_EQ(cpu.maximum, 81);
    EXPECT_EQ(cpu.minimum, 79);  // a minimum of 0 reads "none yet", so the next value replaces it
    EXPECT_EQ(cpu.overThreshold, 2);

    const TSensorStats& fan = stores.g_SensorStats[SensorIndex::CpuFan];
    EXPECT_EQ(fan.sum, 2100);
    EXPECT_EQ(fan.count, 2);  // -1 is no fan sensor
    EXPECT_EQ(fan.maximum, 1200);
    EXPECT_EQ(fan.minimum, 900);
    EXPECT_EQ(fan.overThreshold, 0);  // no threshold, nothing is over it

    const TSensorStats& board = stores.g_SensorStats[SensorIndex::BoardOrBattery];
    EXPECT_EQ(board.sum, 115);
    EXPECT_EQ(board.count, 4);
    EXPECT_EQ(board.minimum, 40);
}

TEST_F(HardwareStoresTest, SampleRefreshesBothPagesAndPublishesToTheSharedBlock) {
    RecordingMonitor monitor;
    stores.SetSharedMonitor(&monitor);
    Store(RecordType::SensorSample, Sample({.board = 41, .battery = 29}));
    loop.Pump();
    EXPECT_EQ(hardwareRefreshes, 1);
    EXPECT_EQ(temperatureRefreshes, 1);
    ASSERT_EQ(monitor.samples.size(), 1u);
    EXPECT_EQ(monitor.samples[0].boardTemperature, 41);
    EXPECT_EQ(monitor.samples[0].batteryTemperature, 29);
    EXPECT_EQ(monitor.samples[0].cpuTemperature, 50);
    EXPECT_EQ(monitor.samples[0].cpuUsage, 12);
    EXPECT_EQ(monitor.samples[0].memoryLoad, 34);

    // Without a temperature page only the hardware page hears of it; without the block nothing is
    // published.
    stores.SetTemperaturePage(0);
    stores.SetSharedMonitor(nullptr);
    Store(RecordType::SensorSample, Sample({}));
    loop.Pump();
    EXPECT_EQ(hardwareRefreshes, 2);
    EXPECT_EQ(temperatureRefreshes, 1);
    EXPECT_EQ(monitor.samples.size(), 1u);
    EXPECT_EQ(stores.g_SensorHistory.size(), 2u);
}

// A short sample is dropped whole: no zeros enter the values, the history or the statistics.
TEST_F(HardwareStoresTest, ShortSampleChangesNothing) {
    const auto sample = Sample({});
    for (const std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{32}, std::size_t{347}}) {
        EXPECT_EQ(Store(RecordType::SensorSample, std::span(sample).first(length)), StoreOutcome::Dropped) << length;
    }
    loop.Pump();
    EXPECT_EQ(stores.g_SensorValues, (std::array<std::int32_t, 5>{0, 0, 0, 0, -1}));
    EXPECT_EQ(stores.g_BoardOrBatteryMode, BoardOrBatteryMode::NoSample);
    EXPECT_TRUE(stores.g_SensorHistory.empty());
    EXPECT_EQ(stores.g_SensorStats[SensorIndex::CpuTemperature].count, 0);
    EXPECT_EQ(hardwareRefreshes, 0);
}

TEST_F(HardwareStoresTest, LoadUpdatesCountOnlyWhileTheSharedBlockIsMapped) {
    LoadUpdate update{};
    update.cpuUsage = 77;
    update.memoryLoad = 66;
    const auto bytes = EncodeRecord(update);

    EXPECT_EQ(Store(RecordType::LoadUpdate, bytes), StoreOutcome::Ignored);
    loop.Pump();
    EXPECT_EQ(stores.g_CpuUsage, 0);
    EXPECT_EQ(temperatureRefreshes, 0);

    RecordingMonitor monitor;
    stores.SetSharedMonitor(&monitor);
    EXPECT_EQ(Store(RecordType::LoadUpdate, std::span(bytes).first(7)), StoreOutcome::Dropped);
    EXPECT_EQ(Store(RecordType::LoadUpdate, bytes), StoreOutcome::Accepted);
    loop.Pump();
    EXPECT_EQ(stores.g_CpuUsage, 77);
    EXPECT_EQ(stores.g_MemoryLoad, 66);
    EXPECT_EQ(monitor.loads, (std::vector<std::pair<std::int32_t, std::int32_t>>{{77, 66}}));
    EXPECT_EQ(temperatureRefreshes, 1);
    EXPECT_EQ(hardwareRefreshes, 0);  // the hardware page waits for the next sample
}

// --- Derived flags ---

std::vector<std::uint8_t> OpticalWith(const char* name) {
    TOpticalTable drives{};
    drives[0].productName.Set("DVD-ROM DH16NS");
    drives[2].productName.Set(name);
    return EncodeRecord(drives);
}

std::vector<std::uint8_t> NetCardWith(std::int32_t kind, const char* name) {
    TNetCardTable cards{};
    cards[0].kind = 0;
    cards[0].name.Set("Realtek PCIe GbE");
    cards[1].kind = kind;
    cards[1].name.Set(name);
    return EncodeRecord(cards);
}

std::vector<std::uint8_t> CameraWith(const char* name) {
    TCameraTable cameras{};
    cameras[1].name.Set(name);
    return EncodeRecord(cameras);
}

struct FlagCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool HardwareStores::*flag;
    RecordType type;
    bool set;
};

TEST_F(HardwareStoresTest, DeviceRecordsSetTheirFlags) {
    const FlagCase cases[] = {
        {"burner", OpticalWith("HL-DT-ST DVD刻录机"), &HardwareStores::g_DiscBurnerPresent, RecordType::OpticalDrives,
         true},
        {"combo drive", OpticalWith("康宝 COMBO"), &HardwareStores::g_DiscBurnerPresent, RecordType::OpticalDrives,
         true},
        {"reader only", OpticalWith("BD-ROM"), &HardwareStores::g_DiscBurnerPresent, RecordType::OpticalDrives, false},
        {"wireless", NetCardWith(1, "Intel Wi-Fi 6 AX200"), &HardwareStores::g_WirelessPresent, RecordType::NetCards,
         true},
        {"wireless kind without a name", NetCardWith(1, ""), &HardwareStores::g_WirelessPresent, RecordType::NetCards,
         false},
        {"other kind", NetCardWith(2, "Bluetooth PAN"), &HardwareStores::g_WirelessPresent, RecordType::NetCards,
         false},
        {"camera", CameraWith("USB2.0 HD UVC WebCam"), &HardwareStores::g_CameraPresent, RecordType::Cameras, true},
        {"no camera", CameraWith(""), &HardwareStores::g_CameraPresent, RecordType::Cameras, false},
    };
    for (const FlagCase& c : cases) {
        HardwareStores fresh(loop);
        ASSERT_EQ(fresh.StoreHardwareRecord(static_cast<std::int32_t>(c.type), c.bytes), StoreOutcome::Accepted);
        EXPECT_EQ(fresh.*c.flag, c.set) << c.what;
    }
}

// Once seen, a burner, a wireless adapter or a camera stays for the run: neither a rescan nor a
// later record without one clears it.
TEST_F(HardwareStoresTest, DeviceFlagsStickAcrossARescan) {
    const FlagCase cases[] = {
        {"burner", OpticalWith("DVD刻录机"), &HardwareStores::g_DiscBurnerPresent, RecordType::OpticalDrives, true},
        {"wireless", NetCardWith(1, "Wi-Fi"), &HardwareStores::g_WirelessPresent, RecordType::NetCards, true},
        {"camera", CameraWith("WebCam"), &HardwareStores::g_CameraPresent, RecordType::Cameras, true},
    };
    for (const FlagCase& c : cases) {
        HardwareStores fresh(loop);
        const auto type = static_cast<std::int32_t>(c.type);
        fresh.StoreHardwareRecord(type, c.bytes);
        ASSERT_TRUE(fresh.*c.flag) << c.what;
        fresh.ResetHardwareStores();
        fresh.StoreHardwareRecord(type, std::vector<std::uint8_t>(c.bytes.size(), 0));
        EXPECT_TRUE(fresh.*c.flag) << c.what;
    }
}

TEST_F(HardwareStoresTest, FeatureFlagsFollowTheLatestFeatureRecord) {
    struct Step {
        std::int32_t graphics;
        std::int32_t bluetooth;
        bool discrete;
        bool hasBluetooth;
    };
    const Step steps[] = {
        {0, 0, true, false},  // an all-zero record claims a discrete card
        {1, 1, false, true},  // and a later one takes it back
        {2, 2, true, false},
        {3, 1, false, true},
    };
    for (const Step& step : steps) {
        TFeatureParams features{};
        features.graphicsConfiguration = step.graphics;
        features.bluetooth = step.bluetooth;
        ASSERT_EQ(Store(RecordType::Features, EncodeRecord(features)), StoreOutcome::Accepted);
        EXPECT_EQ(stores.g_DiscreteGraphicsPresent, step.discrete) << step.graphics;
        EXPECT_EQ(stores.g_BluetoothPresent, step.hasBluetooth) << step.bluetooth;
    }
    // A short record leaves them as they were.
    EXPECT_EQ(Store(RecordType::Features, Pattern(1027, 0)), StoreOutcome::Dropped);
    EXPECT_FALSE(stores.g_DiscreteGraphicsPresent);
    EXPECT_TRUE(stores.g_BluetoothPresent);
}

// --- Disk health reply ---

TEST_F(HardwareStoresTest, DiskHealthReplyGoesToTheWaitingRequesterOnly) {
    TSmartReply sent{};
    sent.attributeCount = 2;
    sent.attributeIds[1] = 194u;
    sent.attributeNames[1].Set("温度");
    const auto bytes = EncodeRecord(sent);

    EXPECT_EQ(Store(RecordType::SmartReply, bytes), StoreOutcome::Dropped);  // nobody waits

    TSmartReply buffer{};
    auto waiter = stores.SmartReply().Open(buffer);
    ASSERT_TRUE(waiter.has_value());
    EXPECT_EQ(Store(RecordType::SmartReply, std::span(bytes).first(7279)), StoreOutcome::Dropped);
    EXPECT_EQ(buffer.attributeCount, 0);
    EXPECT_EQ(Store(RecordType::SmartReply, bytes), StoreOutcome::Accepted);
    EXPECT_TRUE(waiter->Wait({}));
    EXPECT_EQ(buffer.attributeCount, 2);
    EXPECT_EQ(buffer.attributeIds[1], 194u);
    EXPECT_EQ(buffer.attributeNames[1].Text(), "温度");
}

}  // namespace
}  // namespace tessel
