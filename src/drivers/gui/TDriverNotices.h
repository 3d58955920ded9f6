#pragma once
// The main window's side of driver management: starts driver scans and hands their outcome to
// the GUI thread (the message 0x49F), turns device changes into the watch's OnDevnodesChanged
// (kernel events where they arrive, else a poll of the buses), shows the new-device notice for
// what the watch reports (0x4A4, 0x4A5), and now and then uploads the hardware report after a scan.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>

#include "drivers/DriverManagement.h"
#include "drivers/HardwareUpload.h"
#include "drivers/gui/TNewDeviceForm.h"

class QSocketNotifier;
class QTimer;

namespace tessel::platform {
class DeviceChangeMonitor;
}

namespace tessel::drivers {

class TDriverNotices : public QObject {
    Q_OBJECT
public:
    struct Context {
        DriverManagement* drivers = nullptr;
        QWidget* mainWindow = nullptr;
        /// The facts of the next scan (the hardware service's records).
        std::function<DriverScanFacts()> facts;
        std::function<void()> scanStarted;
        std::function<void(const DriverScanOutcome& outcome)> scanFinished;
        /// A download, installation or restore runs: the watch waits.
        std::function<bool()> driverBusy;
        /// "安装驱动" in the notice.
        std::function<void()> installRequested;
        /// The watch changed the candidates (new devices): the driver page builds its rows again.
        std::function<void()> candidatesChanged;
        /// A device with this hardware id went away.
        std::function<void(const std::string& hardwareId)> deviceRemoved;
        /// The phone search's result (0x4A9 / 0x4AA).
        std::function<void(bool found)> phoneSearch;
        /// The hardware report upload: key, statistics service, poster (empty: no upload).
        std::string reportKey;
        std::string statisticsBase;
        ReportPoster poster;
        /// The OpenCL graphics device of the report.
        std::function<OpenClGraphics()> graphics;
        /// Where the buses are polled; "/" for this machine.
        std::string sysRoot = "/";
        /// Milliseconds between polls of the buses.
        int pollMilliseconds = 3000;
    };

    explicit TDriverNotices(Context context, QObject* parent = nullptr);
    ~TDriverNotices() override;

    /// Starts a driver scan unless one runs.
    bool StartScan();
    /// Starts listening for device changes and the watch.
    void StartWatching();
    /// The system's devices changed.
    void DevicesChanged();

    TNewDeviceForm* Notice() const { return m_notice.data(); }

private:
    void ShowNewDevices(std::vector<THardwareData> devices);
    void RemoveDevice(const std::string& hardwareId);
    void MaybeUpload();

    Context m_context;
    std::unique_ptr<platform::DeviceChangeMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    std::string m_snapshot;
    QPointer<TNewDeviceForm> m_notice;
    std::mt19937 m_random{std::random_device{}()};
    std::jthread m_upload;
};

}  // namespace tessel::drivers
