/*
 * Connects driver management to the GUI thread. The scan thread's outcome and each watch hook are
 * reposted to this object with QMetaObject::invokeMethod, so the Context callbacks and the notice
 * form run on this object's thread. StartWatching feeds DevicesChanged from two sources: a kernel
 * device monitor read through a QSocketNotifier, and a timer that compares bus snapshots. New
 * devices open one TNewDeviceForm at a time and add to it while it is open. A finished scan may
 * start a hardware upload on a jthread.
 */
#include "drivers/gui/TDriverNotices.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include "base/Log.h"
#include "platform/DeviceChanges.h"

namespace tessel::drivers {

TDriverNotices::TDriverNotices(Context context, QObject* parent) : QObject(parent), m_context(std::move(context)) {}

TDriverNotices::~TDriverNotices() {
    // `m_notice` is a QPointer, so data() is null once the form has deleted itself, and deleting
    // null does nothing. The form's parent is the main window, not this object.
    delete m_notice.data();
}

bool TDriverNotices::StartScan() {
    // Without a DriverManagement no scan starts and the call reports false.
    if (m_context.drivers == nullptr) return false;
    // When a facts callback is given, the engine receives fresh facts before every scan.
    if (m_context.facts) m_context.drivers->Engine().SetFacts(m_context.facts());
    // The outcome is moved into the posted functor, so the scan thread's copy is not shared with
    // the GUI thread.
    const bool started = m_context.drivers->ScanThread().Start([this](DriverScanOutcome outcome) {
        // Posted to the GUI thread; the session stops the scan before this object goes.
        QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)] {
            if (m_context.scanFinished) m_context.scanFinished(outcome);
            MaybeUpload();
        });
    });
    // scanStarted fires only when Start reported success.
    if (started && m_context.scanStarted) m_context.scanStarted();
    return started;
}

void TDriverNotices::StartWatching() {
    // Returns at once without drivers, or when the drivers already have a watch, so a repeated
    // call adds no second monitor or timer.
    if (m_context.drivers == nullptr || m_context.drivers->Watch() != nullptr) return;
    NewDeviceWatchHooks hooks;
    // driverBusy is handed on without reposting, so it runs on whatever thread the watch calls it
    // from.
    hooks.driverBusy = m_context.driverBusy;
    // Each hook moves its argument into a functor posted to this object; the real work happens on
    // this object's thread.
    hooks.newDevices = [this](std::vector<THardwareData> offered) {
        QMetaObject::invokeMethod(
            this, [this, offered = std::move(offered)]() mutable { ShowNewDevices(std::move(offered)); });
    };
    hooks.deviceRemoved = [this](std::string hardwareId) {
        QMetaObject::invokeMethod(this, [this, hardwareId = std::move(hardwareId)] { RemoveDevice(hardwareId); });
    };
    hooks.phoneSearch = [this](bool found) {
        QMetaObject::invokeMethod(this, [this, found] {
            if (m_context.phoneSearch) m_context.phoneSearch(found);
        });
    };
    m_context.drivers->StartWatch(std::move(hooks));

    // Open may return nothing; in that case only the timer below notices changes.
    m_monitor = platform::DeviceChangeMonitor::Open();
    if (m_monitor) {
        m_notifier = new QSocketNotifier(m_monitor->Descriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            // The watch is told only when Drain returns true.
            if (m_monitor->Drain()) DevicesChanged();
        });
    }
    // Kernel events do not reach every machine (containers): the buses are polled as well.
    m_snapshot = platform::DeviceBusSnapshot(m_context.sysRoot);
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        std::string snapshot = platform::DeviceBusSnapshot(m_context.sysRoot);
        if (snapshot == m_snapshot) return;
        m_snapshot = std::move(snapshot);
        DevicesChanged();
    });
    // The default is 3000 ms between snapshots.
    m_poll->start(m_context.pollMilliseconds);
}

void TDriverNotices::DevicesChanged() {
    // Changes reported before StartWatching created a watch are dropped.
    if (m_context.drivers == nullptr || m_context.drivers->Watch() == nullptr) return;
    m_context.drivers->Watch()->OnDevnodesChanged();
}

void TDriverNotices::ShowNewDevices(std::vector<THardwareData> devices) {
    // The driver page's rows come from the candidate list, which the watch has already changed.
    if (devices.empty()) return;
    if (m_context.candidatesChanged) m_context.candidatesChanged();
    // While a notice is open, new devices join it instead of opening a second form.
    if (m_notice) {
        m_notice->AddDevices(std::move(devices));
        return;
    }
    m_notice = new TNewDeviceForm(std::move(devices), m_context.mainWindow);
    // The form deletes itself on close. The finished handler also calls deleteLater, and the
    // QPointer goes null when the form is gone, so the next batch builds a new form.
    m_notice->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_notice, &QDialog::finished, this, [this](int result) {
        // Only an accepted notice asks for installation; any other result just closes it.
        if (result == QDialog::Accepted && m_context.installRequested) m_context.installRequested();
        if (m_notice) m_notice->deleteLater();
    });
    if (m_context.mainWindow != nullptr) {
        const QRect frame = m_context.mainWindow->frameGeometry();
        // Centres the notice on the main window's frame. For example, a frame centre of (500, 400)
        // and a 300 × 200 notice move its corner to (350, 300).
        m_notice->move(frame.center() - QPoint(m_notice->width() / 2, m_notice->height() / 2));
    }
    // open() shows the form window-modal and returns at once, so this handler does not wait for
    // the user.
    m_notice->open();
}

void TDriverNotices::RemoveDevice(const std::string& hardwareId) {
    // The open notice, if any, drops the device; the deviceRemoved callback runs either way.
    if (m_notice) m_notice->RemoveDevice(hardwareId);
    if (m_context.deviceRemoved) m_context.deviceRemoved(hardwareId);
}

void TDriverNotices::MaybeUpload() {
    // Now and then (31 times in 1000) the machine's devices go to the statistics service.
    if (!m_context.poster || m_context.drivers == nullptr) return;
    // Draws 0 to 999 and goes on only for 0 to 30, so 31 draws in 1000 lead to an upload.
    if (std::uniform_int_distribution<int>(0, 999)(m_random) > 30) return;
    // Waits for the previous upload to finish. The assignment below would otherwise ask the
    // running thread to stop before joining it. This wait blocks the GUI thread.
    if (m_upload.joinable()) m_upload.join();
    // The upload enumerates with a library handle of its own and copies of its settings.
    m_upload = std::jthread([opener = m_context.drivers->Opener(), graphicsOf = m_context.graphics,
                             key = m_context.reportKey, base = m_context.statisticsBase, poster = m_context.poster] {
        // Without a graphics callback the report gets a default-constructed OpenClGraphics.
        const OpenClGraphics graphics = graphicsOf ? graphicsOf() : OpenClGraphics{};
        DriverLibrary library(opener);
        const bool sent = UploadHardwareInfo(library, graphics, key, base, poster);
        TESSEL_TRACE("drivers", "hardware report " << (sent ? "sent" : "not sent"));
    });
}

}  // namespace tessel::drivers
