/*
 * Runs one phone benchmark on its own thread, from construction to the end handler. It forwards
 * the ports and checks the phone's copy of the benchmark. It ends and replaces a copy that is
 * outdated or different, and installs one that is missing. It then launches the program, asks for
 * BENCH and polls BENCHING every second, sending PROGRESS records, until the phone turns idle,
 * stops answering, the deadline passes or a stop is requested. Then it reads the information and
 * score records for the handlers. A cancelled run instead tells a launched program to cancel and
 * terminate. End is the last handler called.
 */
#include "phone/TPhoneBenchThread.h"

#include <utility>

#include "base/Log.h"
#include "phone/PhoneProtocol.h"

namespace tessel {
namespace {

constexpr const char* kBenchDescription = "性能测试过程中，请不要打开其他手机应用，这样得出的结果才会更加准确。";
constexpr std::chrono::milliseconds kSecond{1000};

}  // namespace

TPhoneBenchThread::TPhoneBenchThread(PhoneContext context, Handlers handlers)
    : m_context(std::move(context)),
      m_handlers(std::move(handlers)),
      m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TPhoneBenchThread::~TPhoneBenchThread() {
    // The stop is requested before the join so that the session's waits and console reads end
    // early.
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void TPhoneBenchThread::Run(const std::stop_token& stop) {
    TPhoneClient client(m_context.transport, m_context.firstPort);
    PhoneSession session(m_context, client, stop);
    // The deadline counts from the start of the run, but only the bench loop checks it.
    const auto deadline = session.clock().Now() + m_context.deadline;
    auto overdue = [&] { return session.clock().Now() >= deadline; };
    auto status = [&](const char* title) {
        // Status updates are dropped once the run is cancelled.
        if (!session.Cancelled() && m_handlers.status) m_handlers.status(title, kBenchDescription);
    };

    if (m_handlers.start) m_handlers.start();
    status("正在做评测前的准备工作");
    session.ForwardPorts();

    status("正在检测Tessel的版本");
    std::filesystem::path localFile;
    const PhoneSession::Copy copy = session.CheckCopy(localFile);
    bool launched = false;
    // Missing, Different and Current all count as usable until a push fails.
    bool usable = copy != PhoneSession::Copy::Unsupported;
    if (copy == PhoneSession::Copy::Current) {
        launched = session.Launch();
        // An outdated program, including one that reports no version, is terminated and replaced.
        // launched is reset so that the launch below runs the new copy.
        if (launched && session.Version() <= kPhoneOutdatedVersion) {
            client.Request(kPhoneTerminateCommand);
            session.Wait(kSecond);
            status("正在升级Tessel安卓版");
            usable = session.Push(localFile);
            launched = false;
        }
    } else if (copy == PhoneSession::Copy::Different) {
        // An older copy may still run: it is asked to end before its file is replaced.
        client.DiscoverPort();
        client.Request(kPhoneTerminateCommand);
        session.Wait(kSecond);
        status("正在升级Tessel安卓版");
        usable = session.Push(localFile);
    } else if (copy == PhoneSession::Copy::Missing) {
        status("正在安装Tessel安卓版");
        usable = session.Push(localFile);
    }
    // The one launch for a copy that was installed or replaced, or for a current copy that is not
    // running yet.
    if (usable && !launched) launched = session.Launch();

    if (launched && !session.Cancelled()) {
        // BUSY here means an earlier bench is still running; the program is restarted so that this
        // bench starts fresh.
        if (client.Request(kPhoneBenchingCommand).starts_with("BUSY")) {
            client.Request(kPhoneTerminateCommand);
            session.Wait(kSecond);
            launched = session.Launch();
        }
    }
    if (launched && !session.Cancelled()) {
        status("正在进行手机性能测试，请耐心等候测试结束...");
        const std::string information = client.Request(kPhoneInformationCommand);
        // This information is passed on even when it is empty, unlike the record read after the
        // bench.
        if (m_handlers.information && !session.Cancelled()) m_handlers.information(information);
        client.Request(kPhoneBenchCommand);
        bool busySeen = false;
        int emptyAnswers = 0;
        int idleBeforeBusy = 0;
        while (!session.Cancelled() && !overdue()) {
            // Progress is asked for only after BUSY has been seen, so a bench that has not started
            // yet sends no progress.
            if (busySeen) {
                const std::string progress = client.Request(kPhoneProgressCommand);
                if (m_handlers.progress && !progress.empty()) m_handlers.progress(progress);
            }
            const std::string answer = client.Request(kPhoneBenchingCommand);
            if (answer.empty()) {
                // kEmptyAnswerLimit empty answers in a row end the loop; any other answer resets
                // the count.
                if (++emptyAnswers >= kEmptyAnswerLimit) break;
            } else {
                emptyAnswers = 0;
            }
            if (answer.starts_with("BUSY")) {
                busySeen = true;
            } else if (answer.starts_with("IDLE")) {
                // IDLE after BUSY means the bench has finished. IDLE before any BUSY ends the loop
                // only at kIdleBeforeBusyLimit, which gives the phone time to start.
                if (busySeen || ++idleBeforeBusy >= kIdleBeforeBusyLimit) break;
            }
            session.Wait(kSecond);
        }
        TESSEL_TRACE("phone", "bench loop ended: cancelled " << session.Cancelled() << " overdue " << overdue());
    }

    // Information and score are requested even when the loop ended on the deadline or on empty
    // answers, or when no launch succeeded.
    if (!session.Cancelled()) {
        const std::string information = client.Request(kPhoneInformationCommand);
        if (m_handlers.information && !information.empty()) m_handlers.information(information);
        session.Wait(kSecond);
        const std::string score = client.Request(kPhoneScoreCommand);
        if (!session.Cancelled()) {
            // The final score also goes to progress, so the progress display shows the finished
            // values.
            if (m_handlers.progress) m_handlers.progress(score);
            if (m_handlers.finalScore) m_handlers.finalScore(score);
        }
        session.Wait(kSecond);
    }
    // Only a program that was launched is told to cancel and end.
    if (session.Cancelled() && launched) {
        client.Request(kPhoneCancelBenchCommand);
        client.Request(kPhoneTerminateCommand);
    }
    m_finished.store(true);
    if (m_handlers.end) m_handlers.end();
}

}  // namespace tessel
