#pragma once
// A benchmark run from the click to the stored scores: processor (worker TXPBenchmark), graphics
// (on the GUI thread: the library renders there), memory (worker TMemoryBenchThread), disk (worker
// THarddiskBenchThread). Each phase is started by the end of the one before; a worker posts its
// result to the run's window and the run goes on there, on the GUI thread.
//
// The run keeps its scores in memory. Only a run that completes writes them, together and at once;
// a cancelled or refused run leaves the stored scores as they were. A failed graphics test does not
// stop the run: graphics stays unmeasured (−1) and the run goes on to memory and disk, completing
// with a total that lacks graphics and is neither reported nor ranked. Power saving that was on at
// the start is switched on again whenever the run ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/BenchmarkLibraries.h"
#include "benchmark/BenchmarkMessages.h"
#include "benchmark/BenchmarkRunState.h"
#include "benchmark/BenchmarkScores.h"
#include "benchmark/BenchmarkView.h"
#include "benchmark/ScoreReport.h"
#include "core/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/PowerStatus.h"
#include "settings/SettingsStore.h"

namespace tessel {

class TXPBenchmark;
class TMemoryBenchThread;
class THarddiskBenchThread;

/// The run's own texts shown on the page and in its message boxes.
namespace bench_text {
inline constexpr std::string_view kProcessorMeasuring = "正在评估处理器(CPU)整数和浮点运算性能...";
inline constexpr std::string_view kDiskReading = "正在测试硬盘读取性能...";
inline constexpr std::string_view kDiskWriting = "正在测试硬盘写入性能...";
inline constexpr std::string_view kOnBattery = "当笔记本电脑使用电池电源时，不能运行性能测试。请插上交流电源再尝试。";
inline constexpr std::string_view kGraphicsNotLoaded = "错误：TSLBenchmark.dll装载失败。\r建议重新下载安装Tessel。";
inline constexpr std::string_view kGraphicsFunctions = "错误：TSLBenchmark.dll函数错误。\r建议重新下载安装Tessel。";
inline constexpr std::string_view kMemoryFileDamaged = "内存性能测试需要的文件被破坏，测试将终止。";
inline constexpr std::string_view kDiskFileDamaged = "磁盘性能测试需要的文件被破坏，测试将终止。";
inline constexpr std::string_view kEndStressTest =
    "检测到正在进行温度压力测试，为保证性能测试的准确性，您必须先结束性能压力测试才能继续，结束温度压力测试吗？";
}  // namespace bench_text

/// The description a sub-score shows when it is not being measured.
std::string_view DefaultDescription(ScoreKind kind);

/// The stored scores: all reset values unless "ScoreVersion" is current; a graphics value that
/// does not decipher to a number is −1.
BenchmarkScores ReadStoredScores(SettingsStore& store);

/// A score report the run asks for.
struct ScoreReportRequest {
    BenchmarkScores scores;
    int rankType = kBenchmarkRankType;
    /// Open the ranking page after the report instead of fetching rank data.
    bool openRanking = false;
    /// The conditions of the run that measured the scores; nothing for scores of an earlier start.
    std::optional<ReportEnvironment> environment;
};

class BenchmarkRun {
public:
    /// Waits and pauses, shortened by tests.
    struct Timing {
        /// The processor worker's pause before it measures.
        std::chrono::milliseconds processorStartDelay{1000};
        /// How long the page is given to paint before the graphics library takes the GUI thread.
        std::chrono::milliseconds graphicsPaintTime{1500};
    };

    /// What the main window and the page hand in. Every callback may be empty (then it does
    /// nothing, or answers as noted).
    struct Context {
        platform::MessageLoop* loop = nullptr;
        BenchmarkLibraries* libraries = nullptr;
        SettingsContext settings;
        /// Threads the processor and memory measurements use; 0: one per processor of the machine.
        int processorCount = 0;
        /// The system drive handed to the disk library.
        std::string systemDrive = "C:";
        /// The power source; empty: read from `sysRoot` (no supply at all means mains power).
        std::function<platform::AcLineStatus()> acLineStatus;
        std::filesystem::path sysRoot = "/sys";
        /// Where the run's conditions (processor, memory, kernel) are read.
        std::filesystem::path procRoot = "/proc";
        /// The running stress tests that are ours to end (pids); empty: none are looked for.
        std::function<std::vector<int>()> findStressTests;
        /// Ends one of them; empty: platform::TerminateProcess.
        std::function<void(int pid)> endStressTest;
        /// The confirmation before a run (shown while "BenchmarkNotice" is on); true to go on.
        /// Empty: go on.
        std::function<bool()> confirmNotice;
        /// A question box; true when answered yes. Empty: no.
        std::function<bool(const std::string& text)> askQuestion;
        /// An information box.
        std::function<void(const std::string& text)> showMessage;
        /// Stops power saving for the run; returns whether it was on. Empty: it was off.
        std::function<bool()> stopPowerSaving;
        /// Switches power saving on again (called once when a run that stopped it ends).
        std::function<void()> restartPowerSaving;
        /// The busy flag: set while a run is in progress (page switching refused).
        std::function<void(bool busy)> setBusy;
        /// The temperature alarm's permission: cleared during a run.
        std::function<void(bool allowed)> allowTemperatureAlarm;
        /// Sends a score report: after a completed run and for a stored total without rank data
        /// (ranking page not opened), and from the ranking link (opened). Only scores that are all
        /// measured are handed over.
        std::function<void(const ScoreReportRequest& request)> sendScoreReport;
        /// Parses stored rank data; nothing when the text holds none. Empty: no rank data.
        std::function<std::optional<RankFigures>(const std::string& rankText)> parseRankData;
        Timing timing;
        /// The clock of the processor worker's pause; null: the steady clock.
        Clock* clock = nullptr;
    };

    /// What the page does for the run, on the GUI thread.
    struct Hooks {
        /// Redraw from View().
        std::function<void()> refresh;
        /// A sub-score's description line changes.
        std::function<void(ScoreKind kind, const std::string& text)> describe;
        /// Calls `next` on the GUI thread after `delay`, the GUI painting and taking input meanwhile
        /// (the graphics library then holds the thread for its whole test). Empty: `next` at once.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> next)> runAfter;
    };

    /// Creates the run's window in `context.loop` and reads the stored scores.
    BenchmarkRun(Context context, Hooks hooks);
    /// Cancels a run in progress and waits for its worker.
    ~BenchmarkRun();
    BenchmarkRun(const BenchmarkRun&) = delete;
    BenchmarkRun& operator=(const BenchmarkRun&) = delete;

    /// The window the workers and the score reporter post to.
    platform::WindowHandle Handle() const { return m_handle; }

    /// The start button: ignored while a measurement is in progress or a run is going.
    void Start();
    /// The cancel button, and the main window's cancel mark at exit: the current measurement is
    /// asked to stop and nothing after it runs. Ignored while no run is in progress or a cancel
    /// already waits for the library.
    void Cancel();

    /// A stored total without rank data is reported, which fetches them.
    void ReportIfUnranked();
    /// Reports the stored scores ("查看综合性能排行榜", the medal): the ranking page is opened after
    /// the report when `openRanking`. False when the scores are not all measured (nothing is sent).
    bool ReportScores(bool openRanking);
    /// The conditions of the last completed run; nothing before one.
    const std::optional<ReportEnvironment>& RunEnvironment() const { return m_environment; }
    /// Reads the stored scores and rank data again (they were written elsewhere).
    void ReloadStoredScores();

    const BenchmarkRunState& State() const { return m_state; }
    /// The process-wide scores: the stored ones, replaced when a run completes.
    const BenchmarkScores& Scores() const { return m_scores; }
    /// The scores of the run in progress (or of the last run).
    const BenchmarkScores& RunScores() const { return m_runScores; }
    const std::string& RankText() const { return m_rankText; }
    /// What the page shows now.
    BenchmarkView View() const;

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void StartProcessorPhase();
    void StartGraphicsPhase();
    // The graphics test itself, once the page has painted.
    void RunGraphicsTest();
    void StartMemoryPhase();
    void StartDiskPhase();
    void OnPhaseEnd(int phase, const PhaseResult* result);
    void OnSubTest(int phase, int index);
    /// The run failed: cancelled, the message shown, the run ended.
    void Fail(std::string_view message);
    /// The graphics test failed: its message is shown, graphics stays unmeasured, the run goes on.
    void SkipGraphics(std::string_view message);
    /// The run is over: completed (scores written, report sent) or not; the busy flag, alarm
    /// permission and power saving come back.
    void EndRun(bool completed);
    bool WorkerRunning() const;
    void Refresh() const;
    void Describe(ScoreKind kind, std::string_view text) const;
    platform::AcLineStatus AcLine() const;

    Context m_context;
    Hooks m_hooks;
    BenchmarkRunState m_state;
    platform::WindowHandle m_handle = 0;
    BenchmarkScores m_scores;
    BenchmarkScores m_runScores;
    std::string m_rankText;
    // The conditions of the run in progress, and of the last one once it completed.
    ReportEnvironment m_runEnvironment;
    std::optional<ReportEnvironment> m_environment;
    std::uint64_t m_throttleAtStart = 0;
    std::vector<double> m_processorSamples;

    std::unique_ptr<NBenchLibrary> m_nbench;      // while a processor or memory phase runs
    std::unique_ptr<GraphicsLibrary> m_graphics;  // from the first graphics phase on
    std::unique_ptr<DiskLibrary> m_disk;          // while the disk phase runs
    std::unique_ptr<TXPBenchmark> m_processorThread;
    std::unique_ptr<TMemoryBenchThread> m_memoryThread;
    std::unique_ptr<THarddiskBenchThread> m_diskThread;
};

}  // namespace tessel
