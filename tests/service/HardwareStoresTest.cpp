/*
 * Checks how HardwareStores files each record it receives. StoreHardwareRecord takes a raw type
 * code and bytes and answers Accepted, Dropped or Ignored; the bytes land in a fixed-size store,
 * an appendable device list, a set of presence flags, a new sensor snapshot or a waiting
 * disk-health buffer. The fixture registers two counting windows as the hardware and temperature
 * pages, so a test pumps the loop and counts refresh messages. Sensor samples and load updates
 * swap in a new numbered snapshot and only then call the observer, which Observe records as
 * Notices. Tables of cases let one test walk the length rule of every record type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "service/HardwareStores.h"
#include "support/RecordBytes.h"

namespace tessel {
namespace {

using platform::MessageLoop;
using platform::WindowHandle;
using platform::WindowMessage;

// What the stores told their sensor observer: a copy of each new snapshot, what made it, and
// whether the stores already handed that snapshot out when they told.
struct Notice {
    SensorSnapshot snapshot;
    SensorUpdate update;
    // Found by comparing the notified snapshot's address with the stores' current pointer, so true
    // means the observer ran after the new snapshot was in place.
    bool alreadyStored;
};

// Each byte is 1 + (i*7 + seed) % 251, so it lies in 1..251 and is never zero; for example, seed 3
// gives 4, 11, 18 for i = 0, 1, 2. The no-zero rule lets EachRecordFillsOnlyItsOwnStore count the
// bytes that landed, and different seeds make a replaced record visible.
std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + seed) % 251);
    return bytes;
}

// The returned span has the store's full size, which the first fixed-store test compares with the
// minimum in kFixed.
template <typename Store>
std::span<const std::uint8_t> BytesOf(const Store& store) {
    return StructBytes(store);
}

bool AllZero(std::span<const std::uint8_t> bytes) {
    // An empty span also counts as all zero.
    return std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
}

using test::SampleValues;

// A sample carrying `values` and a battery on mains power at 87 %.
std::vector<std::uint8_t> Sample(const SampleValues& values) {
    // Fields left out of `values` take SampleOf's defaults, which the tests read back as CPU 50,
    // graphics 60, disk 35 and fan 1500, with CPU usage 12 and memory load 34.
    SensorSample sample = test::SampleOf(values);
    // The charge level and power text are read back unchanged by
    // SampleSetsTheCurrentValuesAndTheBoardOrBatteryValue.
    sample.battery.chargeLevel = 87;
    sample.battery.powerState.Set("交流电源");
    return EncodeRecord(sample);
}

std::vector<std::uint8_t> Loads(std::int32_t cpuUsage, std::int32_t memoryLoad) {
    // Value-initialised so only the two loads carry anything.
    LoadUpdate update{};
    update.cpuUsage = cpuUsage;
    update.memoryLoad = memoryLoad;
    return EncodeRecord(update);
}

// Field by field: a snapshot has no comparison of its own (the battery status is raw bytes).
void ExpectSameSnapshot(const SensorSnapshot& actual, const SensorSnapshot& expected) {
    EXPECT_EQ(actual.sequence, expected.sequence);
    EXPECT_EQ(actual.values, expected.values);
    EXPECT_EQ(actual.boardOrBatteryMode, expected.boardOrBatteryMode);
    EXPECT_EQ(actual.cpuUsage, expected.cpuUsage);
    EXPECT_EQ(actual.memoryLoad, expected.memoryLoad);
    // The battery block is compared as raw bytes, so padding and unused text bytes must match too.
    EXPECT_TRUE(std::ranges::equal(StructBytes(actual.battery), StructBytes(expected.battery)));
    EXPECT_EQ(actual.history, expected.history);
    EXPECT_EQ(actual.stats, expected.stats);
    EXPECT_EQ(actual.thresholds, expected.thresholds);
}

class HardwareStoresTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the loop, the counters and both windows already
    // exist when the pages are registered here.
    HardwareStoresTest() {
        stores.SetHardwarePage(hardwarePage);
        stores.SetTemperaturePage(temperaturePage);
    }

    StoreOutcome Store(RecordType type, std::span<const std::uint8_t> bytes) {
        // The stores take a raw int32 type code, which lets other tests send codes that name no
        // RecordType.
        return stores.StoreHardwareRecord(static_cast<std::int32_t>(type), bytes);
    }

    // Records every snapshot the stores tell of.
    void Observe() {
        stores.SetSensorObserver([this](const SensorSnapshot& snapshot, SensorUpdate update) {
            // The snapshot is copied into the Notice, so later swaps of the current snapshot
            // cannot change what was recorded.
            notices.push_back({snapshot, update, stores.Snapshot().get() == &snapshot});
        });
    }

    WindowHandle CountingWindow(int& refreshes) {
        // The handler holds a reference to the counter, so the counter must outlive the window;
        // the fixture's member order keeps this true.
        return loop.CreateWindow([&refreshes](WindowMessage& message) {
            // Only page-refresh messages are counted; every message gets 0 back.
            if (message.message == kPageRefreshMessage) ++refreshes;
            return 0;
        });
    }

    // Declared before `stores`, which is constructed from it.
    MessageLoop loop;
    HardwareStores stores{loop};
    // The counters come before the windows at the members below, whose handlers capture them by
    // reference.
    int hardwareRefreshes = 0;
    int temperatureRefreshes = 0;
    WindowHandle hardwarePage = CountingWindow(hardwareRefreshes);
    WindowHandle temperaturePage = CountingWindow(temperatureRefreshes);
    std::vector<Notice> notices;
};

// --- Fixed stores: the acceptance rule of each type ---

struct FixedCase {
    RecordType type;
    // The store's size in bytes and also the shortest record of that type that is accepted.
    std::size_t minimum;
    // A captureless lambda turned into a function pointer that returns the store's current bytes.
    std::span<const std::uint8_t> (*store)(const HardwareStores&);
};

// One entry per fixed store, pairing its record type with its length and its accessor.
const FixedCase kFixed[] = {
    {RecordType::Summary, 1632, [](const HardwareStores& s) { return BytesOf(s.SummaryParams()); }},
    {RecordType::Cpu, 1536, [](const HardwareStores& s) { return BytesOf(s.CpuParams()); }},
    {RecordType::VideoCards, 6120, [](const HardwareStores& s) { return BytesOf(s.VideoCardParams()); }},
    {RecordType::Monitors, 4496, [](const HardwareStores& s) { return BytesOf(s.MonitorParams()); }},
    {RecordType::MemoryModules, 7392, [](const HardwareStores& s) { return BytesOf(s.MemoryParams()); }},
    {RecordType::Harddisks, 7328, [](const HardwareStores& s) { return BytesOf(s.HarddiskParams()); }},
    {RecordType::OpticalDrives, 1232, [](const HardwareStores& s) { return BytesOf(s.OpticalParams()); }},
    {RecordType::SoundCards, 432, [](const HardwareStores& s) { return BytesOf(s.SoundCardParams()); }},
    {RecordType::NetCards, 448, [](const HardwareStores& s) { return BytesOf(s.NetCardParams()); }},
    {RecordType::InputDevices, 1664, [](const HardwareStores& s) { return BytesOf(s.InputDeviceParams()); }},
    {RecordType::Cameras, 216, [](const HardwareStores& s) { return BytesOf(s.CameraParams()); }},
    {RecordType::Battery, 424, [](const HardwareStores& s) { return BytesOf(s.BatteryParams()); }},
    {RecordType::Health, 1116, [](const HardwareStores& s) { return BytesOf(s.HealthParams()); }},
    {RecordType::Type19, 16, [](const HardwareStores& s) { return BytesOf(s.Type19()); }},
    {RecordType::OnboardDevices, 808, [](const HardwareStores& s) { return BytesOf(s.OnboardDevices()); }},
    {RecordType::Features, 1028, [](const HardwareStores& s) { return BytesOf(s.FeatureParams()); }},
    {RecordType::Type23, 36, [](const HardwareStores& s) { return BytesOf(s.Type23()); }},
    {RecordType::DisplayAdapters, 6648, [](const HardwareStores& s) { return BytesOf(s.DisplayAdapterParams()); }},
    {RecordType::HarddiskTable, 64, [](const HardwareStores& s) { return BytesOf(s.HarddiskParams2()); }},
};

// Everything the fixed stores and lists hold, to see that a record touched nothing else.
std::vector<std::uint8_t> StoreBytes(const HardwareStores& stores) {
    // Concatenates every fixed store, the board store and both encoded device lists. Tests compare
    // the whole to a copy taken before, or count its nonzero bytes.
    std::vector<std::uint8_t> all;
    for (const FixedCase& c : kFixed) {
        const auto bytes = c.store(stores);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const auto board = BytesOf(stores.MotherboardParams());
    all.insert(all.end(), board.begin(), board.end());
    const auto pci = EncodeRecordList<TPciDeviceParams>(stores.PciDeviceList());
    all.insert(all.end(), pci.begin(), pci.end());
    const auto usb = EncodeRecordList<TUsbDeviceParams>(stores.UsbDeviceList());
    all.insert(all.end(), usb.begin(), usb.end());
    return all;
}

TEST_F(HardwareStoresTest, EachFixedStoreTakesItsRecordFromItsMinimumLengthOn) {
    for (const FixedCase& c : kFixed) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Before anything is stored, the store is exactly `minimum` bytes long.
        ASSERT_EQ(c.store(stores).size(), c.minimum);

        // Longer records give their first bytes.
        const auto first = Pattern(c.minimum + 12, 3);
        EXPECT_EQ(Store(c.type, first), StoreOutcome::Accepted);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), std::span(first).first(c.minimum)));

        // One byte short: dropped, the previous record stays.
        EXPECT_EQ(Store(c.type, Pattern(c.minimum - 1, 5)), StoreOutcome::Dropped);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), std::span(first).first(c.minimum)));
        EXPECT_EQ(Store(c.type, {}), StoreOutcome::Dropped);

        // A different seed, so equality below shows the exact-length record replaced the longer
        // one.
        const auto second = Pattern(c.minimum, 9);
        EXPECT_EQ(Store(c.type, second), StoreOutcome::Accepted);
        EXPECT_TRUE(std::ranges::equal(c.store(stores), second));
    }
}

TEST_F(HardwareStoresTest, EachRecordFillsOnlyItsOwnStore) {
    for (const FixedCase& c : kFixed) {
        // A fresh object for each case, so bytes from earlier cases cannot add to the count.
        HardwareStores fresh(loop);
        ASSERT_EQ(fresh.StoreHardwareRecord(static_cast<std::int32_t>(c.type), Pattern(c.minimum, 1)),
                  StoreOutcome::Accepted);
        const auto filled = StoreBytes(fresh);
        // Pattern never yields zero, so the nonzero count equals the minimum only if all of the
        // record reached its own store and nothing else was written.
        const auto nonZero = static_cast<std::size_t>(std::ranges::count_if(filled, [](auto b) { return b; }));
        EXPECT_EQ(nonZero, c.minimum) << static_cast<int>(c.type);
    }
}

// The board record is sent with 720 bytes and the last four are the program's: a 716-byte record
// is short, a 720-byte one gives its first 716 bytes and never its last four.
TEST_F(HardwareStoresTest, BoardRecordNeeds720BytesAndLeavesTheProgramSlotAlone) {
    // Zero-initialised, so only the model, the onboard count and the slot carry values.
    TMotherboardParams sent{};
    sent.model.Set("B450M");
    sent.onboardCount = 3;
    sent.programSlot = {9, 9, 9, 9};
    const auto bytes = EncodeRecord(sent);

    // 716 bytes, four short of the 720 the board record needs.
    EXPECT_EQ(Store(RecordType::Motherboard, std::span(bytes).first(716)), StoreOutcome::Dropped);
    EXPECT_FALSE(stores.MotherboardParams().model.Present());

    EXPECT_EQ(Store(RecordType::Motherboard, bytes), StoreOutcome::Accepted);
    EXPECT_EQ(stores.MotherboardParams().model.Text(), "B450M");
    EXPECT_EQ(stores.MotherboardParams().onboardCount, 3);
    // The last four bytes of the record stay zero in the store even though 9s were sent there.
    EXPECT_EQ(stores.MotherboardParams().programSlot, (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << "the slot is the program's; what the service sends there is not taken";

    sent.model.Set("X570");
    sent.programSlot = {7, 7, 7, 7};
    // test::StoreRecord sends the encoded struct; again the model is taken and the slot is left at
    // zero.
    EXPECT_EQ(test::StoreRecord(stores, RecordType::Motherboard, sent), StoreOutcome::Accepted);
    EXPECT_EQ(stores.MotherboardParams().model.Text(), "X570");
    EXPECT_EQ(stores.MotherboardParams().programSlot, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    // A reset clears the whole board store, slot included.
    stores.ResetHardwareStores();
    EXPECT_TRUE(AllZero(BytesOf(stores.MotherboardParams())));
}

TEST_F(HardwareStoresTest, OnboardCountIsKeptWithinTheEightNames) {
    TOnboardDevices names{};
    // Eight names, with the index at the end of each, so the last name shown tells how many were
    // kept.
    for (std::size_t i = 0; i < names.size(); ++i) names[i].Set("设备" + std::to_string(i));
    ASSERT_EQ(Store(RecordType::OnboardDevices, EncodeRecord(names)), StoreOutcome::Accepted);

    struct Case {
        std::int32_t sent;
        std::int32_t kept;
    };
    // Counts are clamped to 0..8: a negative count, including INT32_MIN, gives 0, and 9 or
    // INT32_MAX gives 8.
    const Case cases[] = {{std::numeric_limits<std::int32_t>::min(), 0}, {-3, 0}, {0, 0}, {5, 5}, {8, 8}, {9, 8},
                          {std::numeric_limits<std::int32_t>::max(), 8}};
    for (const Case& c : cases) {
        TMotherboardParams board{};
        board.onboardCount = c.sent;
        ASSERT_EQ(Store(RecordType::Motherboard, EncodeRecord(board)), StoreOutcome::Accepted);
        EXPECT_EQ(stores.MotherboardParams().onboardCount, c.kept) << c.sent;
        // Shows only the first `kept` names; the last one shown must end in kept - 1.
        const auto shown = stores.OnboardDeviceNames();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.kept)) << c.sent;
        if (c.kept > 0) {
            EXPECT_EQ(shown.back(), "设备" + std::to_string(c.kept - 1));
        }
    }
}

TEST_F(HardwareStoresTest, FailureReportsLinkCodesAndUnknownTypesChangeNothing) {
    Observe();
    const auto before = StoreBytes(stores);
    const auto sensors = stores.Snapshot();
    // Codes that name no record type, both negative and large, each with 8000 bytes, more than any
    // fixed minimum.
    const std::int32_t types[] = {
        std::numeric_limits<std::int32_t>::min(), -1, 0, 2, 26, 27, 29, 249, 251, 252, 253, 254, 255, 256, 1000};
    for (const std::int32_t type : types) {
        EXPECT_EQ(stores.StoreHardwareRecord(type, Pattern(8000, 2)), StoreOutcome::Ignored) << type;
    }
    // A failure report carries no record, whatever its type field says.
    const THardwareEnvelope failure(static_cast<std::int32_t>(RecordType::Summary), EnvelopeStatus::DetectionTimedOut,
                                    Pattern(1632, 2));
    EXPECT_EQ(stores.StoreHardwareRecord(failure), StoreOutcome::Ignored);
    EXPECT_EQ(StoreBytes(stores), before);
    // The pointer is unchanged, so not even an equal copy of the snapshot was made.
    EXPECT_EQ(stores.Snapshot(), sensors) << "no new snapshot";
    EXPECT_TRUE(notices.empty());

    // The same type and payload without a failure status is Accepted, so the status alone decided
    // the earlier outcome.
    const THardwareEnvelope record(RecordType::Summary, Pattern(1632, 2));
    EXPECT_EQ(stores.StoreHardwareRecord(record), StoreOutcome::Accepted);
    EXPECT_NE(StoreBytes(stores), before);
}

// --- Device lists ---

struct ListCase {
    RecordType type;
    std::vector<std::uint8_t> (*list)(const HardwareStores&);
};

// Each list is encoded back to bytes, so it can be compared with the records that were sent.
const ListCase kLists[] = {
    {RecordType::PciDevices,
     [](const HardwareStores& s) { return EncodeRecordList<TPciDeviceParams>(s.PciDeviceList()); }},
    {RecordType::UsbDevices,
     [](const HardwareStores& s) { return EncodeRecordList<TUsbDeviceParams>(s.UsbDeviceList()); }},
};

// Takes pointers so the parts are read in place; the result is the parts in the order given.
std::vector<std::uint8_t> Joined(std::initializer_list<const std::vector<std::uint8_t>*> parts) {
    std::vector<std::uint8_t> all;
    for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

TEST_F(HardwareStoresTest, ListRecordsAppendWholeMultiplesOf712InOrder) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(Store(c.type, {}), StoreOutcome::Dropped);
        // 1000 bytes is one 712-byte entry plus 288 left over, so the record is Dropped whole. A
        // 711-byte record is shorter than one entry.
        EXPECT_EQ(Store(c.type, Pattern(1000, 1)), StoreOutcome::Dropped);
        EXPECT_EQ(Store(c.type, Pattern(711, 1)), StoreOutcome::Dropped);
        EXPECT_TRUE(c.list(stores).empty());

        // Two entries, then one, to show that records append in arrival order.
        const auto two = Pattern(1424, 1);
        const auto one = Pattern(712, 2);
        EXPECT_EQ(Store(c.type, two), StoreOutcome::Accepted);
        EXPECT_EQ(Store(c.type, one), StoreOutcome::Accepted);
        // One byte past a whole entry is Dropped and leaves the three stored entries alone.
        EXPECT_EQ(Store(c.type, Pattern(713, 3)), StoreOutcome::Dropped);
        EXPECT_EQ(c.list(stores), Joined({&two, &one}));
    }
}

// After the service reconnected it registers again and runs a new detection, which sends every
// device again: the lists then hold each device once. Within one detection, records still add up.
TEST_F(HardwareStoresTest, ADetectionAfterAReconnectionListsEachDeviceOnce) {
    const auto first = Pattern(1424, 1);
    const auto more = Pattern(712, 2);
    // 20 bytes, which the stores accept as a registration.
    const auto registration = Pattern(20, 0);
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(static_cast<int>(c.type));
        HardwareStores fresh(loop);
        auto store = [&](RecordType type, std::span<const std::uint8_t> bytes) {
            return fresh.StoreHardwareRecord(static_cast<std::int32_t>(type), bytes);
        };
        // A registration marks a new detection; the first list record after it replaces the list,
        // and later records append.
        EXPECT_EQ(store(RecordType::Registration, registration), StoreOutcome::Accepted);
        store(c.type, first);
        store(c.type, more);
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));

        // Reconnected: the same devices again, then one more record of the same detection.
        store(RecordType::Registration, registration);
        // A registration on its own leaves the earlier list in place until a list record of the
        // new detection arrives.
        EXPECT_EQ(c.list(fresh), Joined({&first, &more})) << "a registration alone keeps the list";
        store(c.type, first);
        // The first record after the new registration replaces the three old entries instead of
        // adding to them.
        EXPECT_EQ(c.list(fresh), first);
        store(c.type, more);
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));

        // A record that is dropped does not end the earlier detection's list.
        store(RecordType::Registration, registration);
        // 1000 bytes is not a whole number of entries, so it is Dropped, and it does not start the
        // new detection's list.
        store(c.type, Pattern(1000, 4));
        EXPECT_EQ(c.list(fresh), Joined({&first, &more}));
    }
}

// --- Reset ---

TEST_F(HardwareStoresTest, ResetZeroesTheRecordStoresButKeepsSensorStateAndFlags) {
    Observe();
    // Every fixed store gets nonzero bytes, so any byte the reset misses would show.
    for (const FixedCase& c : kFixed) Store(c.type, Pattern(c.minimum, 4));
    TOpticalTable burner{};
    burner[0].productName.Set("DVD刻录机");
    // The optical record is sent again with a named drive so that DiscBurnerPresent is true before
    // the reset.
    Store(RecordType::OpticalDrives, EncodeRecord(burner));
    Store(RecordType::Motherboard, Pattern(720, 4));
    for (const ListCase& c : kLists) Store(c.type, Pattern(1424, 4));
    // Thresholds are set before the sample so its statistics carry a threshold of 80.
    stores.SetThresholds({80, 0, 0, 0});
    Store(RecordType::SensorSample, Sample({.cpu = 70, .battery = 30, .fan = 900}));

    const auto sensors = stores.Snapshot();
    const SensorSnapshot kept = *sensors;
    // The five presence flags as they stand before the reset; they must come out the same.
    const auto flags = std::array{stores.DiscBurnerPresent(), stores.WirelessPresent(), stores.CameraPresent(),
                                  stores.DiscreteGraphicsPresent(), stores.BluetoothPresent()};
    const std::size_t told = notices.size();

    stores.ResetHardwareStores();

    // Fixed stores, the board store and both lists are all cleared.
    EXPECT_TRUE(AllZero(StoreBytes(stores)));
    EXPECT_TRUE(stores.PciDeviceList().empty());
    EXPECT_TRUE(stores.UsbDeviceList().empty());
    // The same pointer: a reset makes no new snapshot and calls no observer.
    EXPECT_EQ(stores.Snapshot(), sensors) << "the sensor state is not rebuilt";
    EXPECT_EQ(notices.size(), told) << "nothing new to tell";
    const SensorSnapshot& now = *stores.Snapshot();
    ExpectSameSnapshot(now, kept);
    EXPECT_EQ(now.values[SensorIndex::CpuTemperature], 70);
    EXPECT_EQ(now.boardOrBatteryMode, BoardOrBatteryMode::Battery);
    EXPECT_EQ(now.history.size(), 1u);
    EXPECT_EQ(now.battery.chargeLevel, 87);
    EXPECT_EQ((std::array{stores.DiscBurnerPresent(), stores.WirelessPresent(), stores.CameraPresent(),
                          stores.DiscreteGraphicsPresent(), stores.BluetoothPresent()}),
              flags);
    EXPECT_TRUE(stores.DiscBurnerPresent());
    EXPECT_EQ(now.stats[SensorIndex::CpuTemperature].count, 1);
    EXPECT_EQ(now.stats[SensorIndex::CpuTemperature].threshold, 80);
    EXPECT_EQ(now.thresholds, (SensorThresholds{80, 0, 0, 0}));
    EXPECT_EQ(now.cpuUsage, 12);
}

// --- Sensor samples ---

TEST_F(HardwareStoresTest, SensorStateStartsWithoutAFanAndWithoutAMode) {
    // A snapshot exists before any sample; its fan value is -1, which stands for no fan sensor,
    // and its mode is NoSample.
    const auto snapshot = stores.Snapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->sequence, 0u);
    EXPECT_EQ(snapshot->values, (std::array<std::int32_t, 5>{0, 0, 0, 0, -1}));
    EXPECT_EQ(snapshot->boardOrBatteryMode, BoardOrBatteryMode::NoSample);
    EXPECT_TRUE(snapshot->history.empty());
    EXPECT_EQ(snapshot->stats, (std::array<TSensorStats, SensorIndex::Count>{}));
}

TEST_F(HardwareStoresTest, SampleSetsTheCurrentValuesAndTheBoardOrBatteryValue) {
    struct Case {
        std::int32_t board;
        std::int32_t battery;
        std::int32_t shown;
        BoardOrBatteryMode mode;
    };
    // A battery value above zero replaces the board value and sets Battery mode; 0 or a negative
    // battery value leaves the board value shown. For example {40, 1} shows 1, and {40, -7} shows
    // 40.
    const Case cases[] = {
        {40, 0, 40, BoardOrBatteryMode::Board},
        {40, -7, 40, BoardOrBatteryMode::Board},
        {40, 1, 1, BoardOrBatteryMode::Battery},
        {0, 33, 33, BoardOrBatteryMode::Battery},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Store(RecordType::SensorSample, Sample({.board = c.board, .battery = c.battery})),
                  StoreOutcome::Accepted);
        const auto snapshot = stores.Snapshot();
        EXPECT_EQ(snapshot->values, (std::array<std::int32_t, 5>{50, 60, 35, c.shown, 1500})) << c.battery;
        EXPECT_EQ(snapshot->boardOrBatteryMode, c.mode) << c.battery;
        // The history keeps both raw values whatever the mode.
        EXPECT_EQ(snapshot->history.front(), (SensorHistorySample{50, 60, 35, c.board, c.battery, 1500}));
    }
    const auto snapshot = stores.Snapshot();
    EXPECT_EQ(snapshot->cpuUsage, 12);
    EXPECT_EQ(snapshot->memoryLoad, 34);
    EXPECT_EQ(snapshot->battery.chargeLevel, 87);
    EXPECT_EQ(snapshot->battery.powerState.Text(), "交流电源");
}

TEST_F(HardwareStoresTest, HistoryKeeps61SamplesNewestFirst) {
    // Samples 1..61 fill the history exactly; the oldest, with CPU 1, sits at the back.
    for (std::int32_t i = 1; i <= 61; ++i) Store(RecordType::SensorSample, Sample({.cpu = i}));
    const auto full = stores.Snapshot();
    ASSERT_EQ(full->history.size(), 61u);
    EXPECT_EQ(full->history.back().cpuTemperature, 1);

    // The 62nd pushes the oldest out.
    Store(RecordType::SensorSample, Sample({.cpu = 62}));
    const auto& history = stores.Snapshot()->history;
    ASSERT_EQ(history.size(), 61u);
    EXPECT_EQ(history.front().cpuTemperature, 62);
    EXPECT_EQ(history.back().cpuTemperature, 2);
    for (std::size_t i = 0; i < history.size(); ++i) {
        // Index i holds sample 62 - i: the front is 62 and the back is 2.
        EXPECT_EQ(history[i].cpuTemperature, static_cast<std::int32_t>(62 - i));
    }
    // `full` still has its 61 entries with 1 at the back, so each snapshot owns its own history.
    EXPECT_EQ(full->history.back().cpuTemperature, 1) << "the earlier snapshot keeps its history";
}

TEST_F(HardwareStoresTest, StatisticsCountZeroButNotAMissingFan) {
    stores.SetThresholds({80, 0, 0, 0});
    // Worked example for CPU: the sum is 0+79+80+81 = 240 over 4 values. The minimum is 0 after
    // the first value, 79 replaces it, and 80 and 81 do not. 80 and 81 are at or above 80, so two
    // are over the threshold.
    const SampleValues samples[] = {
        {.cpu = 0, .board = 30, .fan = -1},
        {.cpu = 79, .board = 0, .fan = -1},
        {.cpu = 80, .board = 45, .fan = 1200},
        {.cpu = 81, .board = 40, .fan = 900},
    };
    for (const SampleValues& sample : samples) Store(RecordType::SensorSample, Sample(sample));
    const auto snapshot = stores.Snapshot();

    const TSensorStats& cpu = snapshot->stats[SensorIndex::CpuTemperature];
    EXPECT_EQ(cpu.sum, 240);
    EXPECT_EQ(cpu.count, 4);  // the 0 counts
    EXPECT_EQ(cpu.maximum, 81);
    EXPECT_EQ(cpu.minimum, 79);  // a minimum of 0 reads "none yet", so the next value replaces it
    EXPECT_EQ(cpu.threshold, 80);
    // Both 80 and 81 count, so reaching the threshold is enough.
    EXPECT_EQ(cpu.overThreshold, 2);

    const TSensorStats& fan = snapshot->stats[SensorIndex::CpuFan];
    // Only 1200 and 900 count; the two -1 fan values are skipped.
    EXPECT_EQ(fan.sum, 2100);
    EXPECT_EQ(fan.count, 2);  // -1 is no fan sensor
    EXPECT_EQ(fan.maximum, 1200);
    EXPECT_EQ(fan.minimum, 900);
    EXPECT_EQ(fan.overThreshold, 0);  // no threshold, nothing is over it

    const TSensorStats& board = snapshot->stats[SensorIndex::BoardOrBattery];
    // Board values are 30, 0, 45 and 40, and the battery stays 0, so all four count. The minimum
    // runs 30, then 0, then 45, which replaces a 0, then 40, so the result is 40.
    EXPECT_EQ(board.sum, 115);
    EXPECT_EQ(board.count, 4);
    EXPECT_EQ(board.minimum, 40);
}

TEST_F(HardwareStoresTest, SampleRefreshesBothPagesAndTellsTheObserver) {
    Observe();
    Store(RecordType::SensorSample, Sample({.board = 41, .battery = 29}));
    // Refreshes are posted messages, so they are only counted once the loop is pumped.
    loop.Pump();
    EXPECT_EQ(hardwareRefreshes, 1);
    EXPECT_EQ(temperatureRefreshes, 1);
    ASSERT_EQ(notices.size(), 1u);
    const SensorSnapshot& told = notices[0].snapshot;
    EXPECT_EQ(notices[0].update, SensorUpdate::Sample);
    EXPECT_TRUE(notices[0].alreadyStored) << "told after the snapshot was stored";
    // The board and the battery both travel raw, whatever the shared value holds.
    EXPECT_EQ(told.RawValue(DescriptorOf(WarningSensor::Board)), 41);
    EXPECT_EQ(told.RawValue(DescriptorOf(SensorIndex::BoardOrBattery, BoardOrBatteryMode::Battery)), 29);
    EXPECT_EQ(told.RawValue(DescriptorOf(WarningSensor::Cpu)), 50);
    EXPECT_EQ(told.values[SensorIndex::BoardOrBattery], 29);
    EXPECT_EQ(told.cpuUsage, 12);
    EXPECT_EQ(told.memoryLoad, 34);

    // Without a temperature page only the hardware page hears of it; without an observer nobody
    // is told, and the sample is still kept.
    stores.SetTemperaturePage(0);
    stores.SetSensorObserver({});
    Store(RecordType::SensorSample, Sample({}));
    loop.Pump();
    EXPECT_EQ(hardwareRefreshes, 2);
    EXPECT_EQ(temperatureRefreshes, 1);
    EXPECT_EQ(notices.size(), 1u);
    // Two samples are in the history, so the second sample was kept without an observer.
    EXPECT_EQ(stores.Snapshot()->history.size(), 2u);
}

// Every sample and every load update that is kept makes a new snapshot, numbered one past the one
// before, and the observer is told of exactly that snapshot.
TEST_F(HardwareStoresTest, EverySampleAndLoadUpdateMakesTheNextSnapshot) {
    Observe();
    // Load updates are Ignored unless this is set.
    stores.SetLoadUpdatesWanted(true);
    struct Step {
        RecordType type;
        std::vector<std::uint8_t> bytes;
        SensorUpdate update;
    };
    const Step steps[] = {
        {RecordType::SensorSample, Sample({.cpu = 45}), SensorUpdate::Sample},
        {RecordType::LoadUpdate, Loads(70, 20), SensorUpdate::Load},
        {RecordType::LoadUpdate, Loads(71, 21), SensorUpdate::Load},
        {RecordType::SensorSample, Sample({.cpu = 46}), SensorUpdate::Sample},
        {RecordType::LoadUpdate, Loads(72, 22), SensorUpdate::Load},
    };
    auto previous = stores.Snapshot();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Store(steps[i].type, steps[i].bytes), StoreOutcome::Accepted);
        const auto current = stores.Snapshot();
        EXPECT_NE(current, previous);
        // Each accepted sample or load update numbers its snapshot one past the previous one,
        // starting from 0.
        EXPECT_EQ(current->sequence, previous->sequence + 1);
        ASSERT_EQ(notices.size(), i + 1);
        EXPECT_EQ(notices.back().update, steps[i].update);
        EXPECT_EQ(notices.back().snapshot.sequence, current->sequence);
        EXPECT_TRUE(notices.back().alreadyStored);
        if (steps[i].update == SensorUpdate::Load) {
            // Only the loads are new: the sensors stay as the last sample left them.
            EXPECT_EQ(current->values, previous->values);
            EXPECT_EQ(current->history, previous->history);
            EXPECT_EQ(current->stats, previous->stats);
            EXPECT_NE(current->cpuUsage, previous->cpuUsage);
        }
        previous = current;
    }
    // Five steps from sequence 0 give 5; only the two samples added history entries.
    EXPECT_EQ(previous->sequence, 5u);
    EXPECT_EQ(previous->history.size(), 2u) << "load updates add nothing to the history";
    EXPECT_EQ(previous->cpuUsage, 72);
    EXPECT_EQ(previous->memoryLoad, 22);
}

// A reader keeps the snapshot it took: later samples, load updates, thresholds and rescans make
// new snapshots and leave it as it was.
TEST_F(HardwareStoresTest, ASnapshotHeldByAReaderNeverChanges) {
    stores.SetLoadUpdatesWanted(true);
    stores.SetThresholds({60, 0, 0, 0});
    Store(RecordType::SensorSample, Sample({.cpu = 65}));
    const auto held = stores.Snapshot();
    // A value copy of the held snapshot, compared field by field after every kind of change below.
    const SensorSnapshot copy = *held;

    Store(RecordType::SensorSample, Sample({.cpu = 90, .board = 20, .battery = 33, .fan = 800}));
    Store(RecordType::LoadUpdate, Loads(99, 98));
    stores.SetThresholds({70, 71, 72, 73});
    // Even a reset leaves the held snapshot as it was.
    stores.ResetHardwareStores();

    ExpectSameSnapshot(*held, copy);
    EXPECT_EQ(held->values[SensorIndex::CpuTemperature], 65);
    EXPECT_EQ(held->history.size(), 1u);
    EXPECT_EQ(held->thresholds, (SensorThresholds{60, 0, 0, 0}));

    const auto latest = stores.Snapshot();
    EXPECT_EQ(latest->values[SensorIndex::CpuTemperature], 90);
    // This sample's battery value of 33 is above zero, so the latest snapshot is in Battery mode.
    EXPECT_EQ(latest->boardOrBatteryMode, BoardOrBatteryMode::Battery);
    EXPECT_EQ(latest->history.size(), 2u);
    EXPECT_EQ(latest->cpuUsage, 99);
    // The latest snapshot carries the thresholds set after its sample.
    EXPECT_EQ(latest->thresholds, (SensorThresholds{70, 71, 72, 73}));
}

// New thresholds judge the same sample anew: no new sample, so no new number, no observer call and
// no page refresh. Later samples are counted against them.
TEST_F(HardwareStoresTest, NewThresholdsAreSetWithoutTellingTheObserver) {
    Observe();
    Store(RecordType::SensorSample, Sample({.cpu = 82, .graphics = 60, .disk = 35, .board = 40}));
    loop.Pump();
    const auto before = stores.Snapshot();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(before->HotSensors().empty()) << "no thresholds yet";

    const SensorThresholds thresholds{80, 85, 55, 75};
    // Swaps in a snapshot with the same sequence and values but new thresholds. It posts no
    // refresh and calls no observer.
    stores.SetThresholds(thresholds);
    loop.Pump();
    const auto after = stores.Snapshot();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(hardwareRefreshes, 1);
    EXPECT_EQ(temperatureRefreshes, 1);
    EXPECT_EQ(after->thresholds, thresholds);
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        // Threshold i belongs to warning sensor i, and DescriptorOf maps that sensor to its slot
        // in the statistics.
        EXPECT_EQ(after->stats[DescriptorOf(static_cast<WarningSensor>(i)).index].threshold, thresholds[i]) << i;
    }
    EXPECT_EQ(after->stats[SensorIndex::CpuFan].threshold, 0) << "the fan has no threshold";
    EXPECT_EQ(after->sequence, before->sequence);
    EXPECT_EQ(after->values, before->values);
    EXPECT_EQ(after->history, before->history);
    // CPU 82 reaches 80; graphics 60 < 85, disk 35 < 55 and board 40 < 75 do not, so only the CPU
    // is hot.
    EXPECT_EQ(after->HotSensors(), std::vector<WarningSensor>{WarningSensor::Cpu});
    // `before` still has empty thresholds, so the thresholds went into a new snapshot object.
    EXPECT_EQ(before->thresholds, SensorThresholds{}) << "the earlier snapshot keeps its thresholds";
    EXPECT_EQ(after->stats[SensorIndex::CpuTemperature].overThreshold, 0) << "the earlier sample is not recounted";

    // The thresholds carry over into the snapshots of later samples.
    Store(RecordType::SensorSample, Sample({.cpu = 82, .graphics = 85, .disk = 35, .board = 40}));
    const auto next = stores.Snapshot();
    EXPECT_EQ(next->thresholds, thresholds);
    EXPECT_EQ(next->stats[SensorIndex::CpuTemperature].overThreshold, 1);
    EXPECT_EQ(next->stats[SensorIndex::GraphicsTemperature].overThreshold, 1) << "at the threshold counts";
    EXPECT_EQ(next->stats[SensorIndex::DiskTemperature].overThreshold, 0);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].snapshot.thresholds, thresholds);
}

// A short sample is dropped whole: no zeros enter the values, the history or the statistics, and
// no new snapshot is made.
TEST_F(HardwareStoresTest, ShortSampleChangesNothing) {
    Observe();
    const auto before = stores.Snapshot();
    const auto sample = Sample({});
    // Lengths up to 347 bytes, all shorter than a full sample, are Dropped without making a new
    // snapshot.
    for (const std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{32}, std::size_t{347}}) {
        EXPECT_EQ(Store(RecordType::SensorSample, std::span(sample).first(length)), StoreOutcome::Dropped) << length;
        EXPECT_EQ(stores.Snapshot(), before) << length;
    }
    loop.Pump();
    const auto snapshot = stores.Snapshot();
    EXPECT_EQ(snapshot->sequence, 0u);
    EXPECT_EQ(snapshot->values, (std::array<std::int32_t, 5>{0, 0, 0, 0, -1}));
    EXPECT_EQ(snapshot->boardOrBatteryMode, BoardOrBatteryMode::NoSample);
    EXPECT_TRUE(snapshot->history.empty());
    EXPECT_EQ(snapshot->stats[SensorIndex::CpuTemperature].count, 0);
    // A dropped sample posts no refresh, even after the loop is pumped.
    EXPECT_EQ(hardwareRefreshes, 0);
    EXPECT_TRUE(notices.empty());

    // After a kept sample a short one leaves that sample's snapshot in place.
    ASSERT_EQ(Store(RecordType::SensorSample, sample), StoreOutcome::Accepted);
    const auto kept = stores.Snapshot();
    // A short sample after an accepted one leaves the accepted snapshot current and tells no one.
    EXPECT_EQ(Store(RecordType::SensorSample, std::span(sample).first(347)), StoreOutcome::Dropped);
    EXPECT_EQ(stores.Snapshot(), kept);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(HardwareStoresTest, LoadUpdatesCountOnlyWhileWanted) {
    Observe();
    const auto bytes = Loads(77, 66);
    const auto before = stores.Snapshot();

    // Not yet wanted, so a full load update is Ignored: no snapshot, no refresh, no notice.
    EXPECT_EQ(Store(RecordType::LoadUpdate, bytes), StoreOutcome::Ignored);
    loop.Pump();
    EXPECT_EQ(stores.Snapshot(), before);
    EXPECT_EQ(stores.Snapshot()->cpuUsage, 0);
    EXPECT_EQ(temperatureRefreshes, 0);
    EXPECT_TRUE(notices.empty());

    stores.SetLoadUpdatesWanted(true);
    // Wanted, but only 7 bytes long, so it is Dropped.
    EXPECT_EQ(Store(RecordType::LoadUpdate, std::span(bytes).first(7)), StoreOutcome::Dropped);
    EXPECT_EQ(stores.Snapshot(), before) << "a short update makes no snapshot";
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Store(RecordType::LoadUpdate, bytes), StoreOutcome::Accepted);
    loop.Pump();
    EXPECT_EQ(stores.Snapshot()->cpuUsage, 77);
    EXPECT_EQ(stores.Snapshot()->memoryLoad, 66);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].update, SensorUpdate::Load);
    EXPECT_EQ(notices[0].snapshot.cpuUsage, 77);
    EXPECT_EQ(notices[0].snapshot.memoryLoad, 66);
    // A load update refreshes only the temperature page.
    EXPECT_EQ(temperatureRefreshes, 1);
    EXPECT_EQ(hardwareRefreshes, 0);  // the hardware page waits for the next sample

    // Not wanted any more: ignored again.
    stores.SetLoadUpdatesWanted(false);
    const auto wanted = stores.Snapshot();
    EXPECT_EQ(Store(RecordType::LoadUpdate, Loads(10, 10)), StoreOutcome::Ignored);
    EXPECT_EQ(stores.Snapshot(), wanted);
    EXPECT_EQ(notices.size(), 1u);
}

// --- Derived flags ---

std::vector<std::uint8_t> OpticalWith(const char* name) {
    // The name under test goes in the third slot, behind a first drive, so the check has to look
    // beyond slot 0.
    TOpticalTable drives{};
    drives[0].productName.Set("DVD-ROM DH16NS");
    drives[2].productName.Set(name);
    return EncodeRecord(drives);
}

std::vector<std::uint8_t> NetCardWith(std::int32_t kind, const char* name) {
    // Card 0 is kind 0 with a name; card 1 carries the kind and name under test.
    TNetCardTable cards{};
    cards[0].kind = 0;
    cards[0].name.Set("Realtek PCIe GbE");
    cards[1].kind = kind;
    cards[1].name.Set(name);
    return EncodeRecord(cards);
}

std::vector<std::uint8_t> CameraWith(const char* name) {
    // The camera name goes in the second slot, leaving the first empty.
    TCameraTable cameras{};
    cameras[1].name.Set(name);
    return EncodeRecord(cameras);
}

struct FlagCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // A pointer to the flag getter, called on a fresh store in each case.
    bool (HardwareStores::*flag)() const;
    RecordType type;
    bool set;
};

TEST_F(HardwareStoresTest, DeviceRecordsSetTheirFlags) {
    // A wireless flag needs kind 1 and a non-empty name; kind 2 or an empty name leaves it off. A
    // camera counts only with a name. Of the optical names, the first two set the burner flag and
    // the BD-ROM name does not.
    const FlagCase cases[] = {
        {"burner", OpticalWith("HL-DT-ST DVD刻录机"), &HardwareStores::DiscBurnerPresent, RecordType::OpticalDrives,
         true},
        {"combo drive", OpticalWith("康宝 COMBO"), &HardwareStores::DiscBurnerPresent, RecordType::OpticalDrives, true},
        {"reader only", OpticalWith("BD-ROM"), &HardwareStores::DiscBurnerPresent, RecordType::OpticalDrives, false},
        {"wireless", NetCardWith(1, "Intel Wi-Fi 6 AX200"), &HardwareStores::WirelessPresent, RecordType::NetCards,
         true},
        {"wireless kind without a name", NetCardWith(1, ""), &HardwareStores::WirelessPresent, RecordType::NetCards,
         false},
        {"other kind", NetCardWith(2, "Bluetooth PAN"), &HardwareStores::WirelessPresent, RecordType::NetCards, false},
        {"camera", CameraWith("USB2.0 HD UVC WebCam"), &HardwareStores::CameraPresent, RecordType::Cameras, true},
        {"no camera", CameraWith(""), &HardwareStores::CameraPresent, RecordType::Cameras, false},
    };
    for (const FlagCase& c : cases) {
        // Fresh per case, since flags stay set once seen.
        HardwareStores fresh(loop);
        ASSERT_EQ(fresh.StoreHardwareRecord(static_cast<std::int32_t>(c.type), c.bytes), StoreOutcome::Accepted);
        EXPECT_EQ((fresh.*c.flag)(), c.set) << c.what;
    }
}

// Once seen, a burner, a wireless adapter or a camera stays for the run: neither a rescan nor a
// later record without one clears it.
TEST_F(HardwareStoresTest, DeviceFlagsStickAcrossARescan) {
    const FlagCase cases[] = {
        {"burner", OpticalWith("DVD刻录机"), &HardwareStores::DiscBurnerPresent, RecordType::OpticalDrives, true},
        {"wireless", NetCardWith(1, "Wi-Fi"), &HardwareStores::WirelessPresent, RecordType::NetCards, true},
        {"camera", CameraWith("WebCam"), &HardwareStores::CameraPresent, RecordType::Cameras, true},
    };
    for (const FlagCase& c : cases) {
        HardwareStores fresh(loop);
        const auto type = static_cast<std::int32_t>(c.type);
        fresh.StoreHardwareRecord(type, c.bytes);
        ASSERT_TRUE((fresh.*c.flag)()) << c.what;
        // A reset and then an all-zero record of the same size leave each flag set.
        fresh.ResetHardwareStores();
        fresh.StoreHardwareRecord(type, std::vector<std::uint8_t>(c.bytes.size(), 0));
        EXPECT_TRUE((fresh.*c.flag)()) << c.what;
    }
}

TEST_F(HardwareStoresTest, FeatureFlagsFollowTheLatestFeatureRecord) {
    struct Step {
        std::int32_t graphics;
        std::int32_t bluetooth;
        bool discrete;
        bool hasBluetooth;
    };
    // Graphics configurations 0 and 2 set the discrete flag and 1 and 3 clear it; a Bluetooth
    // value of 1 sets that flag and 0 or 2 clears it.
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
        // Unlike the device flags, both feature flags follow the most recent accepted Features
        // record.
        ASSERT_EQ(Store(RecordType::Features, EncodeRecord(features)), StoreOutcome::Accepted);
        EXPECT_EQ(stores.DiscreteGraphicsPresent(), step.discrete) << step.graphics;
        EXPECT_EQ(stores.BluetoothPresent(), step.hasBluetooth) << step.bluetooth;
    }
    // A short record leaves them as they were.
    EXPECT_EQ(Store(RecordType::Features, Pattern(1027, 0)), StoreOutcome::Dropped);
    EXPECT_FALSE(stores.DiscreteGraphicsPresent());
    EXPECT_TRUE(stores.BluetoothPresent());
}

// --- Disk health reply ---

TEST_F(HardwareStoresTest, DiskHealthReplyGoesToTheWaitingRequesterOnly) {
    TSmartReply sent{};
    sent.attributeCount = 2;
    sent.attributeIds[1] = 194u;
    sent.attributeNames[1].Set("温度");
    const auto bytes = EncodeRecord(sent);

    // With no open request the reply is Dropped.
    EXPECT_EQ(Store(RecordType::SmartReply, bytes), StoreOutcome::Dropped);  // nobody waits

    TSmartReply buffer{};
    // Open hands the stores the caller's buffer, and a reply is written there only while the
    // request is open.
    auto waiter = stores.SmartReply().Open(buffer);
    ASSERT_TRUE(waiter.has_value());
    // A reply one byte too short is Dropped and the buffer stays zeroed.
    EXPECT_EQ(Store(RecordType::SmartReply, std::span(bytes).first(7279)), StoreOutcome::Dropped);
    EXPECT_EQ(buffer.attributeCount, 0);
    EXPECT_EQ(Store(RecordType::SmartReply, bytes), StoreOutcome::Accepted);
    // After an accepted reply, Wait reports success and the buffer holds the sent attributes.
    EXPECT_TRUE(waiter->Wait({}));
    EXPECT_EQ(buffer.attributeCount, 2);
    EXPECT_EQ(buffer.attributeIds[1], 194u);
    EXPECT_EQ(buffer.attributeNames[1].Text(), "温度");
}

}  // namespace
}  // namespace tessel
