/*
 * Builds the members in declaration order: the library from the opener, the engine on the library
 * and the scan worker on the engine. The watch is added later by StartWatch.
 */
#include "drivers/DriverManagement.h"

namespace tessel::drivers {

DriverManagement::DriverManagement(Setup setup)
    : m_setup(std::move(setup)),
      m_library(m_setup.opener),
      m_engine(std::make_unique<TDriverUpdate>(m_library, m_setup.transport, m_setup.serviceBase)),
      m_scan(std::make_unique<TDriverUpdateThread>(*m_engine, m_setup.saveDirectory)) {}

void DriverManagement::StartWatch(NewDeviceWatchHooks hooks) {
    // A second call changes nothing, and its hooks are dropped.
    if (m_watch) return;
    // Without a configured clock, the watch uses DefaultClock.
    Clock& clock = m_setup.clock != nullptr ? *m_setup.clock : DefaultClock();
    m_watch = std::make_unique<TNewDeviceWatch>(*m_engine, m_library, clock, std::move(hooks));
}

}  // namespace tessel::drivers
