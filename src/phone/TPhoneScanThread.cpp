/*
 * Runs one connection scan on its own worker. It reports start, waits a second, and asks the
 * session to find the phone up to the given number of times, a second apart. It then reports the
 * result and reports end after a half-second pause.
 */
#include "phone/TPhoneScanThread.h"

#include <utility>

namespace tessel {

TPhoneScanThread::TPhoneScanThread(PhoneContext context, Handlers handlers, int attempts)
    : m_context(std::move(context)),
      m_handlers(std::move(handlers)),
      m_attempts(attempts),
      m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TPhoneScanThread::~TPhoneScanThread() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void TPhoneScanThread::Run(const std::stop_token& stop) {
    TPhoneClient client(m_context.transport, m_context.firstPort);
    PhoneSession session(m_context, client, stop);
    if (m_handlers.start) m_handlers.start();
    session.Wait(std::chrono::milliseconds(1000));
    const bool found = session.FindPhone(m_attempts, std::chrono::milliseconds(1000));
    if (m_handlers.result) m_handlers.result(found);
    session.Wait(std::chrono::milliseconds(500));
    // This is set before the end report, so an owner that destroys this object from that report
    // waits only for the return.
    m_finished.store(true);
    if (m_handlers.end) m_handlers.end();
}

}  // namespace tessel
