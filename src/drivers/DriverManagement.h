#pragma once
// Driver management as the program session owns it: the driver library, the candidate engine
// with its scan worker, and the new-device watch once the main window hands it its messages.
// Destroyed in reverse order: the watch and the scan stop before the engine goes.
#include <memory>
#include <string>

#include "core/Clock.h"
#include "drivers/DriverLibrary.h"
#include "drivers/TDriverUpdate.h"
#include "drivers/TDriverUpdateThread.h"
#include "drivers/TNewDeviceWatch.h"

namespace tessel::drivers {

class DriverManagement {
public:
    struct Setup {
        DriverLibrary::Opener opener;
        DriverQueryTransport transport;
        std::string serviceBase;
        std::string saveDirectory;
        Clock* clock = nullptr;  // null: the steady clock
    };

    explicit DriverManagement(Setup setup);

    TDriverUpdate& Engine() { return *m_engine; }
    DeviceEnumerator& Enumerator() { return m_library; }
    TDriverUpdateThread& ScanThread() { return *m_scan; }
    /// How the library is opened, for workers that enumerate on their own.
    const DriverLibrary::Opener& Opener() const { return m_setup.opener; }

    /// Starts the watch with the window's hooks (once); later changes reach OnDevnodesChanged.
    void StartWatch(NewDeviceWatchHooks hooks);
    TNewDeviceWatch* Watch() { return m_watch.get(); }

private:
    Setup m_setup;
    DriverLibrary m_library;
    std::unique_ptr<TDriverUpdate> m_engine;
    std::unique_ptr<TDriverUpdateThread> m_scan;
    std::unique_ptr<TNewDeviceWatch> m_watch;
};

}  // namespace tessel::drivers
