#pragma once
// The phone benchmark sequence: prepare the phone (forward the ports, put our benchmark program on
// it when its copy is missing or differs, start it), ask for the phone's information, start the
// benchmark, follow its progress until it is idle again, then fetch the final scores.
//
// Every step is skipped once the sequence is stopped; a stopped sequence asks the phone to cancel
// its benchmark and to end. The sequence never runs longer than the context's deadline, gives up
// after kEmptyAnswerLimit empty answers in a row (the phone side is gone), and takes a phone that
// answers "IDLE" kIdleBeforeBusyLimit times before ever answering "BUSY" as one that finished
// before the first look. Handlers run on the worker; the page posts them to its own thread.
#include <functional>
#include <string>
#include <thread>

#include "phone/PhoneSession.h"

namespace tessel {

class TPhoneBenchThread {
public:
    struct Handlers {
        std::function<void(const std::string& title, const std::string& description)> status;
        std::function<void()> start;
        std::function<void()> end;
        std::function<void(const std::string& record)> information;
        std::function<void(const std::string& record)> progress;
        std::function<void(const std::string& record)> finalScore;
    };
    static constexpr int kEmptyAnswerLimit = 10;
    static constexpr int kIdleBeforeBusyLimit = 3;

    TPhoneBenchThread(PhoneContext context, Handlers handlers);
    /// Stops the sequence and waits for the worker.
    ~TPhoneBenchThread();
    /// Marks the sequence cancelled; the worker asks the phone to stop at its next step.
    void Cancel() { m_thread.request_stop(); }
    bool Finished() const { return m_finished.load(); }

private:
    void Run(const std::stop_token& stop);

    PhoneContext m_context;
    Handlers m_handlers;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread;
};

}  // namespace tessel
