#include "service/HardwareStores.h"

#include <algorithm>

#include "base/Log.h"

namespace tessel {

namespace {

// A fixed store takes the first bytes of a record that is at least as long as the store.
template <typename Store>
StoreOutcome CopyFixed(Store& store, std::span<const std::uint8_t> bytes) {
    const auto record = DecodeRecord<Store>(bytes);
    if (!record) return StoreOutcome::Dropped;
    store = *record;
    return StoreOutcome::Accepted;
}

// A list record adds its items at the end, unless the list still holds the devices of an earlier
// detection: then the new detection's list replaces them.
template <typename Item>
StoreOutcome AppendList(std::vector<Item>& list, bool& fromEarlierDetection, std::span<const std::uint8_t> bytes) {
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
            outcome = CopyFixed(g_SummaryParams, bytes);
            break;
        case RecordType::Cpu:
            outcome = CopyFixed(g_CpuParams, bytes);
            break;
        case RecordType::Motherboard:
            outcome = StoreMotherboard(bytes);
            break;
        case RecordType::VideoCards:
            outcome = CopyFixed(g_VideoCardParams, bytes);
            break;
        case RecordType::Monitors:
            outcome = CopyFixed(g_MonitorParams, bytes);
            break;
        case RecordType::MemoryModules:
            outcome = CopyFixed(g_MemoryParams, bytes);
            break;
        case RecordType::Harddisks:
            outcome = CopyFixed(g_HarddiskParams, bytes);
            break;
        case RecordType::OpticalDrives:
            outcome = CopyFixed(g_OpticalParams, bytes);
            if (outcome == StoreOutcome::Accepted && std::ranges::any_of(g_OpticalParams, NamesDiscBurner)) {
                g_DiscBurnerPresent = true;
            }
            break;
        case RecordType::SoundCards:
            outcome = CopyFixed(g_SoundCardParams, bytes);
            break;
        case RecordType::NetCards:
            outcome = CopyFixed(g_NetCardParams, bytes);
            if (outcome == StoreOutcome::Accepted &&
                std::ranges::any_of(g_NetCardParams, [](const TNetCardParams& card) {
                    return card.name.Present() && card.kind == kWirelessNetCard;
                })) {
                g_WirelessPresent = true;
            }
            break;
        case RecordType::InputDevices:
            outcome = CopyFixed(g_InputDeviceParams, bytes);
            break;
        case RecordType::Cameras:
            outcome = CopyFixed(g_CameraParams, bytes);
            if (outcome == StoreOutcome::Accepted &&
                std::ranges::any_of(g_CameraParams,
                                    [](const TCameraParams& camera) { return camera.name.Present(); })) {
                g_CameraPresent = true;
            }
            break;
        case RecordType::Battery:
            outcome = CopyFixed(g_BatteryParams, bytes);
            break;
        case RecordType::PciDevices:
            outcome = AppendList(g_PciDeviceList, m_pciListFromEarlierDetection, bytes);
            break;
        case RecordType::Health:
            outcome = CopyFixed(g_HealthParams, bytes);
            break;
        case RecordType::Type19:
            outcome = CopyFixed(g_Type19Record, bytes);
            break;
        case RecordType::OnboardDevices:
            outcome = CopyFixed(g_OnboardDevices, bytes);
            break;
        case RecordType::LoadUpdate:
            outcome = StoreLoadUpdate(bytes);
            break;
        case RecordType::Features:
            outcome = CopyFixed(g_FeatureParams, bytes);
            if (outcome == StoreOutcome::Accepted) {
                const std::int32_t graphics = g_FeatureParams.graphicsConfiguration;
                g_DiscreteGraphicsPresent = graphics == 0 || graphics == 2;
                g_BluetoothPresent = g_FeatureParams.bluetooth == 1;
            }
            break;
        case RecordType::Type23:
            outcome = CopyFixed(g_Type23Record, bytes);
            break;
        case RecordType::UsbDevices:
            outcome = AppendList(g_UsbDeviceList, m_usbListFromEarlierDetection, bytes);
            break;
        case RecordType::DisplayAdapters:
            outcome = CopyFixed(g_DisplayAdapterParams, bytes);
            break;
        case RecordType::HarddiskTable:
            outcome = CopyFixed(g_HarddiskParams2, bytes);
            break;
        case RecordType::SmartReply:
            outcome = m_smartReply.Deliver(bytes) ? StoreOutcome::Accepted : StoreOutcome::Dropped;
            break;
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
    auto record = DecodeRecord<TMotherboardParams>(bytes);
    if (!record) return StoreOutcome::Dropped;
    // The last four bytes are ours; what the service sends there is not taken.
    record->programSlot = g_MotherboardParams.programSlot;
    // Readers index the eight on-board names with this count.
    record->onboardCount = std::clamp<std::int32_t>(record->onboardCount, 0, kMaxOnboardDevices);
    g_MotherboardParams = *record;
    return StoreOutcome::Accepted;
}

// A sample shorter than its layout is dropped whole: taking part of it would put zeros (for the
// missing fan: a fan at 0 rpm) into the current values and the statistics.
StoreOutcome HardwareStores::StoreSensorSample(std::span<const std::uint8_t> bytes) {
    const auto sample = DecodeRecord<SensorSample>(bytes);
    if (!sample) return StoreOutcome::Dropped;

    g_SensorValues[SensorIndex::CpuTemperature] = sample->cpuTemperature;
    g_SensorValues[SensorIndex::GraphicsTemperature] = sample->graphicsTemperature;
    g_SensorValues[SensorIndex::DiskTemperature] = sample->diskTemperature;
    // One value serves the board or the battery: the battery's when it has a sensor.
    if (sample->batteryTemperature < 1) {
        g_SensorValues[SensorIndex::BoardOrBattery] = sample->boardTemperature;
        g_BoardOrBatteryMode = BoardOrBatteryMode::Board;
    } else {
        g_SensorValues[SensorIndex::BoardOrBattery] = sample->batteryTemperature;
        g_BoardOrBatteryMode = BoardOrBatteryMode::Battery;
    }
    g_SensorValues[SensorIndex::CpuFan] = sample->cpuFan;
    g_CpuUsage = sample->cpuUsage;
    g_MemoryLoad = sample->memoryLoad;
    g_BatteryStatus = sample->battery;

    if (m_sharedMonitor) {
        m_sharedMonitor->PublishSensorValues({
            .cpuTemperature = sample->cpuTemperature,
            .graphicsTemperature = sample->graphicsTemperature,
            .diskTemperature = sample->diskTemperature,
            .boardTemperature = sample->boardTemperature,
            .batteryTemperature = sample->batteryTemperature,
            .memoryLoad = sample->memoryLoad,
            .cpuUsage = sample->cpuUsage,
        });
    }

    g_SensorHistory.push_front({
        .cpuTemperature = sample->cpuTemperature,
        .graphicsTemperature = sample->graphicsTemperature,
        .diskTemperature = sample->diskTemperature,
        .boardTemperature = sample->boardTemperature,
        .batteryTemperature = sample->batteryTemperature,
        .cpuFan = sample->cpuFan,
    });
    while (g_SensorHistory.size() > kSensorHistoryLength) g_SensorHistory.pop_back();

    AddToStatistics();
    PostRefresh(m_hardwarePage);
    PostRefresh(m_temperaturePage);
    return StoreOutcome::Accepted;
}

// A negative value means "no sensor" and stays out; a 0 counts.
void HardwareStores::AddToStatistics() {
    for (std::size_t i = 0; i < SensorIndex::Count; ++i) {
        const std::int32_t value = g_SensorValues[i];
        if (value < 0) continue;
        TSensorStats& stats = g_SensorStats[i];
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
    if (!m_sharedMonitor) return StoreOutcome::Ignored;
    g_CpuUsage = update->cpuUsage;
    g_MemoryLoad = update->memoryLoad;
    m_sharedMonitor->PublishLoad(g_CpuUsage, g_MemoryLoad);
    PostRefresh(m_temperaturePage);
    return StoreOutcome::Accepted;
}

void HardwareStores::PostRefresh(platform::WindowHandle window) {
    if (window == 0) return;
    TESSEL_TRACE("messages", "post 0x" << std::hex << kPageRefreshMessage << std::dec << " to window " << window);
    m_loop.PostMessage(window, kPageRefreshMessage);
}

void HardwareStores::ResetHardwareStores() {
    g_SummaryParams = {};
    g_CpuParams = {};
    g_MotherboardParams = {};  // the program's slot too
    g_OnboardDevices = {};
    g_MemoryParams = {};
    g_HarddiskParams = {};
    g_VideoCardParams = {};
    g_DisplayAdapterParams = {};
    g_MonitorParams = {};
    g_BatteryParams = {};
    g_OpticalParams = {};
    g_NetCardParams = {};
    g_SoundCardParams = {};
    g_InputDeviceParams = {};
    g_CameraParams = {};
    g_FeatureParams = {};
    g_HealthParams = {};
    g_Type19Record = {};
    g_Type23Record = {};
    g_HarddiskParams2 = {};
    g_PciDeviceList.clear();
    g_PciDeviceList.shrink_to_fit();
    g_UsbDeviceList.clear();
    g_UsbDeviceList.shrink_to_fit();
    m_pciListFromEarlierDetection = false;
    m_usbListFromEarlierDetection = false;
}

std::vector<std::string> HardwareStores::OnboardDeviceNames() const {
    const auto count =
        static_cast<std::size_t>(std::clamp<std::int32_t>(g_MotherboardParams.onboardCount, 0, kMaxOnboardDevices));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) names.push_back(g_OnboardDevices[i].Text());
    return names;
}

}  // namespace tessel
