/*
 * Prepares the phone on a worker thread. It forwards the ports, finds the phone, brings the
 * benchmark program's copy up to date and launches it, then reads the screen size and processor
 * score, optionally after running the benchmark to its end. Run owns the client and the session
 * for its whole life, and the jthread's stop token is what Cancel sets and what the session
 * reports as Cancelled. The done handler gets one result only for a run that was not cancelled,
 * and m_finished is set last on both paths.
 */
#include "phone/TPhoneInstallAPK.h"

#include <utility>

#include "phone/PhoneProtocol.h"
#include "phone/TPhoneBenchThread.h"

namespace tessel {
namespace {

constexpr std::chrono::milliseconds kSecond{1000};
constexpr std::chrono::milliseconds kPollPause{1100};

// Only the fields whose answers parse are filled; a failed or empty answer leaves the zero
// defaults.
void ReadResults(TPhoneClient& client, PhonePreparationResult& result) {
    if (const auto information = ParsePhoneInformation(client.Request(kPhoneInformationCommand))) {
        if (const auto size = PhoneScreenSize(*information)) {
            result.screenWidth = size->first;
            result.screenHeight = size->second;
        }
    }
    if (const auto scores = ParsePhoneScores(client.Request(kPhoneScoreCommand))) {
        result.processorScore = PhoneProcessorScore(*scores);
    }
}

}  // namespace

TPhoneInstallAPK::TPhoneInstallAPK(PhoneContext context, bool benchmarkWanted,
                                   std::function<void(const PhonePreparationResult&)> done)
    : m_context(std::move(context)),
      m_benchmarkWanted(benchmarkWanted),
      m_done(std::move(done)),
      m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TPhoneInstallAPK::~TPhoneInstallAPK() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void TPhoneInstallAPK::Run(const std::stop_token& stop) {
    TPhoneClient client(m_context.transport, m_context.firstPort);
    PhoneSession session(m_context, client, stop);
    // The deadline bounds only the benchmark polling loop below.
    const auto deadline = session.clock().Now() + m_context.deadline;
    PhonePreparationResult result;
    session.ForwardPorts();
    bool launched = false;
    if (session.FindPhone(kFindAttempts, kSecond)) {
        std::filesystem::path localFile;
        const auto copy = session.CheckCopy(localFile);
        // An Unsupported copy cannot be used; any other outcome starts out usable, and only
        // Different and Missing are pushed below.
        bool usable = copy != PhoneSession::Copy::Unsupported;
        // A differing copy may still be running, so the code finds its port, asks it to end, and
        // waits a second before overwriting it.
        if (copy == PhoneSession::Copy::Different) {
            client.DiscoverPort();
            client.Request(kPhoneTerminateCommand);
            session.Wait(kSecond);
        }
        if (copy == PhoneSession::Copy::Different || copy == PhoneSession::Copy::Missing) {
            usable = session.Push(localFile);
        }
        if (usable) launched = session.Launch();
        // A launched copy at or below kPhoneOutdatedVersion is ended and pushed once more; the
        // retry counts only if the new launch reports a newer version.
        if (launched && session.Version() <= kPhoneOutdatedVersion) {
            client.Request(kPhoneTerminateCommand);
            session.Wait(kSecond);
            launched = session.Push(localFile) && session.Launch() && session.Version() > kPhoneOutdatedVersion;
        }
        result.ready = launched;
    }
    if (result.ready && !session.Cancelled()) ReadResults(client, result);
    if (result.ready && m_benchmarkWanted && !session.Cancelled()) {
        client.Request(kPhoneBenchCommand);
        bool busySeen = false;
        int empty = 0;
        int idleBeforeBusy = 0;
        // Polls until a cancel, the deadline, ten empty answers, or an IDLE that ends the run,
        // pausing 1.1 s between polls.
        while (!session.Cancelled() && session.clock().Now() < deadline) {
            const std::string answer = client.Request(kPhoneBenchingCommand);
            // Any non-empty answer resets the count of empties; ten empties in a row mean the
            // phone side is gone.
            empty = answer.empty() ? empty + 1 : 0;
            if (empty >= TPhoneBenchThread::kEmptyAnswerLimit) break;
            if (answer.starts_with("BUSY")) busySeen = true;
            // Short-circuit: once BUSY has been seen, any IDLE ends the loop and idleBeforeBusy
            // stops counting. Without BUSY, the answers IDLE, IDLE, IDLE end the loop at the third
            // poll.
            if (answer.starts_with("IDLE") && (busySeen || ++idleBeforeBusy >= TPhoneBenchThread::kIdleBeforeBusyLimit))
                break;
            session.Wait(kPollPause);
        }
        // The answers are read again after the benchmark, so the result carries the scores from
        // this run.
        if (!session.Cancelled()) ReadResults(client, result);
    }
    // A cancelled run ends the copy it launched and reports nothing; it still marks itself
    // finished so its owner can drop it.
    if (session.Cancelled()) {
        if (launched) client.Request(kPhoneTerminateCommand);
        m_finished.store(true);
        return;  // a cancelled preparation reports nothing
    }
    if (m_done) m_done(result);
    m_finished.store(true);
}

}  // namespace tessel
