/*
 * Drives a benchmark run through four phases in a fixed order: processor, graphics, memory, disk.
 * The processor, memory and disk measurements run on worker objects that share m_state and post
 * their progress and results to the hidden window made in the constructor. WndProc turns those
 * messages into OnSubTest and OnPhaseEnd, which free the worker and start the next phase. The
 * graphics test runs on the GUI thread itself. Cancels, failures and the disk phase's end all go
 * through EndRun, which restores the alarm, power saving and busy state and, for a completed run,
 * stores and reports the scores.
 */
#include "benchmark/BenchmarkRun.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "base/Log.h"
#include "benchmark/THarddiskBenchThread.h"
#include "benchmark/TMemoryBenchThread.h"
#include "benchmark/TXPBenchmark.h"
#include "platform/Process.h"
#include "platform/RunEnvironment.h"
#include "settings/SettingValueFormat.h"

namespace tessel {

// This is the text shown under a score when nothing is being measured; a value outside the four
// kinds yields an empty view.
std::string_view DefaultDescription(ScoreKind kind) {
    switch (kind) {
        case ScoreKind::Processor:
            return "处理器的数据处理性能，得分越高数据处理能力越强悍。";
        case ScoreKind::Graphics:
            return "显卡的三维图形处理性能，得分越高游戏画面越流畅。";
        case ScoreKind::Memory:
            return "内存的读写性能，得分越高程序的运行速度越快。";
        case ScoreKind::Disk:
            return "硬盘的数据读写性能，得分越高复制文件的速度和游戏的加载速度越快。";
    }
    return {};
}

// Scores stored under an older score version are not shown, and the defaults come back instead.
// Graphics is kept as text; text that does not parse as an integer reads as -1, the unmeasured
// mark.
BenchmarkScores ReadStoredScores(SettingsStore& store) {
    BenchmarkScores scores;
    if (!store.ScoresAreCurrent()) return scores;
    scores.total = store.ReadScore(SettingId::ComputerScore);
    scores.processor = store.ReadScore(SettingId::Score2000AndXP);
    scores.graphics = ParseSettingInteger(store.ReadString(SettingId::ThreeDTestResult)).value_or(-1);
    scores.memory = store.ReadScore(SettingId::MemoryScore);
    scores.disk = store.ReadScore(SettingId::HardDiskScore);
    return scores;
}

// Throwing here lets later calls use the loop and the libraries without checks.
BenchmarkRun::BenchmarkRun(Context context, Hooks hooks) : m_context(std::move(context)), m_hooks(std::move(hooks)) {
    if (m_context.loop == nullptr || m_context.libraries == nullptr) {
        throw std::invalid_argument("a benchmark run needs a message loop and its libraries");
    }
    // hardware_concurrency may report 0, so max keeps the count at least 1: 0 becomes 1, and 8
    // stays 8.
    if (m_context.processorCount <= 0) {
        m_context.processorCount = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    }
    // The window's procedure captures this; the destructor destroys the window last, after the
    // workers are released.
    m_handle = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    ReloadStoredScores();
}

BenchmarkRun::~BenchmarkRun() {
    // The cancel flag and Terminate come first, so a running measurement is asked to return before
    // its worker object is released.
    m_state.cancelled.store(true);
    if (m_nbench) m_nbench->Terminate();
    m_processorThread.reset();
    m_memoryThread.reset();
    m_diskThread.reset();
    m_context.loop->DestroyWindow(m_handle);
}

void BenchmarkRun::ReloadStoredScores() {
    SettingsStore store(m_context.settings);
    m_scores = ReadStoredScores(store);
    // Rank text goes together with outdated scores, so no rank is shown for scores that are not
    // shown.
    m_rankText = store.ScoresAreCurrent() ? store.ReadString(SettingId::TotalRankData) : std::string();
}

void BenchmarkRun::ReportIfUnranked() {
    // Reports the stored scores only when there is a total, no rank text is stored yet and every
    // score is measured.
    if (m_scores.total <= 0 || !m_rankText.empty() || !ScoresReportable(m_scores)) return;
    if (m_context.sendScoreReport) m_context.sendScoreReport({m_scores, kBenchmarkRankType, false, std::nullopt});
}

bool BenchmarkRun::ReportScores(bool openRanking) {
    // Refused while a run is going; true only says these checks passed, even when no
    // sendScoreReport is set.
    if (!ScoresReportable(m_scores) || m_state.running.load()) return false;
    if (m_context.sendScoreReport)
        m_context.sendScoreReport({m_scores, kBenchmarkRankType, openRanking, m_environment});
    return true;
}

BenchmarkView BenchmarkRun::View() const {
    BenchmarkViewInput input;
    input.running = m_state.running.load();
    input.cancelled = m_state.cancelled.load();
    input.inLibrary = m_state.inLibrary.load();
    input.phase = m_state.phase.load();
    // A run in flight shows its partial scores; otherwise the stored ones are shown.
    input.scores = input.running ? m_runScores : m_scores;
    if (!m_rankText.empty() && m_context.parseRankData) input.rank = m_context.parseRankData(m_rankText);
    BenchmarkView view = ComposeBenchmarkView(input);
    // A cancel that waits for the library keeps the page in place until the library has returned.
    if (input.cancelled && WorkerRunning()) view.navigationLocked = true;
    return view;
}

bool BenchmarkRun::WorkerRunning() const {
    return m_processorThread || m_memoryThread || m_diskThread;
}

void BenchmarkRun::Start() {
    // Start is ignored while a run, a worker or a library call is still going, which includes a
    // cancelled run whose library has not returned.
    if (m_state.inLibrary.load() || m_state.running.load() || WorkerRunning()) return;
    {
        SettingsStore store(m_context.settings);
        // The notice is shown only when its setting is on and a confirm callback is set; declining
        // stops the start before anything has changed.
        if (store.ReadBool(SettingId::BenchmarkNotice) && m_context.confirmNotice && !m_context.confirmNotice()) return;
    }
    if (m_context.findStressTests) {
        const std::vector<int> stressTests = m_context.findStressTests();
        if (!stressTests.empty()) {
            // Running stress tests are ended first. Without a question callback, or when the user
            // declines, the run does not start.
            if (!m_context.askQuestion || !m_context.askQuestion(std::string(bench_text::kEndStressTest))) return;
            for (int pid : stressTests) {
                if (m_context.endStressTest) {
                    m_context.endStressTest(pid);
                } else {
                    platform::TerminateProcess(pid);
                }
            }
        }
    }
    if (m_context.allowTemperatureAlarm) m_context.allowTemperatureAlarm(false);
    // Whether power saving was on is kept so that EndRun can restart it; without a stopPowerSaving
    // callback it counts as off.
    m_state.powerSaveWasOn.store(m_context.stopPowerSaving ? m_context.stopPowerSaving() : false);

    m_runScores = BenchmarkScores{};
    m_runEnvironment = ReadReportEnvironment(m_context.procRoot, m_context.sysRoot);
    m_runEnvironment.powerSaving = m_state.powerSaveWasOn.load();
    // This count is compared with the one read after the disk phase, to tell whether throttling
    // happened during the run.
    m_throttleAtStart = platform::ReadThermalThrottleCount(m_context.sysRoot);
    m_processorSamples.clear();
    m_state.finished.store(false);
    m_state.missingFile.store(kNothingMissing);
    m_state.cancelled.store(false);
    m_state.running.store(true);
    if (m_context.setBusy) m_context.setBusy(true);
    TESSEL_TRACE("benchmark", "run started");
    StartProcessorPhase();
}

void BenchmarkRun::Cancel() {
    // There is nothing to cancel when neither a run nor a worker is left.
    if (!m_state.running.load() && !WorkerRunning()) return;
    if (m_state.cancelled.load() && m_state.inLibrary.load()) return;  // "正在取消": already waiting
    TESSEL_TRACE("benchmark", "run cancelled in phase " << m_state.phase.load());
    m_state.cancelled.store(true);
    m_state.running.store(false);
    // Terminate only reaches the processor and memory library; the disk and graphics calls are
    // left to finish.
    if (m_nbench) m_nbench->Terminate();
    // A worker, or the graphics test on this thread, ends the run when its measurement returns;
    // without either nothing would, so it ends now.
    if (!WorkerRunning() && !m_state.inLibrary.load()) {
        EndRun(false);
        return;
    }
    Refresh();
}

platform::AcLineStatus BenchmarkRun::AcLine() const {
    if (m_context.acLineStatus) return m_context.acLineStatus();
    return platform::ReadPowerStatus(m_context.sysRoot).acLine;
}

void BenchmarkRun::StartProcessorPhase() {
    m_state.phase.store(kProcessorPhase);
    // The processor phase runs only on mains power; any status other than Online fails the whole
    // run with the battery message.
    if (AcLine() != platform::AcLineStatus::Online) {
        Fail(bench_text::kOnBattery);
        return;
    }
    // inLibrary stays true until the processor's phase-end message clears it in OnPhaseEnd.
    m_state.inLibrary.store(true);
    Describe(ScoreKind::Processor, bench_text::kProcessorMeasuring);
    // A missing library or function only costs the processor score; the memory phase then stops
    // the run with its message.
    m_nbench = m_context.libraries->OpenNBench();
    m_processorThread = std::make_unique<TXPBenchmark>(m_state, m_nbench.get(), *m_context.loop, m_handle,
                                                       m_context.timing.processorStartDelay, m_context.processorCount,
                                                       m_context.clock != nullptr ? *m_context.clock : DefaultClock());
    Refresh();
}

void BenchmarkRun::StartGraphicsPhase() {
    m_state.phase.store(kGraphicsPhase);
    // The graphics library is opened once and kept for later runs of this object.
    if (!m_graphics) {
        GraphicsLoadError error = GraphicsLoadError::NotLoaded;
        m_graphics = m_context.libraries->OpenGraphics(error);
        if (!m_graphics) {
            // A library that cannot be opened skips the graphics score instead of ending the run;
            // the error only chooses the message.
            SkipGraphics(error == GraphicsLoadError::MissingFunction ? bench_text::kGraphicsFunctions
                                                                     : bench_text::kGraphicsNotLoaded);
            return;
        }
    }
    m_state.inLibrary.store(true);
    Refresh();
    // The library takes the GUI thread for the whole test: the page is painted first, and a cancel
    // clicked meanwhile still counts.
    if (m_hooks.runAfter) {
        // runAfter delays the test by graphicsPaintTime; without the hook the test runs at once,
        // before the page is repainted.
        m_hooks.runAfter(m_context.timing.graphicsPaintTime, [this] { RunGraphicsTest(); });
    } else {
        RunGraphicsTest();
    }
}

void BenchmarkRun::RunGraphicsTest() {
    if (m_state.cancelled.load()) {
        m_state.inLibrary.store(false);
        EndRun(false);
        return;
    }
    std::optional<int> runResult;
    double framesPerSecond = 0.0;
    try {
        runResult = m_graphics->Run();
        framesPerSecond = m_graphics->FramesPerSecond();
    } catch (...) {
        runResult.reset();
    }
    m_state.inLibrary.store(false);
    if (m_state.cancelled.load()) {
        EndRun(false);
        return;
    }
    const GraphicsOutcome outcome = GraphicsScore(runResult, framesPerSecond);
    TESSEL_TRACE("benchmark", "graphics result " << runResult.value_or(-1) << " fps " << framesPerSecond << " score "
                                                 << outcome.score << (outcome.measured ? "" : " failed"));
    // An unmeasured graphics test goes on to memory, just as a missing library does.
    if (!outcome.measured) {
        SkipGraphics(outcome.message);
        return;
    }
    m_runScores.graphics = outcome.score;
    Refresh();
    StartMemoryPhase();
}

void BenchmarkRun::StartMemoryPhase() {
    m_state.phase.store(kMemoryPhase);
    m_state.missingFile.store(kNothingMissing);
    m_nbench = m_context.libraries->OpenNBench();
    // The library is opened again because the processor phase released its copy. Here a library
    // without its function fails the run, unlike in the processor phase.
    if (!m_nbench || !m_nbench->CanRun()) {
        m_nbench.reset();
        m_state.missingFile.store(kMemoryFunctionMissing);
        Fail(bench_text::kMemoryFileDamaged);
        return;
    }
    m_memoryThread =
        std::make_unique<TMemoryBenchThread>(m_state, *m_nbench, *m_context.loop, m_handle, m_context.processorCount);
    Refresh();
}

void BenchmarkRun::StartDiskPhase() {
    m_state.phase.store(kDiskPhase);
    m_state.missingFile.store(kNothingMissing);
    m_disk = m_context.libraries->OpenDisk();
    if (!m_disk) {
        m_state.missingFile.store(kDiskLibraryMissing);
        Fail(bench_text::kDiskFileDamaged);
        Describe(ScoreKind::Disk, DefaultDescription(ScoreKind::Disk));
        return;
    }
    m_diskThread =
        std::make_unique<THarddiskBenchThread>(m_state, *m_disk, *m_context.loop, m_handle, m_context.systemDrive);
    Refresh();
}

std::int64_t BenchmarkRun::WndProc(platform::WindowMessage& message) {
    switch (message.message) {
        case kBenchPhaseEndMessage:
            OnPhaseEnd(static_cast<int>(message.wParam), message.Parameter<PhaseResult>());
            return 0;
        case kBenchSubTestMessage:
            OnSubTest(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
            return 0;
        case kBenchDiskModeMessage:
            // Mode messages that arrive after the disk worker has ended, or after a cancel, leave
            // the description alone.
            if (m_diskThread && !m_state.cancelled.load()) {
                Describe(ScoreKind::Disk, message.lParam == 0 ? bench_text::kDiskReading : bench_text::kDiskWriting);
            }
            return 0;
        case kRankDataStoredMessage:
            // The ranking has stored new rank text, so it is read back along with the scores and
            // the page is redrawn.
            ReloadStoredScores();
            Refresh();
            return 0;
        default:
            return 0;
    }
}

void BenchmarkRun::OnSubTest(int phase, int index) {
    // Late progress of a worker that has ended says nothing any more.
    if (phase == kProcessorPhase && !m_processorThread) return;
    if (phase == kMemoryPhase && !m_memoryThread) return;
    const std::string text = SubTestDescription(index);
    if (text.empty()) return;
    Describe(phase == kProcessorPhase ? ScoreKind::Processor : ScoreKind::Memory, text);
}

void BenchmarkRun::OnPhaseEnd(int phase, const PhaseResult* result) {
    // A phase-end message without a PhaseResult counts as an all-zero result that did not raise.
    const PhaseResult empty;
    const PhaseResult& measured = result != nullptr ? *result : empty;
    switch (phase) {
        case kProcessorPhase: {
            // Each phase is taken up once: an end message for a worker that has already been freed
            // is ignored.
            if (!m_processorThread) return;
            m_processorThread.reset();
            Describe(ScoreKind::Processor, DefaultDescription(ScoreKind::Processor));
            m_state.inLibrary.store(false);
            m_nbench.reset();
            if (m_state.cancelled.load()) {
                EndRun(false);
                return;
            }
            // A raising library scores 0 instead of failing the run; groups 1 and 3 feed
            // ProcessorScore.
            m_runScores.processor = measured.raised ? 0 : ProcessorScore(measured.values[0], measured.values[1]);
            // Each processor score is a sample for the spread percent, which is worked out after
            // the disk phase.
            m_processorSamples.push_back(static_cast<double>(m_runScores.processor));
            Refresh();
            StartGraphicsPhase();
            return;
        }
        case kMemoryPhase: {
            if (!m_memoryThread) return;
            m_memoryThread.reset();
            Describe(ScoreKind::Memory, DefaultDescription(ScoreKind::Memory));
            m_nbench.reset();
            if (m_state.cancelled.load()) {
                EndRun(false);
                return;
            }
            m_runScores.memory = measured.raised ? 0 : MemoryScore(measured.values[0]);
            Refresh();
            StartDiskPhase();
            return;
        }
        case kDiskPhase: {
            if (!m_diskThread) return;
            m_diskThread.reset();
            m_disk.reset();
            Describe(ScoreKind::Disk, DefaultDescription(ScoreKind::Disk));
            if (m_state.cancelled.load()) {
                EndRun(false);
                return;
            }
            const std::optional<std::int32_t> disk =
                measured.raised ? std::nullopt : DiskScore(measured.throughputs[0], measured.throughputs[1]);
            // No throughput in either mode scores 0; the run still completes.
            m_runScores.disk = disk.value_or(0);
            m_runScores.total = TotalScore(m_runScores);
            // thermalLimit is true only when the throttle count grew since Start; for example, 4
            // at start and 6 now gives true.
            m_runEnvironment.thermalLimit = platform::ReadThermalThrottleCount(m_context.sysRoot) > m_throttleAtStart;
            m_runEnvironment.spreadPercent = SpreadPercent(m_processorSamples);
            // Without a processor or memory score there is no result: the stored scores stay.
            EndRun(RunCompleted(m_runScores));
            return;
        }
        default:
            return;
    }
}

// Marks the run cancelled and stopped, shows a non-empty message, and ends the run without storing
// anything.
void BenchmarkRun::Fail(std::string_view message) {
    m_state.cancelled.store(true);
    m_state.running.store(false);
    if (m_context.showMessage && !message.empty()) m_context.showMessage(std::string(message));
    EndRun(false);
}

void BenchmarkRun::SkipGraphics(std::string_view message) {
    TESSEL_TRACE("benchmark", "graphics not measured; the run goes on");
    m_state.inLibrary.store(false);
    // -1 marks graphics as unmeasured; the later phases still run and the run can complete.
    m_runScores.graphics = -1;
    if (m_context.showMessage && !message.empty()) m_context.showMessage(std::string(message));
    Describe(ScoreKind::Graphics, message.empty() ? DefaultDescription(ScoreKind::Graphics) : message);
    Refresh();
    StartMemoryPhase();
}

void BenchmarkRun::EndRun(bool completed) {
    m_state.running.store(false);
    // Only a completed run touches the settings; any other end keeps the stored scores and marks
    // the run cancelled.
    if (completed) {
        SettingsStore store(m_context.settings);
        // All of them or none: a crash in between must not leave a mix of two runs.
        const bool written = store.WriteGroup([&] {
            store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion);
            store.WriteScore(SettingId::ComputerScore, m_runScores.total);
            store.WriteScore(SettingId::Score2000AndXP, m_runScores.processor);
            store.WriteScore(SettingId::LastPKPCScore, m_runScores.processor);
            store.WriteScore(SettingId::ThreeDTestResult, m_runScores.graphics);
            store.WriteScore(SettingId::MemoryScore, m_runScores.memory);
            store.WriteScore(SettingId::HardDiskScore, m_runScores.disk);
            // The rank data belonged to the old total; the report fetches new ones.
            store.WriteString(SettingId::TotalRankData, "");
        });
        // A failed group write leaves the settings as they were, while the new scores are still
        // used in memory.
        if (!written) TESSEL_TRACE("benchmark", "the scores could not be stored; they are kept in memory");
        m_scores = m_runScores;
        m_environment = m_runEnvironment;
        m_rankText.clear();
        m_state.finished.store(true);
        m_state.missingFile.store(kNothingMissing);
    } else {
        m_state.cancelled.store(true);
    }
    TESSEL_TRACE("benchmark",
                 "run ended " << (completed ? "complete" : "without a result") << " total " << m_runScores.total);
    if (m_context.setBusy) m_context.setBusy(false);
    if (m_context.allowTemperatureAlarm) m_context.allowTemperatureAlarm(true);
    // exchange clears the mark, so power saving is restarted at most once per Start.
    if (m_state.powerSaveWasOn.exchange(false) && m_context.restartPowerSaving) m_context.restartPowerSaving();
    // A total without graphics is neither reported nor ranked.
    if (completed && ScoresReportable(m_scores) && m_context.sendScoreReport) {
        m_context.sendScoreReport({m_scores, kBenchmarkRankType, false, m_environment});
    }
    Refresh();
}

void BenchmarkRun::Refresh() const {
    if (m_hooks.refresh) m_hooks.refresh();
}

void BenchmarkRun::Describe(ScoreKind kind, std::string_view text) const {
    if (m_hooks.describe) m_hooks.describe(kind, std::string(text));
}

}  // namespace tessel
