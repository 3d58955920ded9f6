#pragma once
// The candidate engine: builds the inventory, keeps the devices worth asking about, asks the
// driver service about each, one after another, and keeps those with an offer or a problem.
//
// The inventory and the candidate list are guarded by the engine lock: the new-device watch
// changes them from its worker while the GUI thread reads them. A scan works on lists of its own
// and puts them in place under the lock when it ends. The scan-finished event is reset while a
// scan runs; the watch waits on it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/DriverQuery.h"
#include "drivers/TDrivers.h"
#include "drivers/THardwareData.h"

namespace tessel::drivers {

/// A switchable-graphics hint of the hardware service: three texts and a kind (1 or 2).
struct SwitchableHint {
    std::string texts[3];
    std::int32_t kind = 0;
};

/// The first hint matching a hardware id: its three texts, upper-cased, each occur after the id's
/// first character. The list ends at the first hint without a first text; null when none matches.
const SwitchableHint* MatchSwitchableHint(const std::vector<SwitchableHint>& hints, std::string_view hardwareId);

/// What the engine knows of the machine from the hardware service and the system.
struct DriverScanFacts {
    std::vector<PciDeviceItem> pciDevices;
    bool portable = false;
    QueryMachine machine;
    std::vector<SwitchableHint> hints;
    std::string cpuFeatures;
};

/// GETs a query URL: the body of a reply with status 200, nothing on any failure.
using DriverQueryTransport = std::function<std::optional<std::string>(const std::string& url)>;

/// Case-insensitive ordering of hardware ids.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class TDriverUpdate {
public:
    TDriverUpdate(DeviceEnumerator& enumerator, DriverQueryTransport transport, std::string serviceBase);

    /// The facts of the next scans (set before the first one, again after a new detection).
    void SetFacts(DriverScanFacts facts);
    /// Called with a device's description before it is queried (any thread).
    void SetOnQueryDevice(std::function<void(const std::string&)> handler);

    /// One whole scan, on the calling (scan) thread.
    void Scan();
    /// Drops the inventory, so the next scan enumerates afresh.
    void FreeInventory();
    /// Asks the service about one device; true when a driver is offered (its fields are filled in).
    bool QueryDevice(THardwareData& device);

    bool NetworkFailed() const;
    std::vector<THardwareData> Candidates() const;
    std::size_t CandidateCount() const;
    std::vector<THardwareData> InventoryDevices() const;
    /// Removes the last candidate whose hardware id is exactly `hardwareId`.
    void RemoveCandidate(std::string_view hardwareId);
    /// Offers a device to the candidate list as a scan would.
    void OfferCandidate(const THardwareData& device);
    /// Adds a device to the inventory (a new device the watch found).
    void AddToInventory(const THardwareData& device);
    /// Removes the inventory's device with that hardware id; false when there is none.
    bool RemoveFromInventory(std::string_view hardwareId);
    /// The inventory's record for an enumerator's values.
    THardwareData MakeRecord(const THardwareData& values) const;

    bool KnownIdsEmpty() const;
    bool IsKnownId(std::string_view hardwareId) const;
    void AddKnownId(std::string_view hardwareId);

    /// Waits until no scan runs; false when `stop` was requested first.
    bool WaitScanFinished(std::stop_token stop) const;
    bool ScanFinished() const;

    /// Whether a device is worth asking about.
    bool IsCandidate(const THardwareData& device) const;
    /// Whether an offer stands for a device once the service named a version.
    bool DecideOffer(const THardwareData& device) const;
    /// The first of this machine's hints matching a hardware id.
    const SwitchableHint* MatchHint(std::string_view hardwareId) const;

private:
    void SetScanFinished(bool finished);
    void QueryAndFilter(std::vector<THardwareData>& candidates, const TDrivers& inventory);

    DeviceEnumerator& m_enumerator;
    DriverQueryTransport m_transport;
    std::string m_serviceBase;

    mutable std::mutex m_lock;  // the engine lock: inventory, candidates, facts
    DriverScanFacts m_facts;
    std::unique_ptr<TDrivers> m_inventory;
    std::vector<THardwareData> m_candidates;
    std::function<void(const std::string&)> m_onQueryDevice;
    bool m_networkFailed = false;

    mutable std::mutex m_knownLock;  // the KnownIds lock
    std::set<std::string, NoCaseLess> m_knownIds;

    mutable std::mutex m_eventLock;
    mutable std::condition_variable_any m_eventChanged;
    bool m_scanFinished = true;
};

}  // namespace tessel::drivers
