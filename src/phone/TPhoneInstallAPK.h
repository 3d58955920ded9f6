#pragma once
// The comparison's phone side: finds the phone (20 tries), puts our benchmark program on it when
// needed, starts it, reads the phone's screen size and processor score, and with a benchmark
// wanted runs the benchmark first. Its one handler runs on the worker when it ends.
#include <atomic>
#include <functional>
#include <thread>

#include "phone/PhoneSession.h"

namespace tessel {

struct PhonePreparationResult {
    bool ready = false;
    std::int64_t processorScore = 0;
    int screenWidth = 0;
    int screenHeight = 0;
};

class TPhoneInstallAPK {
public:
    static constexpr int kFindAttempts = 20;

    TPhoneInstallAPK(PhoneContext context, bool benchmarkWanted,
                     std::function<void(const PhonePreparationResult&)> done);
    ~TPhoneInstallAPK();
    void Cancel() { m_thread.request_stop(); }
    /// The worker is done (reported, or cancelled and about to return).
    bool Finished() const { return m_finished.load(); }

private:
    void Run(const std::stop_token& stop);

    PhoneContext m_context;
    bool m_benchmarkWanted;
    std::atomic<bool> m_finished{false};
    std::function<void(const PhonePreparationResult&)> m_done;
    std::jthread m_thread;
};

}  // namespace tessel
