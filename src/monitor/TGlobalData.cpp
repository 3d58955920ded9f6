/*
 * GlobalDataView reads and writes fields of a byte span with bounds checks. Out-of-range reads
 * give 0 or empty text, and out-of-range writes are dropped. TGlobalData either maps the named
 * shared block, opening an existing one before creating it, or wraps caller bytes. Every accessor
 * calls Usable first, which maps the block again when the mapping is no longer intact.
 * InitSharedBlock writes the owner's fields and remembers them so Remap can write them back, and
 * the destructor clears them through ReleaseSharedBlock. Window notifications go through the
 * poster to the band or monitor window found in the block.
 */
#include "monitor/TGlobalData.h"

#include <cstring>

#include "base/Log.h"
#include "base/TextCodec.h"

namespace tessel {

namespace L = GlobalDataLayout;

namespace {

// The index is the taskbar sensor kind 1–8. Index 0 is never returned.
constexpr std::string_view kSensorNames[] = {
    "", "电池容量", "CPU温度", "显卡温度", "主硬盘温度", "主板温度", "物理内存使用率", "处理器(CPU)使用率", "电池温度"};

// The sensor fields a stopped program leaves as "no value".
constexpr std::size_t kSensorFields[] = {L::kBatteryLevel,    L::kCpuTemperature,   L::kGraphicsTemperature,
                                         L::kDiskTemperature, L::kBoardTemperature, L::kReserved56,
                                         L::kMemoryLoad,      L::kCpuUsage,         L::kBatteryTemperature,
                                         L::kReserved199012};

}  // namespace

std::string_view TaskbarSensorName(int kind) {
    // Kind 0 and any kind above 8 give an empty name.
    if (kind < 1 || kind > 8) return {};
    return kSensorNames[kind];
}

GlobalDataView::GlobalDataView(std::span<std::uint8_t> bytes) : m_bytes(bytes) {}

// Fields are copied in one piece with memcpy: the view may be shared with other processes, and an
// aligned 4- or 8-byte copy is a single store on every platform this runs on.
std::int32_t GlobalDataView::Int(std::size_t offset) const {
    std::int32_t value = 0;
    // Example: with 16 bytes, offset 12 reads the last four bytes and offset 13 returns 0.
    if (offset + sizeof value <= m_bytes.size()) std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    return value;
}

void GlobalDataView::SetInt(std::size_t offset, std::int32_t value) {
    if (offset + sizeof value <= m_bytes.size()) std::memcpy(m_bytes.data() + offset, &value, sizeof value);
}

std::uint8_t GlobalDataView::Byte(std::size_t offset) const {
    // An out-of-range flag reads as off.
    return offset < m_bytes.size() ? m_bytes[offset] : 0;
}

void GlobalDataView::SetByte(std::size_t offset, std::uint8_t value) {
    if (offset < m_bytes.size()) m_bytes[offset] = value;
}

double GlobalDataView::Double(std::size_t offset) const {
    double value = 0;
    if (offset + sizeof value <= m_bytes.size()) std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    return value;
}

void GlobalDataView::SetDouble(std::size_t offset, double value) {
    if (offset + sizeof value <= m_bytes.size()) std::memcpy(m_bytes.data() + offset, &value, sizeof value);
}

std::string GlobalDataView::Text(std::size_t offset) const {
    // The whole text area must fit, otherwise the text is empty. SetText likewise writes nothing.
    if (offset + L::kTextArea > m_bytes.size()) return {};
    return ReadFixedText(std::span<const std::uint8_t>(m_bytes.subspan(offset, L::kTextArea)));
}

void GlobalDataView::SetText(std::size_t offset, std::string_view utf8) {
    if (offset + L::kTextArea > m_bytes.size()) return;
    WriteFixedText(m_bytes.subspan(offset, L::kTextArea), utf8);
}

void GlobalDataView::Zero(std::size_t offset, std::size_t length) {
    // All or nothing: a range running past the end clears no byte.
    if (offset + length <= m_bytes.size()) std::memset(m_bytes.data() + offset, 0, length);
}

std::unique_ptr<TGlobalData> TGlobalData::MapSharedBlock(Poster poster) {
    // Open first: a companion that started earlier made the block, and its fields stay.
    if (auto existing = platform::FileMapping::Open(L::kName, L::kSize)) {
        return std::unique_ptr<TGlobalData>(new TGlobalData(std::move(existing), true, std::move(poster)));
    }
    auto [mapping, result] = platform::FileMapping::Create(L::kName, L::kSize);
    if (!mapping) {
        TESSEL_TRACE("monitor", "the shared monitor block cannot be mapped; its writers stay silent");
        return nullptr;
    }
    // Create can still find a block made by another process after Open failed.
    const bool existed = result == platform::FileMapping::Result::AlreadyExists;
    return std::unique_ptr<TGlobalData>(new TGlobalData(std::move(mapping), existed, std::move(poster)));
}

// The view covers exactly the first L::kSize bytes of the mapping.
TGlobalData::TGlobalData(std::unique_ptr<platform::FileMapping> mapping, bool openedExisting, Poster poster)
    : m_mapping(std::move(mapping)),
      m_view(m_mapping->View().first(L::kSize)),
      m_poster(std::move(poster)),
      m_openedExisting(openedExisting) {}

// No mapping here, so Usable only checks for bytes and never remaps. The caller keeps the bytes
// alive.
TGlobalData::TGlobalData(std::span<std::uint8_t> bytes, Poster poster)
    : m_view(bytes.first(std::min(bytes.size(), L::kSize))), m_poster(std::move(poster)) {}

TGlobalData::~TGlobalData() {
    // Only an owner whose InitSharedBlock completed clears the fields. A companion that merely
    // opened the block leaves them.
    if (m_initialized) ReleaseSharedBlock();
}

void TGlobalData::ResetSensorFields() {
    // -1 is the "no value" mark that the menu reads as disabled.
    for (const std::size_t offset : kSensorFields) m_view.SetInt(offset, -1);
}

bool TGlobalData::Usable() const {
    if (!m_mapping) return !m_view.Bytes().empty();
    // While a block is made again it is filled again; another shrink meanwhile waits for the next access.
    if (!m_remapping && m_mapping->Check() != platform::FileMapping::State::Intact) {
        m_remapping = true;
        Remap();
        m_remapping = false;
    }
    // After a failed remap the mapping is null and the view empty, so the first branch reports
    // false from then on, with no further attempts.
    return m_mapping != nullptr;
}

void TGlobalData::Remap() const {
    // Any state other than Shrunk is reported as replaced.
    const bool shrunk = m_mapping->Check() == platform::FileMapping::State::Shrunk;
    TESSEL_WARN("monitor", "the shared monitor block was " << (shrunk ? "shrunk" : "replaced")
                                                           << " by another process; it is mapped again");
    // The new mapping is made while the old one is still held, so a shrunk file (still ours) is
    // grown back in place instead of being removed and made anew.
    auto [mapping, result] = platform::FileMapping::Create(L::kName, L::kSize);
    // The old mapping is let go only by this assignment, after Create has run.
    m_mapping = std::move(mapping);
    m_view = GlobalDataView(m_mapping ? m_mapping->View().first(L::kSize) : std::span<std::uint8_t>());
    if (!m_mapping) {
        TESSEL_WARN("monitor", "the shared monitor block cannot be mapped again; its writers stay silent");
        return;
    }
    // Only an initialised owner writes its fields back. Sensor values start again at -1 and
    // savings at 0.
    if (m_initialized) {
        // The owner's fields come back; the values follow with the next writes.
        auto* self = const_cast<TGlobalData*>(this);
        // Usable is const and reached from const getters, so the write-back needs a non-const
        // this.
        self->InitSharedBlock(m_mainWindow, m_icon, m_thresholds);
    }
}

void TGlobalData::InitSharedBlock(std::int32_t mainWindow, std::int32_t icon,
                                  const std::array<std::int32_t, L::kThresholdCount>& thresholds) {
    // Remembered before the Usable check, so a later remap can replay them even if this call finds
    // the block unusable.
    m_mainWindow = mainWindow;
    m_icon = icon;
    m_thresholds = thresholds;
    if (!Usable()) return;
    m_view.SetInt(L::kMainWindow, mainWindow);
    ResetSensorFields();
    m_view.SetInt(L::kReserved199000, -1);
    m_view.SetInt(L::kReserved199004, -1);
    m_view.SetByte(L::kMinimizedToTray, 0);
    m_view.SetInt(L::kIcon, icon);
    SetThresholds(thresholds);
    m_view.Zero(L::kCompanionTable, L::kCompanionTableSize);
    m_view.SetByte(L::kSwitch1, 1);
    m_view.SetByte(L::kSwitch2, 1);
    m_view.SetInt(L::kTaskbarDisplayActive, 1);
    m_view.SetDouble(L::kEnergySaved, 0);
    m_view.SetDouble(L::kMoneySaved, 0);
    m_initialized = true;
}

void TGlobalData::ReleaseSharedBlock() {
    if (!Usable()) return;
    m_view.SetInt(L::kMainWindow, 0);
    ResetSensorFields();
    // Kind 0 matches no sensor entry, so the menu ticks no sensor.
    m_view.SetByte(L::kTaskbarSensorKind, 0);
    m_initialized = false;
}

void TGlobalData::SetThresholds(const std::array<std::int32_t, L::kThresholdCount>& thresholds) {
    // Kept even when the block is unusable, for InitSharedBlock to replay after a remap.
    m_thresholds = thresholds;
    if (!Usable()) return;
    // Consecutive 4-byte fields, e.g. index 2 is written at kThresholds + 8.
    for (std::size_t i = 0; i < thresholds.size(); ++i) m_view.SetInt(L::kThresholds + 4 * i, thresholds[i]);
}

void TGlobalData::PublishSnapshot(const SensorSnapshot& snapshot, SensorUpdate update, bool notify) {
    if (!Usable()) return;
    // Only a full sample writes every sensor that has a block offset. Other updates write just
    // memory load and CPU usage.
    if (update == SensorUpdate::Sample) {
        for (const SensorDescriptor& sensor : SensorDescriptors()) {
            if (sensor.blockOffset) m_view.SetInt(*sensor.blockOffset, snapshot.RawValue(sensor));
        }
    }
    m_view.SetInt(L::kMemoryLoad, snapshot.memoryLoad);
    m_view.SetInt(L::kCpuUsage, snapshot.cpuUsage);
    // The monitor is told only after the writes, so it reads the new values.
    if (notify) NotifyMonitor();
}

void TGlobalData::SetBatteryLevel(std::int32_t percent) {
    if (!Usable()) return;
    m_view.SetInt(L::kBatteryLevel, percent);
}

void TGlobalData::SetTrayText(std::string_view utf8) {
    if (!Usable()) return;
    m_view.SetText(L::kTrayText, utf8);
}

void TGlobalData::SetBatteryTexts(std::string_view powerState, std::string_view chargingTime,
                                  std::string_view remainingTime) {
    if (!Usable()) return;
    m_view.SetText(L::kBatteryPowerState, powerState);
    m_view.SetText(L::kBatteryChargingTime, chargingTime);
    m_view.SetText(L::kBatteryRemainingTime, remainingTime);
}

void TGlobalData::SetTaskbarSensorKind(int kind) {
    if (!Usable()) return;
    // Kinds outside 0–8 are stored as 0, e.g. 9 or -1 become 0.
    m_view.SetByte(L::kTaskbarSensorKind, static_cast<std::uint8_t>(kind >= 0 && kind <= 8 ? kind : 0));
}

void TGlobalData::SetMinimizedToTray(bool minimized) {
    if (!Usable()) return;
    m_view.SetByte(L::kMinimizedToTray, minimized ? 1 : 0);
}

void TGlobalData::SetDataReady() {
    if (!Usable()) return;
    m_view.SetByte(L::kDataReady, 1);
}

void TGlobalData::SetEnergySaved(double kilowattHours, double yuan) {
    if (!Usable()) return;
    m_view.SetDouble(L::kEnergySaved, kilowattHours);
    m_view.SetDouble(L::kMoneySaved, yuan);
}

void TGlobalData::ShowBalloonOnBand(std::int32_t icon, std::string_view title, std::string_view text) {
    if (!Usable()) return;
    m_view.SetInt(L::kBalloonIcon, icon);
    m_view.SetText(L::kBalloonTitle, title);
    m_view.SetText(L::kBalloonText, text);
    // The balloon fields are written before the post, so the band reads complete text. Nothing is
    // posted without a band window above 0 and a poster.
    if (const std::int32_t band = BandWindow(); band > 0 && m_poster) {
        m_poster(band, kBlockCommandMessage, kBandShowBalloonCommand, 0);
    }
}

std::int32_t TGlobalData::BandWindow() const {
    if (!Usable()) return 0;
    return m_view.Int(L::kBandWindow);
}

std::int32_t TGlobalData::MonitorWindow() const {
    if (!Usable()) return 0;
    return m_view.Int(L::kMonitorWindow);
}

bool TGlobalData::BandShown() const {
    if (!Usable()) return false;
    return m_view.Byte(L::kBandShown) != 0;
}

void TGlobalData::SetBandShown(bool shown) {
    if (!Usable()) return;
    m_view.SetByte(L::kBandShown, shown ? 1 : 0);
}

bool TGlobalData::MonitorShown() const {
    if (!Usable()) return false;
    return m_view.Byte(L::kMonitorShown) != 0;
}

bool TGlobalData::MonitorTopmost() const {
    if (!Usable()) return false;
    return m_view.Byte(L::kMonitorTopmost) != 0;
}

int TGlobalData::TaskbarSensorKind() const {
    if (!Usable()) return 0;
    const int kind = m_view.Byte(L::kTaskbarSensorKind);
    // Byte values 9 to 255 read as 0.
    return kind <= 8 ? kind : 0;
}

void TGlobalData::NotifyBandSensorChanged() {
    // BandWindow returns 0 when the block is unusable, so nothing is posted then.
    if (const std::int32_t band = BandWindow(); band > 0 && m_poster) {
        m_poster(band, kBlockCommandMessage, kBandSensorChangedCommand, 0);
    }
}

void TGlobalData::NotifyMonitor() {
    if (const std::int32_t monitor = MonitorWindow(); monitor > 0 && m_poster) {
        m_poster(monitor, kMonitorRefreshMessage, 0, 0);
    }
}

}  // namespace tessel
