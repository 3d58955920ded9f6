/*
 * Keeps the latest copy of each hardware record from the service and the live sensor snapshot.
 * StoreHardwareRecord dispatches on the type code. Fixed-size records are copied whole when long
 * enough. PCI and USB lists are appended, and after a registration the next list replaces the old
 * one. Sensor samples and load updates build a new immutable snapshot, publish it to the observer
 * and post refresh messages to the hardware and temperature pages. Each call reports whether the
 * record was stored, dropped as malformed, or not kept.
 */
#include "service/HardwareStores.h"

#include <algorithm>

#include "base/Log.h"

namespace tessel {

namespace {

// A fixed store takes the first bytes of a record that is at least as long as the store.
template <typename Store>
StoreOutcome CopyFixed(Store& store, std::span<const std::uint8_t> bytes) {
    // DecodeRecord yields nothing when there are fewer bytes than the Store has, and it ignores
    // any extra bytes. For a TVideoCardTable (6120 bytes), 6000 bytes are dropped, while 6200
    // bytes store the first 6120.
    const auto record = DecodeRecord<Store>(bytes);
    if (!record) return StoreOutcome::Dropped;
    store = *record;
    return StoreOutcome::Accepted;
}

// A list record adds its items at the end, unless the list still holds the devices of an earlier
// detection: then the new detection's list replaces them.
template <typename Item>
StoreOutcome AppendList(std::vector<Item>& list, bool& fromEarlierDetection, std::span<const std::uint8_t> bytes) {
    // Empty lists and lengths that are not an exact multiple are dropped whole. For PCI, 1424
    // bytes give two items and 1500 bytes give none. A dropped list leaves the flag set, so the
    // old devices stay until a valid list arrives.
    auto items = DecodeRecordList<Item>(bytes);
    if (!items) return StoreOutcome::Dropped;
    if (fromEarlierDetection) {
        list.clear();
        fromEarlierDetection = false;
    }
    list.insert(list.end(), items->begin(), items->end());
    return StoreOutcome::Accepted;
}

bool NamesDiscBurner(const TOpticalParams& drive) {
    // An absent name never marks a burner.
    if (!drive.productName.Present()) return false;
    // Compared as UTF-8: a search in the code page 936 bytes could match across two characters.
    const std::string name = drive.productName.Text();
    return name.find("刻录机") != std::string::npos || name.find("康宝") != std::string::npos;
}

}  // namespace

HardwareStores::HardwareStores(platform::MessageLoop& loop) : m_loop(loop) {}

StoreOutcome HardwareStores::StoreHardwareRecord(const THardwareEnvelope& envelope) {
    if (envelope.status != EnvelopeStatus::Record) return StoreOutcome::Ignored;
    return StoreHardwareRecord(envelope.type, envelope.Bytes());
}

StoreOutcome HardwareStores::StoreHardwareRecord(std::int32_t type, std::span<const std::uint8_t> bytes) {
    // Stays Ignored for the link and control types listed at the end, and for any code outside the
    // switch, since it has no default.
    StoreOutcome outcome = StoreOutcome::Ignored;
    switch (static_cast<RecordType>(type)) {
        case RecordType::Registration:
            // A new connection to the service; the detection it runs lists every device again.
            m_pciListFromEarlierDetection = true;
            m_usbListFromEarlierDetection = true;
            outcome = StoreOutcome::Accepted;
            break;
        case RecordType::SensorSample:
            outcome = StoreSensorSample(bytes);
            break;
        case RecordType::Summary:
            outcome = CopyFixed(m_summaryParams, bytes);
            break;
        case RecordType::Cpu:
            outcome = CopyFixed(m_cpuParams, bytes);
            break;
        case RecordType::Motherboard:
            outcome = StoreMotherboard(bytes);
            break;
        case RecordType::VideoCards:
            outcome = CopyFixed(m_videoCardParams, bytes);
            break;
        case RecordType::Monitors:
            outcome = CopyFixed(m_monitorParams, bytes);
            break;
        case RecordType::MemoryModules:
            outcome = CopyFixed(m_memoryParams, bytes);
            break;
        case RecordType::Harddisks:
            outcome = CopyFixed(m_harddiskParams, bytes);
            break;
        case RecordType::OpticalDrives:
            outcome = CopyFixed(m_opticalParams, bytes);
            // All four table entries are checked. The flag is only ever raised here, and
            // ResetHardwareStores does not clear it.
            if (outcome == StoreOutcome::Accepted && std::ranges::any_of(m_opticalParams, NamesDiscBurner)) {
                m_discBurnerPresent = true;
            }
            break;
        case RecordType::SoundCards:
            outcome = CopyFixed(m_soundCardParams, bytes);
            break;
        case RecordType::NetCards:
            outcome = CopyFixed(m_netCardParams, bytes);
            if (outcome == StoreOutcome::Accepted &&
                std::ranges::any_of(m_netCardParams, [](const TNetCardParams& card) {
                    // A card counts as wireless only when its name is present and its kind is 1.
                    return card.name.Present() && card.kind == kWirelessNetCard;
                })) {
                m_wirelessPresent = true;
            }
            break;
        case RecordType::InputDevices:
            outcome = CopyFixed(m_inputDeviceParams, bytes);
            break;
        case RecordType::Cameras:
            outcome = CopyFixed(m_cameraParams, bytes);
            if (outcome == StoreOutcome::Accepted &&
                std::ranges::any_of(m_cameraParams,
                                    [](const TCameraParams& camera) { return camera.name.Present(); })) {
                m_cameraPresent = true;
            }
            break;
        case RecordType::Battery:
            outcome = CopyFixed(m_batteryParams, bytes);
            break;
        case RecordType::PciDevices:
            outcome = AppendList(m_pciDeviceList, m_pciListFromEarlierDetection, bytes);
            break;
        case RecordType::Health:
            outcome = CopyFixed(m_healthParams, bytes);
            break;
        case RecordType::Type19:
            outcome = CopyFixed(m_type19Record, bytes);
            break;
        case RecordType::OnboardDevices:
            outcome = CopyFixed(m_onboardDevices, bytes);
            break;
        case RecordType::LoadUpdate:
            outcome = StoreLoadUpdate(bytes);
            break;
        case RecordType::Features:
            outcome = CopyFixed(m_featureParams, bytes);
            // Unlike the presence flags above, these two are reassigned on every accepted features
            // record, so they can also go back to false.
            if (outcome == StoreOutcome::Accepted) {
                const std::int32_t graphics = m_featureParams.graphicsConfiguration;
                m_discreteGraphicsPresent = graphics == 0 || graphics == 2;
                m_bluetoothPresent = m_featureParams.bluetooth == 1;
            }
            break;
        case RecordType::Type23:
            outcome = CopyFixed(m_type23Record, bytes);
            break;
        case RecordType::UsbDevices:
            outcome = AppendList(m_usbDeviceList, m_usbListFromEarlierDetection, bytes);
            break;
        case RecordType::DisplayAdapters:
            outcome = CopyFixed(m_displayAdapterParams, bytes);
            break;
        case RecordType::HarddiskTable:
            outcome = CopyFixed(m_harddiskParams2, bytes);
            break;
        case RecordType::SmartReply:
            // The SMART reply is handed on whole, and Deliver's result decides between Accepted
            // and Dropped.
            outcome = m_smartReply.Deliver(bytes) ? StoreOutcome::Accepted : StoreOutcome::Dropped;
            break;
        // These types are recognised but nothing here keeps them, so the outcome stays Ignored.
        case RecordType::Progress:
        case RecordType::Challenge:
        case RecordType::DriverWarning:
        case RecordType::ServiceBusy:
        case RecordType::ServiceNotBusy:
        case RecordType::DetectionFinished:
            break;
    }
    TESSEL_TRACE("records", "type " << type << ", " << bytes.size() << " bytes: "
                                    << (outcome == StoreOutcome::Accepted  ? "stored"
                                        : outcome == StoreOutcome::Dropped ? "dropped"
                                                                           : "not kept"));
    return outcome;
}

StoreOutcome HardwareStores::StoreMotherboard(std::span<const std::uint8_t> bytes) {
    // Too short means dropped, and the stored record stays as it was.
    auto record = DecodeRecord<TMotherboardParams>(bytes);
    if (!record) return StoreOutcome::Dropped;
    // The last four bytes are ours; what the service sends there is not taken.
    record->programSlot = m_motherboardParams.programSlot;
    // Readers index the eight on-board names with this count.
    record->onboardCount = std::clamp<std::int32_t>(record->onboardCount, 0, kMaxOnboardDevices);
    m_motherboardParams = *record;
    return StoreOutcome::Accepted;
}

// A sample shorter than its layout is dropped whole: taking part of it would put zeros (for the
// missing fan: a fan at 0 rpm) into the current values and the statistics.
StoreOutcome HardwareStores::StoreSensorSample(std::span<const std::uint8_t> bytes) {
    const auto sample = DecodeRecord<SensorSample>(bytes);
    if (!sample) return StoreOutcome::Dropped;

    // m_snapshot points to a const snapshot. The changes go into a copy that replaces it, so
    // anyone holding the previous pointer keeps a consistent view.
    SensorSnapshot snapshot = *m_snapshot;
    snapshot.values[SensorIndex::CpuTemperature] = sample->cpuTemperature;
    snapshot.values[SensorIndex::GraphicsTemperature] = sample->graphicsTemperature;
    snapshot.values[SensorIndex::DiskTemperature] = sample->diskTemperature;
    // One value serves the board or the battery: the battery's when it has a sensor.
    if (sample->batteryTemperature < 1) {
        snapshot.values[SensorIndex::BoardOrBattery] = sample->boardTemperature;
        snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    } else {
        snapshot.values[SensorIndex::BoardOrBattery] = sample->batteryTemperature;
        snapshot.boardOrBatteryMode = BoardOrBatteryMode::Battery;
    }
    snapshot.values[SensorIndex::CpuFan] = sample->cpuFan;
    snapshot.cpuUsage = sample->cpuUsage;
    snapshot.memoryLoad = sample->memoryLoad;
    snapshot.battery = sample->battery;

    // History is newest first. Trimming from the back drops the oldest entries once it exceeds
    // kSensorHistoryLength.
    snapshot.history.push_front({
        .cpuTemperature = sample->cpuTemperature,
        .graphicsTemperature = sample->graphicsTemperature,
        .diskTemperature = sample->diskTemperature,
        .boardTemperature = sample->boardTemperature,
        .batteryTemperature = sample->batteryTemperature,
        .cpuFan = sample->cpuFan,
    });
    while (snapshot.history.size() > kSensorHistoryLength) snapshot.history.pop_back();

    // Statistics are updated on the copy before publishing, so the observer sees them together
    // with the new values.
    AddToStatistics(snapshot);
    Publish(std::move(snapshot), SensorUpdate::Sample);
    PostRefresh(m_hardwarePage);
    PostRefresh(m_temperaturePage);
    return StoreOutcome::Accepted;
}

void HardwareStores::Publish(SensorSnapshot snapshot, SensorUpdate update) {
    // The sequence rises by one on each publish, so observers can tell snapshots apart. The
    // observer is called synchronously, after the pointer is replaced.
    ++snapshot.sequence;
    m_snapshot = std::make_shared<const SensorSnapshot>(std::move(snapshot));
    if (m_sensorObserver) m_sensorObserver(*m_snapshot, update);
}

void HardwareStores::SetThresholds(const SensorThresholds& thresholds) {
    SensorSnapshot snapshot = *m_snapshot;
    snapshot.thresholds = thresholds;
    // The thresholds are ordered by WarningSensor, and DescriptorOf maps each one to its stats
    // slot.
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        snapshot.stats[DescriptorOf(static_cast<WarningSensor>(i)).index].threshold = thresholds[i];
    }
    // The same moment of the sensors, judged anew: no new sample, so no one is told.
    m_snapshot = std::make_shared<const SensorSnapshot>(std::move(snapshot));
}

// A negative value means "no sensor" and stays out; a 0 counts.
void HardwareStores::AddToStatistics(SensorSnapshot& snapshot) {
    // Only values of 0 or more count. A minimum of 0 is taken as unset, so readings 0 then 35
    // leave minimum 35. A value equal to the threshold counts as over it: threshold 80 and value
    // 80 add one. A threshold of 0 or less counts nothing.
    for (std::size_t i = 0; i < SensorIndex::Count; ++i) {
        const std::int32_t value = snapshot.values[i];
        if (value < 0) continue;
        TSensorStats& stats = snapshot.stats[i];
        stats.sum += value;
        ++stats.count;
        if (value > stats.maximum) stats.maximum = value;
        if (stats.minimum == 0 || value < stats.minimum) stats.minimum = value;
        if (stats.threshold > 0 && value >= stats.threshold) ++stats.overThreshold;
    }
}

// The loads between samples are for the desk band and the floating monitor; without the shared
// block nobody shows them, and the next sample brings both values anyway. A short update is
// dropped: one value without the other is not what the service sends.
StoreOutcome HardwareStores::StoreLoadUpdate(std::span<const std::uint8_t> bytes) {
    const auto update = DecodeRecord<LoadUpdate>(bytes);
    if (!update) return StoreOutcome::Dropped;
    // The length is checked first, so a short update is reported as dropped even when load updates
    // are not wanted.
    if (!m_loadUpdatesWanted) return StoreOutcome::Ignored;
    SensorSnapshot snapshot = *m_snapshot;
    snapshot.cpuUsage = update->cpuUsage;
    snapshot.memoryLoad = update->memoryLoad;
    Publish(std::move(snapshot), SensorUpdate::Load);
    PostRefresh(m_temperaturePage);
    return StoreOutcome::Accepted;
}

void HardwareStores::PostRefresh(platform::WindowHandle window) {
    // A handle of 0 means no page to tell, and nothing is posted.
    if (window == 0) return;
    TESSEL_TRACE("messages", "post 0x" << std::hex << kPageRefreshMessage << std::dec << " to window " << window);
    m_loop.PostMessage(window, kPageRefreshMessage);
}

// Clears every record and both lists. The sensor snapshot, the presence flags and the SMART reply
// are not touched here.
void HardwareStores::ResetHardwareStores() {
    m_summaryParams = {};
    m_cpuParams = {};
    m_motherboardParams = {};  // the program's slot too
    m_onboardDevices = {};
    m_memoryParams = {};
    m_harddiskParams = {};
    m_videoCardParams = {};
    m_displayAdapterParams = {};
    m_monitorParams = {};
    m_batteryParams = {};
    m_opticalParams = {};
    m_netCardParams = {};
    m_soundCardParams = {};
    m_inputDeviceParams = {};
    m_cameraParams = {};
    m_featureParams = {};
    m_healthParams = {};
    m_type19Record = {};
    m_type23Record = {};
    m_harddiskParams2 = {};
    m_pciDeviceList.clear();
    // shrink_to_fit also gives back the memory of a long device list.
    m_pciDeviceList.shrink_to_fit();
    m_usbDeviceList.clear();
    m_usbDeviceList.shrink_to_fit();
    m_pciListFromEarlierDetection = false;
    m_usbListFromEarlierDetection = false;
}

std::vector<std::string> HardwareStores::OnboardDeviceNames() const {
    // The count comes from the motherboard record and the names from the separate on-board record.
    // Clamping keeps the index within the eight names; with a count of 3, the first three names
    // are returned.
    const auto count =
        static_cast<std::size_t>(std::clamp<std::int32_t>(m_motherboardParams.onboardCount, 0, kMaxOnboardDevices));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) names.push_back(m_onboardDevices[i].Text());
    return names;
}

}  // namespace tessel
