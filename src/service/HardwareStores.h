#pragma once
// The program's copy of everything the hardware service reported: one store per record type, the
// current sensor values with their history and statistics, and the flags derived on arrival. One
// object holds it all; the program keeps it in its global state, tests and fuzzers make their own.
//
// Written only on the thread that runs the message loop (the main thread), by StoreHardwareRecord
// and ResetHardwareStores; readers on that thread read the public stores directly and test every
// text field for presence. The options code sets the warning thresholds, the disk health window may
// fill the physical disk table. The one hand-over to another thread is the disk health reply.
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/MessageLoop.h"
#include "service/HardwareEnvelope.h"
#include "service/HardwareRecords.h"
#include "service/SharedMonitorValues.h"
#include "service/SmartReplySlot.h"

namespace tessel {

/// Posted (both parameters 0) to the hardware page and the temperature page after a sensor sample,
/// and to the temperature page after a load update.
inline constexpr std::uint32_t kPageRefreshMessage = platform::WM_USER + 0x94;

/// Samples kept in the sensor history.
inline constexpr std::size_t kSensorHistoryLength = 61;

/// Indexes of the current sensor values and of their statistics.
struct SensorIndex {
    enum : std::size_t { CpuTemperature, GraphicsTemperature, DiskTemperature, BoardOrBattery, CpuFan, Count };
};

/// What the board-or-battery value holds.
enum class BoardOrBatteryMode : std::int32_t { NoSample = 0, Board = 1, Battery = 2 };

/// One entry of the sensor history: the raw values of a sample, board and battery apart.
struct SensorHistorySample {
    std::int32_t cpuTemperature = 0;
    std::int32_t graphicsTemperature = 0;
    std::int32_t diskTemperature = 0;
    std::int32_t boardTemperature = 0;
    std::int32_t batteryTemperature = 0;
    std::int32_t cpuFan = 0;
    bool operator==(const SensorHistorySample&) const = default;
};

/// The run's statistics of one sensor value.
struct TSensorStats {
    std::int64_t sum = 0;    // of accepted values
    std::int32_t count = 0;  // accepted values
    std::int32_t maximum = 0;
    std::int32_t minimum = 0;        // 0 = none yet
    std::int32_t threshold = 0;      // warning threshold; 0 = none
    std::int32_t overThreshold = 0;  // values at or above the threshold
    bool operator==(const TSensorStats&) const = default;
};

/// What StoreHardwareRecord did with a record.
enum class StoreOutcome {
    Accepted,  // copied into its store or acted on
    Dropped,   // a type the stores keep, but its length breaks the type's rule: the store is unchanged
    Ignored,   // nothing for the stores (failure reports, link control codes, unknown types)
};

class HardwareStores {
public:
    /// `loop` carries the refresh messages to the pages.
    explicit HardwareStores(platform::MessageLoop& loop);
    HardwareStores(const HardwareStores&) = delete;
    HardwareStores& operator=(const HardwareStores&) = delete;

    /// Receivers of the refresh message; 0 while the page does not exist.
    void SetHardwarePage(platform::WindowHandle window) { m_hardwarePage = window; }
    void SetTemperaturePage(platform::WindowHandle window) { m_temperaturePage = window; }
    /// The shared monitor block while it is mapped; null when it is not (or no longer).
    void SetSharedMonitor(SharedMonitorValues* block) { m_sharedMonitor = block; }

    /// Applies the acceptance rule of the record's type and copies it into its store, deriving the
    /// sensor state and the flags on the way. Envelopes that report a link failure are ignored.
    /// The registration record (type 1) is noted too: the device lists of the detection that
    /// follows replace those of an earlier one, so a detection after a reconnection lists every
    /// device once.
    StoreOutcome StoreHardwareRecord(const THardwareEnvelope& envelope);
    StoreOutcome StoreHardwareRecord(std::int32_t type, std::span<const std::uint8_t> bytes);

    /// Before a rescan: zeroes every fixed store and empties the device lists. The sensor state, its
    /// history and statistics and the derived flags stay.
    void ResetHardwareStores();

    /// Where the disk health worker waits for its reply.
    SmartReplySlot& SmartReply() { return m_smartReply; }

    /// The names of the on-board devices the board record counts (at most 8; absent ones as "").
    std::vector<std::string> OnboardDeviceNames() const;

    // Fixed stores, zero until their record arrives.
    TSummaryParams g_SummaryParams{};
    TCpuParams g_CpuParams{};
    TMotherboardParams g_MotherboardParams{};
    TVideoCardTable g_VideoCardParams{};
    TMonitorTable g_MonitorParams{};
    TMemoryTable g_MemoryParams{};
    THarddiskTable g_HarddiskParams{};
    TOpticalTable g_OpticalParams{};
    TSoundCardTable g_SoundCardParams{};
    TNetCardTable g_NetCardParams{};
    TInputDeviceTable g_InputDeviceParams{};
    TCameraTable g_CameraParams{};
    TBatteryParams g_BatteryParams{};
    THealthParams g_HealthParams{};
    Type19Record g_Type19Record{};
    TOnboardDevices g_OnboardDevices{};
    TFeatureParams g_FeatureParams{};
    Type23Record g_Type23Record{};
    TDisplayAdapterTable g_DisplayAdapterParams{};
    PhysicalDiskTable g_HarddiskParams2{};

    // Device lists, in the order the service sent them.
    std::vector<TPciDeviceParams> g_PciDeviceList;
    std::vector<TUsbDeviceParams> g_UsbDeviceList;

    // Sensor state. The fan starts at -1: no fan sensor until a sample says otherwise.
    std::array<std::int32_t, SensorIndex::Count> g_SensorValues{0, 0, 0, 0, -1};
    BoardOrBatteryMode g_BoardOrBatteryMode = BoardOrBatteryMode::NoSample;
    std::int32_t g_CpuUsage = 0;
    std::int32_t g_MemoryLoad = 0;
    BatteryStatus g_BatteryStatus{};
    /// Newest first, at most kSensorHistoryLength samples.
    std::deque<SensorHistorySample> g_SensorHistory;
    std::array<TSensorStats, SensorIndex::Count> g_SensorStats{};

    // Derived flags. The first three, once set, stay set for the run (a rescan does not clear them);
    // the last two follow the latest machine features record.
    bool g_DiscBurnerPresent = false;
    bool g_WirelessPresent = false;
    bool g_CameraPresent = false;
    bool g_DiscreteGraphicsPresent = false;
    bool g_BluetoothPresent = false;

private:
    StoreOutcome StoreSensorSample(std::span<const std::uint8_t> bytes);
    StoreOutcome StoreLoadUpdate(std::span<const std::uint8_t> bytes);
    StoreOutcome StoreMotherboard(std::span<const std::uint8_t> bytes);
    void AddToStatistics();
    void PostRefresh(platform::WindowHandle window);

    platform::MessageLoop& m_loop;
    platform::WindowHandle m_hardwarePage = 0;
    platform::WindowHandle m_temperaturePage = 0;
    SharedMonitorValues* m_sharedMonitor = nullptr;
    SmartReplySlot m_smartReply;
    // Set by a registration: the next list record of each kind starts its list afresh.
    bool m_pciListFromEarlierDetection = false;
    bool m_usbListFromEarlierDetection = false;
};

}  // namespace tessel
