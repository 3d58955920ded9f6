/*
 * Reacts to device changes reported on the GUI thread by starting up to two threads. One compares
 * a fresh enumeration with the engine's known ids, queries the driver service for new devices that
 * have a problem, and reports those and any devices that vanished. The other looks for a phone's
 * debug interface. Atomic flags let the GUI thread see whether each thread runs and ask the
 * new-device thread for another pass. m_enumerateLock keeps the two threads from asking the
 * enumerator at the same time.
 */
#include "drivers/TNewDeviceWatch.h"

#include <set>

#include "base/Log.h"
#include "drivers/DeviceTypes.h"
#include "drivers/IdList.h"

namespace tessel::drivers {

TNewDeviceWatch::TNewDeviceWatch(TDriverUpdate& engine, DeviceEnumerator& enumerator, Clock& clock,
                                 NewDeviceWatchHooks hooks)
    : m_engine(engine), m_enumerator(enumerator), m_clock(clock), m_hooks(std::move(hooks)) {}

// This only asks the threads to stop; the jthread members join them when they are destroyed after
// this body.
TNewDeviceWatch::~TNewDeviceWatch() {
    m_worker.request_stop();
    m_phoneWorker.request_stop();
}

void TNewDeviceWatch::OnDevnodesChanged() {
    TESSEL_TRACE("drivers", "OnDevnodesChanged");
    ++m_changeCounter;
    const bool busy = m_hooks.driverBusy && m_hooks.driverBusy();
    // The phone search below starts regardless of the known ids or a busy driver operation.
    if (!m_engine.KnownIdsEmpty() && !busy) {
        if (m_workerRunning) {
            // The running worker looks once more when it is done.
            m_changePending = true;
            return;
        }
        // A thread that has cleared m_workerRunning is finishing, and the join waits for it before
        // its handle is replaced.
        if (m_worker.joinable()) m_worker.join();
        TESSEL_TRACE("drivers", "TNewDeviceThead.Create(False)");
        m_workerRunning = true;
        ++m_workersStarted;
        m_changeCounter = 0;
        m_worker = std::jthread([this](std::stop_token stop) { RunNewDeviceWorker(stop); });
    }
    if (!m_phoneRunning) {
        if (m_phoneWorker.joinable()) m_phoneWorker.join();
        m_phoneRunning = true;
        m_phoneWorker = std::jthread([this](std::stop_token stop) { RunPhoneFinder(stop); });
    }
}

void TNewDeviceWatch::RunNewDeviceWorker(std::stop_token stop) {
    do {
        // Cleared before each pass, so a change that arrives during the pass makes the loop run
        // once more.
        m_changePending = false;
        FindNewDevices(stop);
    } while (m_changePending && !stop.stop_requested());
    m_workerRunning = false;
}

void TNewDeviceWatch::FindNewDevices(std::stop_token stop) {
    if (!m_engine.WaitScanFinished(stop)) return;
    // The system settles the new device's driver first.
    if (!m_clock.WaitFor(std::chrono::milliseconds(1000), stop)) return;

    std::vector<THardwareData> devices;
    {
        std::lock_guard lock(m_enumerateLock);
        m_enumerator.EnumDeviceDriversInfo(devices);
    }
    std::set<std::string, NoCaseLess> seen;
    std::vector<THardwareData> fresh;
    for (const auto& device : devices) {
        if (device.NotPresent || device.HardwareId.empty()) continue;
        TESSEL_TRACE("drivers", "AddNewArrivalDevice " << device.HardwareId);
        // Every present id is kept, compared without case, for the removal check at the end.
        seen.insert(device.HardwareId);
        if (m_engine.IsKnownId(device.HardwareId)) continue;
        TESSEL_TRACE("drivers", "not exits problem:" << device.Problem);
        // A new id becomes known whatever its problem code, so a working new device is not
        // examined again.
        m_engine.AddKnownId(device.HardwareId);
        if (IsProblemCode(device.Problem)) fresh.push_back(m_engine.MakeRecord(device));
    }

    std::vector<THardwareData> offered;
    bool reported = false;
    for (auto& device : fresh) {
        if (stop.stop_requested()) return;
        m_engine.AddToInventory(device);
        m_engine.QueryDevice(device);
        std::optional<THardwareData> again;
        {
            std::lock_guard lock(m_enumerateLock);
            again = m_enumerator.GetDriverInfo(device.ClassGuid, device.InstanceId);
        }
        // The device is read again after the query; if it is gone or its problem has cleared
        // meanwhile, it is neither reported nor offered.
        if (!again || again->NotPresent || !IsProblemCode(again->Problem)) continue;
        reported = true;
        if (!device.DownloadUrl.empty()) offered.push_back(device);
        m_engine.OfferCandidate(device);
    }
    // reported can be true while offered is empty, meaning devices still have a problem but none
    // received a download.
    if (reported && m_hooks.newDevices) m_hooks.newDevices(std::move(offered));

    const auto inventory = m_engine.InventoryDevices();
    // Any inventory id not seen present in this enumeration is reported, then removed from both
    // the inventory and the candidates; the fresh devices were seen, so they stay.
    for (auto it = inventory.rbegin(); it != inventory.rend(); ++it) {
        if (seen.contains(it->HardwareId)) continue;
        if (m_hooks.deviceRemoved) m_hooks.deviceRemoved(it->HardwareId);
        m_engine.RemoveFromInventory(it->HardwareId);
        m_engine.RemoveCandidate(it->HardwareId);
    }
}

void TNewDeviceWatch::RunPhoneFinder(std::stop_token stop) {
    // The guard clears m_phoneRunning on every way out, the early return included, so a later
    // change can start a new search.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{m_phoneRunning};
    if (!m_clock.WaitFor(std::chrono::milliseconds(1000), stop)) return;
    std::vector<THardwareData> devices;
    {
        std::lock_guard lock(m_enumerateLock);
        m_enumerator.EnumDeviceDriversInfo(devices);
    }
    std::set<std::string, NoCaseLess> phones;
    for (const auto& device : devices) {
        if (device.NotPresent || !IdListContains(device.IdList, kPhoneDebugInterfaceId)) continue;
        TESSEL_TRACE("drivers", "AddNewArrivalDevice " << device.HardwareId);
        phones.insert(device.HardwareId);
    }
    // Not called when the wait was cut short.
    if (m_hooks.phoneSearch) m_hooks.phoneSearch(!phones.empty());
}

}  // namespace tessel::drivers
