/*
 * Finds the devices worth a driver offer. Scan copies or enumerates a device inventory, keeps the
 * present, real devices that IsCandidate accepts and moves an Intel display into a fixed place.
 * QueryAndFilter then asks the service about each through QueryDevice, which fills in the offer
 * fields, and drops devices with neither an offer nor a qualifying problem. Shared state is split
 * across three mutexes: m_lock for facts, inventory, candidates, callback and network flag;
 * m_knownLock for the known hardware ids; and m_eventLock with a condition variable for the
 * scan-finished flag. Scan works on local copies and publishes them under m_lock at the end.
 */
#include "drivers/TDriverUpdate.h"

#include <algorithm>

#include "base/Log.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverVersions.h"

namespace tessel::drivers {
namespace {

// Intel displays are found by "VEN_8086" occurring after the first character of the hardware id.
bool IsIntelDisplay(const THardwareData& device) {
    return device.DeviceType == DT_DISPLAY && ContainsAfterFirst(device.HardwareId, "VEN_8086");
}

}  // namespace

// Upper-cased ASCII copies are compared, so "pci\ven" and "PCI\VEN" are equal. With
// is_transparent, a string_view can look up the known-id set without building a string.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return UpperAscii(a) < UpperAscii(b);
}

TDriverUpdate::TDriverUpdate(DeviceEnumerator& enumerator, DriverQueryTransport transport, std::string serviceBase)
    : m_enumerator(enumerator), m_transport(std::move(transport)), m_serviceBase(std::move(serviceBase)) {}

// A scan already running keeps the copy of the facts it took at its start.
void TDriverUpdate::SetFacts(DriverScanFacts facts) {
    std::lock_guard lock(m_lock);
    m_facts = std::move(facts);
}

void TDriverUpdate::SetOnQueryDevice(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(m_lock);
    m_onQueryDevice = std::move(handler);
}

void TDriverUpdate::SetScanFinished(bool finished) {
    {
        // The flag is written under the lock; waiters are woken after it is released.
        std::lock_guard lock(m_eventLock);
        m_scanFinished = finished;
    }
    m_eventChanged.notify_all();
}

bool TDriverUpdate::ScanFinished() const {
    std::lock_guard lock(m_eventLock);
    return m_scanFinished;
}

bool TDriverUpdate::WaitScanFinished(std::stop_token stop) const {
    std::unique_lock lock(m_eventLock);
    // Returns the predicate's value: true once finished, false when the stop was requested while a
    // scan still ran.
    return m_eventChanged.wait(lock, stop, [this] { return m_scanFinished; });
}

void TDriverUpdate::FreeInventory() {
    std::lock_guard lock(m_lock);
    m_inventory.reset();
}

// Reads m_facts without taking m_lock; DecideOffer calls it with m_lock already held.
const SwitchableHint* TDriverUpdate::MatchHint(std::string_view hardwareId) const {
    return MatchSwitchableHint(m_facts.hints, hardwareId);
}

const SwitchableHint* MatchSwitchableHint(const std::vector<SwitchableHint>& hints, std::string_view hardwareId) {
    for (const auto& hint : hints) {
        // A hint with an empty first text ends the list, even if hints follow it.
        if (hint.texts[0].empty()) break;
        if (std::all_of(std::begin(hint.texts), std::end(hint.texts),
                        [&](const std::string& text) { return ContainsAfterFirst(hardwareId, text); })) {
            return &hint;
        }
    }
    return nullptr;
}

bool TDriverUpdate::IsCandidate(const THardwareData& device) const {
    // Any display counts on a portable machine, even one without a problem; DecideOffer narrows
    // that later.
    return IsProblemCode(device.Problem) || device.SystemDefault || device.ClassGuid.empty() ||
           device.ClassGuid == kZeroGuid || device.ClassGuid == DeviceTypeGuid(DT_UNKNOWN) ||
           (device.DeviceType == DT_DISPLAY && m_facts.portable);
}

bool TDriverUpdate::DecideOffer(const THardwareData& device) const {
    // Any non-zero problem code, not only those IsProblemCode accepts, is offered without
    // comparing versions.
    if (device.Problem != 0 || device.SystemDefault || device.ClassGuid.empty() || device.ClassGuid == kZeroGuid) {
        return true;
    }
    if (IsIntelDisplay(device)) {
        // An Intel display matching a hint whose kind is not 2 gets no offer.
        if (const auto* hint = MatchHint(device.HardwareId); hint != nullptr && hint->kind != 2) return false;
    }
    // An unknown class is always offered; otherwise the server version must be newer by
    // CompareVersions.
    bool offered =
        device.ClassGuid == DeviceTypeGuid(DT_UNKNOWN) || CompareVersions(device.ServerVersion, device.Version) > 0;
    // A working display adapter of a portable machine gets only drivers meant for its maker.
    if (offered && device.DeviceType == DT_DISPLAY && m_facts.portable) offered = device.IsAmr;
    return offered;
}

bool TDriverUpdate::QueryDevice(THardwareData& device) {
    QueryMachine machine;
    std::function<void(const std::string&)> onQuery;
    {
        // Machine and callback are copied under the lock, so the callback and the network call run
        // without holding it.
        std::lock_guard lock(m_lock);
        machine = m_facts.machine;
        onQuery = m_onQueryDevice;
    }
    // The callback gets the description even for hardware ids that are then not queried.
    if (onQuery && !device.DriverDes.empty()) onQuery(device.DriverDes);
    if (!IsQueriedId(device.HardwareId)) return false;
    const std::string url = BuildQueryUrl(m_serviceBase, machine, device, &device.QueryCheck);
    TESSEL_TRACE("drivers", "设备" << device.DriverDes << ", URL:" << url);
    // A missing transport counts as a network failure. The flag it sets makes QueryAndFilter stop
    // querying the rest.
    const auto body = m_transport ? m_transport(url) : std::nullopt;
    if (!body) {
        std::lock_guard lock(m_lock);
        m_networkFailed = true;
        return false;
    }
    std::string text;
    const auto offer = DecodeQueryReply(*body, &text);
    TESSEL_TRACE("drivers", text);
    // A reply that does not decode fails the device without marking the network as failed.
    if (!offer) return false;
    // Date, version and IsAmr are written before DecideOffer because it reads them; a rejected
    // device still carries them.
    device.ServerDate = offer->date;
    device.ServerVersion = offer->version;
    device.IsAmr = offer->isAmr;
    bool decided;
    {
        std::lock_guard lock(m_lock);
        decided = DecideOffer(device);
    }
    if (!decided) {
        TESSEL_TRACE("drivers", "设备" << device.DriverDes << "驱动不需要需要更新 服务器版本" << device.ServerVersion
                                       << " 服务器日期" << device.ServerDate);
        return false;
    }
    device.DownloadUrl = offer->downloadUrl;
    TESSEL_TRACE("drivers", "设备" << device.DriverDes << "驱动需要更新 服务器版本" << device.ServerVersion
                                   << " 服务器日期" << device.ServerDate << ", 驱动下载地址" << device.DownloadUrl);
    // An offer with no download URL is rejected even after DecideOffer accepted it.
    if (device.DownloadUrl.empty()) return false;
    // The remaining fields are filled only for an accepted offer with a URL.
    device.ServerProvider = offer->provider;
    device.InstallType = offer->installType;
    device.SetupCommand = offer->setupCommand;
    device.InnerSetupPath = offer->innerSetupPath;
    device.DriverSize = offer->size;
    device.IsWhql = offer->isWhql;
    device.DisplayName = offer->displayName;
    device.PackageName = offer->packageName;
    device.ServerDevType = offer->devType;
    device.IsMd = offer->isMd;
    device.InstallFailed = offer->installFailed;
    device.InfName = offer->infName;
    return true;
}

bool TDriverUpdate::NetworkFailed() const {
    std::lock_guard lock(m_lock);
    return m_networkFailed;
}

void TDriverUpdate::QueryAndFilter(std::vector<THardwareData>& candidates, const TDrivers& inventory) {
    DriverScanFacts facts;
    {
        std::lock_guard lock(m_lock);
        facts = m_facts;
        // Each run starts with the network marked working.
        m_networkFailed = false;
    }
    std::set<std::string> seenUrls;
    bool foundSwitchable = false;
    const bool anyKindOne =
        std::any_of(facts.hints.begin(), facts.hints.end(), [](const SwitchableHint& hint) { return hint.kind == 1; });
    // Walking backwards lets an erase at i leave every unvisited index unchanged.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        THardwareData& device = candidates[i];
        // Only on system major versions below 6: a display with a problem, on a machine with
        // several displays and some hint of kind 1, is skipped unless a hint of another kind than
        // 2 matches it.
        if (facts.machine.osMajor < 6 && device.DeviceType == DT_DISPLAY && IsProblemCode(device.Problem) &&
            inventory.HasSeveralDisplays() && anyKindOne) {
            const auto* hint = MatchSwitchableHint(facts.hints, device.HardwareId);
            if (hint == nullptr || hint->kind == 2) {
                device.SkipReason = 1;
                TESSEL_TRACE("drivers", "set DualDCProblem");
            }
        }
        // That one hardware id is skipped when the CPU feature text lacks "Turbo Boost".
        if (StartsWithNoCase(device.HardwareId, "PCI\\VEN_8086&DEV_3B32") &&
            facts.cpuFeatures.find("Turbo Boost") == std::string::npos) {
            device.SkipReason = 2;
        }
        // After a network failure, the remaining devices are not queried and fall through to the
        // keep-or-drop rule below.
        if (!NetworkFailed() && device.SkipReason == 0 && QueryDevice(device)) {
            const std::string url = LowerAscii(device.DownloadUrl);
            // URLs are compared lower-cased. Because the walk goes backwards, the later candidate
            // in the list keeps the package and the earlier one is erased.
            if (seenUrls.contains(url)) {
                // The same package is already listed for another device.
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            seenUrls.insert(url);
            if (device.DeviceType == DT_DISPLAY && device.IsMd) foundSwitchable = true;
            continue;
        }
        // A media device whose description is longer than three characters and starts with "UAA"
        // counts as universal audio.
        const bool universalAudio =
            device.DeviceType == DT_MEDIA && device.DriverDes.size() > 3 && StartsWithNoCase(device.DriverDes, "UAA");
        // Without an offer, a device stays only if it uses a system-default driver or has a
        // problem code and is not universal audio; a universal-audio device with a problem and no
        // offer is erased.
        if (!device.SystemDefault && !(IsProblemCode(device.Problem) && !universalAudio)) {
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (foundSwitchable) {
        // Once any offered display has IsMd set, every display matching a hint whose kind is not 2
        // is removed, whether it had an offer or not.
        std::erase_if(candidates, [&](const THardwareData& device) {
            const auto* hint = MatchSwitchableHint(facts.hints, device.HardwareId);
            return device.DeviceType == DT_DISPLAY && hint != nullptr && hint->kind != 2;
        });
    }
}

void TDriverUpdate::Scan() {
    // The guard's destructor sets the flag on every exit from Scan, including exceptions.
    SetScanFinished(false);
    // The event is set however the scan ends, or the watch would wait for ever.
    struct FinishGuard {
        TDriverUpdate& engine;
        ~FinishGuard() { engine.SetScanFinished(true); }
    } finish{*this};

    std::unique_ptr<TDrivers> inventory;
    std::vector<PciDeviceItem> pciDevices;
    int osMajor = 6;
    {
        std::lock_guard lock(m_lock);
        m_candidates.clear();
        // The cached inventory is copied, so other threads can keep editing the published one
        // during the scan.
        if (m_inventory) inventory = std::make_unique<TDrivers>(*m_inventory);
        pciDevices = m_facts.pciDevices;
        osMajor = m_facts.machine.osMajor;
    }
    if (!inventory) {
        inventory = std::make_unique<TDrivers>(m_enumerator, std::move(pciDevices));
        inventory->Enumerate();
    }
    {
        std::lock_guard lock(m_knownLock);
        // The known ids are seeded only from the first scan that finds the set empty.
        if (m_knownIds.empty()) {
            for (const auto& device : inventory->Devices()) m_knownIds.insert(device.HardwareId);
        }
    }
    std::vector<THardwareData> candidates;
    {
        std::lock_guard lock(m_lock);
        for (const auto& device : inventory->Devices()) {
            if (!device.NotPresent && inventory->IsRealDevice(device.HardwareId) && IsCandidate(device)) {
                candidates.push_back(device);
            }
        }
    }
    if (inventory->HasSeveralDisplays() && inventory->IntelDisplay() && candidates.size() > 1) {
        const auto intel = std::find_if(candidates.begin(), candidates.end(), IsIntelDisplay);
        if (intel != candidates.end()) {
            THardwareData moved = std::move(*intel);
            candidates.erase(intel);
            // [A, Intel, B] becomes [Intel, A, B] on major version 6 or later. Below 6, after the
            // erase [A, B], inserting before the last element gives [A, Intel, B].
            // candidates.size() > 1 keeps end() - 1 valid.
            const auto at = osMajor >= 6 ? candidates.begin() : candidates.end() - 1;
            candidates.insert(at, std::move(moved));
        }
    }
    QueryAndFilter(candidates, *inventory);
    // The scan's inventory and candidates replace the published ones in one step under the lock.
    std::lock_guard lock(m_lock);
    m_inventory = std::move(inventory);
    m_candidates = std::move(candidates);
}

std::vector<THardwareData> TDriverUpdate::Candidates() const {
    std::lock_guard lock(m_lock);
    // Returns a copy, so callers hold no reference into the guarded list.
    return m_candidates;
}

std::size_t TDriverUpdate::CandidateCount() const {
    std::lock_guard lock(m_lock);
    return m_candidates.size();
}

std::vector<THardwareData> TDriverUpdate::InventoryDevices() const {
    std::lock_guard lock(m_lock);
    return m_inventory ? m_inventory->Devices() : std::vector<THardwareData>{};
}

void TDriverUpdate::RemoveCandidate(std::string_view hardwareId) {
    std::lock_guard lock(m_lock);
    // The search runs from the back with exact, case-sensitive comparison; std::next(it).base()
    // converts the reverse iterator for erase.
    for (auto it = m_candidates.rbegin(); it != m_candidates.rend(); ++it) {
        if (it->HardwareId == hardwareId) {
            m_candidates.erase(std::next(it).base());
            return;
        }
    }
}

void TDriverUpdate::OfferCandidate(const THardwareData& device) {
    std::lock_guard lock(m_lock);
    // Without an inventory, every device counts as real.
    const bool real = m_inventory == nullptr || m_inventory->IsRealDevice(device.HardwareId);
    if (!device.NotPresent && real && IsCandidate(device)) m_candidates.push_back(device);
}

void TDriverUpdate::AddToInventory(const THardwareData& device) {
    std::lock_guard lock(m_lock);
    // An inventory created here is not enumerated; it holds only the devices added to it.
    if (!m_inventory) m_inventory = std::make_unique<TDrivers>(m_enumerator, m_facts.pciDevices);
    m_inventory->Devices().push_back(device);
    TESSEL_TRACE("drivers", "AddHardWare hardwareid:" << device.HardwareId);
}

bool TDriverUpdate::RemoveFromInventory(std::string_view hardwareId) {
    std::lock_guard lock(m_lock);
    if (!m_inventory) return false;
    auto& devices = m_inventory->Devices();
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const THardwareData& device) { return device.HardwareId == hardwareId; });
    if (found == devices.end()) return false;
    devices.erase(found);
    return true;
}

THardwareData TDriverUpdate::MakeRecord(const THardwareData& values) const {
    std::lock_guard lock(m_lock);
    // A scratch TDrivers built from the PCI list, never enumerated, serves only to make the
    // record.
    const TDrivers scratch(m_enumerator, m_facts.pciDevices);
    return scratch.MakeRecord(values);
}

bool TDriverUpdate::KnownIdsEmpty() const {
    std::lock_guard lock(m_knownLock);
    return m_knownIds.empty();
}

bool TDriverUpdate::IsKnownId(std::string_view hardwareId) const {
    std::lock_guard lock(m_knownLock);
    // The lookup is case-insensitive through NoCaseLess.
    return m_knownIds.contains(hardwareId);
}

void TDriverUpdate::AddKnownId(std::string_view hardwareId) {
    std::lock_guard lock(m_knownLock);
    m_knownIds.emplace(hardwareId);
}

}  // namespace tessel::drivers
