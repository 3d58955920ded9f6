#pragma once
// The program's copy of everything the hardware service reported: one store per record type, the
// sensor state (handed out as immutable snapshots), and the flags derived on arrival. One object
// holds it all; the program session owns it, tests and fuzzers make their own.
//
// Written only on the thread that runs the message loop (the main thread), by StoreHardwareRecord
// and ResetHardwareStores (and SetThresholds when the settings change); readers on that thread use
// the read accessors and test every text field for presence. The one hand-over to another thread
// is the disk health reply.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/MessageLoop.h"
#include "service/HardwareEnvelope.h"
#include "service/HardwareRecords.h"
#include "service/SensorSnapshot.h"
#include "service/SmartReplySlot.h"

namespace tessel {

/// Posted (both parameters 0) to the hardware page and the temperature page after a sensor sample,
/// and to the temperature page after a load update.
inline constexpr std::uint32_t kPageRefreshMessage = platform::WM_USER + 0x94;

/// What changed the sensor snapshot.
enum class SensorUpdate { Sample, Load };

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
    /// Called on every new snapshot, right after it was stored; empty: nobody is told.
    void SetSensorObserver(std::function<void(const SensorSnapshot&, SensorUpdate)> observer) {
        m_sensorObserver = std::move(observer);
    }
    /// Whether the loads between samples are kept (someone shows them: the shared block). Without,
    /// a load update is ignored: the next sample brings both values anyway.
    void SetLoadUpdatesWanted(bool wanted) { m_loadUpdatesWanted = wanted; }
    /// The warning thresholds the statistics count against (from the settings).
    void SetThresholds(const SensorThresholds& thresholds);

    /// The sensors as of the latest sample or load update; never null.
    std::shared_ptr<const SensorSnapshot> Snapshot() const { return m_snapshot; }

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

    // Read accessors of the fixed stores (zero until their record arrives), the device lists (in
    // the order the service sent them) and the derived flags. The first three flags, once set, stay
    // set for the run (a rescan does not clear them); the last two follow the latest features record.
    const TSummaryParams& SummaryParams() const { return m_summaryParams; }
    const TCpuParams& CpuParams() const { return m_cpuParams; }
    const TMotherboardParams& MotherboardParams() const { return m_motherboardParams; }
    const TVideoCardTable& VideoCardParams() const { return m_videoCardParams; }
    const TMonitorTable& MonitorParams() const { return m_monitorParams; }
    const TMemoryTable& MemoryParams() const { return m_memoryParams; }
    const THarddiskTable& HarddiskParams() const { return m_harddiskParams; }
    const TOpticalTable& OpticalParams() const { return m_opticalParams; }
    const TSoundCardTable& SoundCardParams() const { return m_soundCardParams; }
    const TNetCardTable& NetCardParams() const { return m_netCardParams; }
    const TInputDeviceTable& InputDeviceParams() const { return m_inputDeviceParams; }
    const TCameraTable& CameraParams() const { return m_cameraParams; }
    const TBatteryParams& BatteryParams() const { return m_batteryParams; }
    const THealthParams& HealthParams() const { return m_healthParams; }
    const Type19Record& Type19() const { return m_type19Record; }
    const TOnboardDevices& OnboardDevices() const { return m_onboardDevices; }
    const TFeatureParams& FeatureParams() const { return m_featureParams; }
    const Type23Record& Type23() const { return m_type23Record; }
    const TDisplayAdapterTable& DisplayAdapterParams() const { return m_displayAdapterParams; }
    const PhysicalDiskTable& HarddiskParams2() const { return m_harddiskParams2; }
    const std::vector<TPciDeviceParams>& PciDeviceList() const { return m_pciDeviceList; }
    const std::vector<TUsbDeviceParams>& UsbDeviceList() const { return m_usbDeviceList; }
    bool DiscBurnerPresent() const { return m_discBurnerPresent; }
    bool WirelessPresent() const { return m_wirelessPresent; }
    bool CameraPresent() const { return m_cameraPresent; }
    bool DiscreteGraphicsPresent() const { return m_discreteGraphicsPresent; }
    bool BluetoothPresent() const { return m_bluetoothPresent; }

private:
    StoreOutcome StoreSensorSample(std::span<const std::uint8_t> bytes);
    void Publish(SensorSnapshot snapshot, SensorUpdate update);
    StoreOutcome StoreLoadUpdate(std::span<const std::uint8_t> bytes);
    StoreOutcome StoreMotherboard(std::span<const std::uint8_t> bytes);
    static void AddToStatistics(SensorSnapshot& snapshot);
    void PostRefresh(platform::WindowHandle window);

    platform::MessageLoop& m_loop;
    platform::WindowHandle m_hardwarePage = 0;
    platform::WindowHandle m_temperaturePage = 0;
    std::function<void(const SensorSnapshot&, SensorUpdate)> m_sensorObserver;
    bool m_loadUpdatesWanted = false;
    std::shared_ptr<const SensorSnapshot> m_snapshot = std::make_shared<const SensorSnapshot>();
    SmartReplySlot m_smartReply;
    // Set by a registration: the next list record of each kind starts its list afresh.
    bool m_pciListFromEarlierDetection = false;
    bool m_usbListFromEarlierDetection = false;

    TSummaryParams m_summaryParams{};
    TCpuParams m_cpuParams{};
    TMotherboardParams m_motherboardParams{};
    TVideoCardTable m_videoCardParams{};
    TMonitorTable m_monitorParams{};
    TMemoryTable m_memoryParams{};
    THarddiskTable m_harddiskParams{};
    TOpticalTable m_opticalParams{};
    TSoundCardTable m_soundCardParams{};
    TNetCardTable m_netCardParams{};
    TInputDeviceTable m_inputDeviceParams{};
    TCameraTable m_cameraParams{};
    TBatteryParams m_batteryParams{};
    THealthParams m_healthParams{};
    Type19Record m_type19Record{};
    TOnboardDevices m_onboardDevices{};
    TFeatureParams m_featureParams{};
    Type23Record m_type23Record{};
    TDisplayAdapterTable m_displayAdapterParams{};
    PhysicalDiskTable m_harddiskParams2{};
    std::vector<TPciDeviceParams> m_pciDeviceList;
    std::vector<TUsbDeviceParams> m_usbDeviceList;
    bool m_discBurnerPresent = false;
    bool m_wirelessPresent = false;
    bool m_cameraPresent = false;
    bool m_discreteGraphicsPresent = false;
    bool m_bluetoothPresent = false;
};

}  // namespace tessel
