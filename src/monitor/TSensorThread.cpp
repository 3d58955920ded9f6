/*
 * Runs the memory-optimisation loop on its own thread. Start trims the working set once and
 * launches Run. Each pass, Run feeds the latest loads and settings to a MemoryOptimisationTrigger;
 * the GUI thread writes these as atomics through SetReadings and SetSettings. Run posts the
 * optimisation command to the main window or trims when the trigger asks, then pauses on the
 * clock. m_mutex and m_wake guard only the terminated and suspended flags, and m_stop cuts the
 * pause short. The destructor terminates and joins, so the thread never outlives the object.
 */
#include "monitor/TSensorThread.h"

#include "base/Log.h"
#include "platform/WorkingSet.h"

namespace tessel {

TSensorThread::TSensorThread(Context context) : m_context(std::move(context)) {
    // A null clock falls back to DefaultClock, so Run can dereference m_context.clock without a
    // check.
    if (m_context.clock == nullptr) m_context.clock = &DefaultClock();
}

TSensorThread::~TSensorThread() {
    Terminate();
    WaitFor();
}

void TSensorThread::Start() {
    // While a thread is joinable a second Start does nothing: no second thread and no extra trim.
    if (m_thread.joinable()) return;
    Trim();
    m_thread = std::thread([this] { Run(); });
}

void TSensorThread::Terminate() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock so Run, between checking the flag and sleeping in m_wake.wait, cannot
        // miss it.
        m_terminated = true;
    }
    // Ends the clock's pause between passes at once instead of after the full interval.
    m_stop.request_stop();
    m_wake.notify_all();
}

void TSensorThread::WaitFor() {
    if (m_thread.joinable()) m_thread.join();
}

void TSensorThread::Suspend() {
    const std::lock_guard lock(m_mutex);
    m_suspended = true;
}

void TSensorThread::Resume() {
    {
        const std::lock_guard lock(m_mutex);
        m_suspended = false;
    }
    m_wake.notify_all();
}

void TSensorThread::SetReadings(const MemoryReadings& readings) {
    m_memoryLoad = readings.memoryLoad;
    m_cpuUsage = readings.cpuUsage;
}

void TSensorThread::SetSettings(const MemoryOptimisationSettings& settings) {
    m_automatic = settings.automatic;
    m_percent = settings.percent;
    m_whenIdle = settings.whenIdle;
}

void TSensorThread::Trim() const {
    if (m_context.trimWorkingSet) {
        m_context.trimWorkingSet();
    } else {
        platform::TrimWorkingSet();
    }
}

void TSensorThread::Run() {
    MemoryOptimisationTrigger trigger(m_context.clock->Now());
    std::unique_lock lock(m_mutex);
    while (!m_terminated) {
        // Suspend takes effect only here: a pass already running finishes and pauses first, and
        // the loop then holds until Resume or Terminate.
        m_wake.wait(lock, [this] { return m_terminated || !m_suspended; });
        if (m_terminated) break;
        // The lock is dropped for the pass and the pause so Suspend, Resume and Terminate never
        // wait for them.
        lock.unlock();

        const MemoryOptimisationTrigger::Pass pass =
            trigger.Next(m_context.clock->Now(), {m_memoryLoad.load(), m_cpuUsage.load()},
                         {m_automatic.load(), m_percent.load(), m_whenIdle.load()});
        if (pass.optimise && m_context.loop) {
            TESSEL_TRACE("messages", "memory load " << m_memoryLoad.load() << "%: automatic memory optimisation");
            m_context.loop->PostMessage(m_context.mainWindow, kCommandMessage, kMemoryOptimisationCommand, 0);
        }
        if (pass.trim) Trim();
        ++m_passes;

        // With the default timing the pause is 100 ms × 49 = 4.9 s; a false return means a stop
        // was requested, and the loop ends without relocking.
        if (!m_context.clock->WaitFor(m_context.timing.round * m_context.timing.roundsPerPass, m_stop.get_token())) {
            break;
        }
        lock.lock();
    }
}

}  // namespace tessel
