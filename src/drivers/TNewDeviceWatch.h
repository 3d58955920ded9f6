#pragma once
// The new-device watch: on each change of the system's devices it enumerates them again on a
// worker, asks the driver service about new devices that lack a working driver and reports them,
// reports devices that disappeared, and looks for a phone's debug interface on a second worker.
//
// Nothing happens before the first driver scan has filled the known ids, nor while a driver is
// downloaded, installed or restored. At most one worker runs; a change that arrives while it runs
// makes it run once more when it is done, so a device plugged in during a run is not missed.
#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "drivers/DeviceEnumerator.h"
#include "drivers/TDriverUpdate.h"

namespace tessel::drivers {

/// The compatible id of the phones' debug bridge interface (USB class ff, subclass 42).
inline constexpr std::string_view kPhoneDebugInterfaceId = "USB\\Class_FF&SubClass_42";

struct NewDeviceWatchHooks {
    /// True while a driver download, installation or restore runs.
    std::function<bool()> driverBusy;
    /// New devices without a working driver were found; the list holds those with an offered
    /// driver (empty: none has one). Called on the worker.
    std::function<void(std::vector<THardwareData> offered)> newDevices;
    /// A device disappeared. Called on the worker.
    std::function<void(std::string hardwareId)> deviceRemoved;
    /// The phone search ended: whether a phone's debug interface was found. Called on the worker.
    std::function<void(bool found)> phoneSearch;
};

class TNewDeviceWatch {
public:
    TNewDeviceWatch(TDriverUpdate& engine, DeviceEnumerator& enumerator, Clock& clock, NewDeviceWatchHooks hooks);
    /// Stops the workers and waits for them.
    ~TNewDeviceWatch();
    TNewDeviceWatch(const TNewDeviceWatch&) = delete;
    TNewDeviceWatch& operator=(const TNewDeviceWatch&) = delete;

    /// The system's devices changed (GUI thread).
    void OnDevnodesChanged();

    /// Changes since the last worker started.
    int ChangeCounter() const { return m_changeCounter; }
    /// How many new-device workers were started in all.
    int WorkersStarted() const { return m_workersStarted; }
    bool WorkerRunning() const { return m_workerRunning; }
    bool PhoneSearchRunning() const { return m_phoneRunning; }

private:
    void RunNewDeviceWorker(std::stop_token stop);
    void RunPhoneFinder(std::stop_token stop);
    void FindNewDevices(std::stop_token stop);

    TDriverUpdate& m_engine;
    DeviceEnumerator& m_enumerator;
    Clock& m_clock;
    NewDeviceWatchHooks m_hooks;

    std::atomic<int> m_changeCounter{0};
    std::atomic<int> m_workersStarted{0};
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_changePending{false};
    std::atomic<bool> m_phoneRunning{false};
    std::mutex m_enumerateLock;  // the library is asked by one worker at a time
    std::jthread m_worker;
    std::jthread m_phoneWorker;
};

}  // namespace tessel::drivers
