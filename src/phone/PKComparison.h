#pragma once
// The phone-versus-computer comparison: the form's steps and texts, the rule that the result
// shows only when the phone side, the computer side and the minimum time of 12 s are all done,
// and the sentences that compare the processor scores and the screen areas.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/Clock.h"

namespace tessel {

/// The processor sentence for phone score `phone` against computer score `computer`; empty when
/// either is 0 or less. `ahead` is set when the phone is faster, `behind` when it is slower.
struct ProcessorComparison {
    std::string text;
    bool behind = false;
    bool ahead = false;
};
ProcessorComparison CompareProcessors(std::int64_t phone, std::int64_t computer);

/// The screen-area sentence for a phone of `phoneWidth` × `phoneHeight` against a computer screen;
/// empty when any size is 0 or less (no screen, headless).
std::string CompareScreenAreas(int phoneWidth, int phoneHeight, int screenWidth, int screenHeight);

struct PKStepTexts {
    const char* description;
    const char* status;
};
/// The description and status lines of step 0..4.
PKStepTexts PKStepText(int step);

/// The form's progress, without the form: which sides are done and when the result may show.
class PKComparison {
public:
    static constexpr std::chrono::milliseconds kMinimumTime{12000};

    explicit PKComparison(Clock& clock) : m_clock(clock) {}

    int Step() const { return m_step; }
    void SetStep(int step) { m_step = step; }

    /// The phone side is ready: the minimum time starts now and both sides are to be measured.
    void PhoneReady(bool phoneDone, bool computerDone);
    void PhoneAbsent();
    void SetPhoneDone() { m_phoneDone = true; }
    void SetComputerDone() { m_computerDone = true; }
    bool PhoneDone() const { return m_phoneDone; }
    bool ComputerDone() const { return m_computerDone; }
    /// True once both sides are done and the minimum time has passed since the phone was ready.
    bool ResultDue();
    /// How long until the minimum time has passed (0 when it has).
    std::chrono::milliseconds MinimumTimeLeft();

private:
    Clock& m_clock;
    int m_step = 0;
    bool m_phoneDone = false;
    bool m_computerDone = false;
    bool m_ready = false;
    Clock::TimePoint m_readyAt{};
};

}  // namespace tessel
