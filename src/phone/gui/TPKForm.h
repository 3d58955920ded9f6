#pragma once
// "Who 怕 Who": the phone against the computer. The form walks through its steps (welcome, plug
// in the phone, connecting, comparing, result), prepares the phone and measures both processors on
// workers, and shows the result once both sides are done and 12 s have passed since the phone was
// ready. A phone side that never gets ready ends with a message instead of a form stuck at
// "connecting".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "benchmark/BenchmarkLibraries.h"
#include "phone/PKComparison.h"
#include "phone/PhoneSession.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tessel {

class TComputerBenchThread;
class TPhoneInstallAPK;
struct PhonePreparationResult;

class TPKForm : public QDialog {
    Q_OBJECT
public:
    struct Context {
        PhoneContext phone;
        /// Whether the shell knows a phone now (the phone watch).
        std::function<bool()> phonePresent;
        /// Opens the processor and memory library; null when it is missing.
        std::function<std::unique_ptr<NBenchLibrary>()> openNBench;
        int threadCount = 1;
        /// The stored computer processor score ("LastPKPCScore", else "Score2000AndXP"); 0 when none.
        std::function<int()> storedComputerScore;
        /// Keeps a newly measured computer score ("LastPKPCScore").
        std::function<void(int score)> storeComputerScore;
        std::function<void(const std::string& event)> usagePing;
        /// "如何打开【USB调试】模式".
        std::function<void()> openHelp;
        /// The computer's screen in pixels; 0 × 0 without one.
        int screenWidth = 0;
        int screenHeight = 0;
        /// The minimum time and the phone's time limit run on it; null: the steady clock.
        Clock* clock = nullptr;
        /// How long the phone side may take to get ready before the form gives up.
        std::chrono::milliseconds phoneLimit = std::chrono::minutes(5);
    };

    explicit TPKForm(Context context, QWidget* parent = nullptr);
    ~TPKForm() override;

    /// "Who 怕 Who" and "重新评测".
    void StartComparison(bool rerun);
    /// The phone watch's two messages, and the phone side's readiness.
    void PhonePresent();
    void PhoneAbsent();
    int Step() const { return m_comparison.Step(); }
    const PKComparison& Comparison() const { return m_comparison; }

private:
    void ShowStep(int step);
    void OnPhonePrepared(const PhonePreparationResult& result);
    void PhoneReady();
    // Prepares the phone side (and with `bench`, runs its benchmark) on a worker of its own.
    void StartPhoneSide(bool bench);
    void StartComputerBench();
    void TryShowResult();
    void CheckTimers();
    void StopWorkers();
    void ReleaseWorkers();

    Context m_context;
    PKComparison m_comparison;
    bool m_active = false;
    bool m_rerun = false;
    bool m_phoneSideRuns = false;
    bool m_phoneKnown = false;
    Clock::TimePoint m_phoneSince{};
    std::int64_t m_phoneScore = -1;
    int m_phoneWidth = 0;
    int m_phoneHeight = 0;
    long long m_computerScore = 0;
    unsigned m_generation = 0;
    std::unique_ptr<TPhoneInstallAPK> m_phoneSide;
    std::unique_ptr<TComputerBenchThread> m_computerSide;
    // Workers let go of: stopped, they end on their own and are dropped once they have.
    std::vector<std::unique_ptr<TPhoneInstallAPK>> m_releasedPhoneSides;
    std::vector<std::unique_ptr<TComputerBenchThread>> m_releasedComputerSides;

    QTimer* m_timer = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_resultPanel = nullptr;
    QLabel* m_phoneCpu = nullptr;
    QLabel* m_computerCpu = nullptr;
    QLabel* m_cpuDetail = nullptr;
    QLabel* m_cpuMarker = nullptr;
    QLabel* m_phoneScreen = nullptr;
    QLabel* m_computerScreen = nullptr;
    QLabel* m_screenDetail = nullptr;
    QLabel* m_animation = nullptr;
    QPushButton* m_pk = nullptr;
    QPushButton* m_rePk = nullptr;
};

}  // namespace tessel
