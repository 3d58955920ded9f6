/*
 * Checks RecordDispatcher, which turns the hardware service's envelopes into calls on the window
 * interface, changes to GlobalState and the stores, and requests to the core control thread. The
 * fixture puts a real TCoreControlThread and HardwareStores on one message loop, together with a
 * FakeWindows that records every call and a fixed date source. m_withController lets a test make
 * the controller getter return null. A separate test drives HandleProgressRecord directly against
 * a ProgressView.
 */
#include "app/RecordDispatch.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tessel {
namespace {

// Records each call so the tests can check counts and order; progressOwns is the only answer it
// feeds back to the dispatcher.
class FakeWindows final : public DispatchWindows {
public:
    void ShowFailureAndClose(const std::string& message) override { failures.push_back(message); }
    void SetUiEnabled(bool enabled) override { uiCalls.push_back(enabled); }
    bool ProgressWindowOwnsRecords() const override { return progressOwns; }
    void RunProgressWindow() override { ++progressRuns; }
    void ShowInformation(const std::string& text) override { information.push_back(text); }
    void HideAfterSplash() override { ++splashHides; }
    void ShowDetectionResults() override { ++results; }
    void OpenStartPage() override { ++startPages; }
    void RedrawCategory(Category category) override { redrawn.push_back(category); }

    std::vector<std::string> failures;
    std::vector<bool> uiCalls;
    bool progressOwns = false;
    int progressRuns = 0;
    std::vector<std::string> information;
    int splashHides = 0;
    int results = 0;
    int startPages = 0;
    std::vector<Category> redrawn;
};

THardwareEnvelope Envelope(RecordType type, std::vector<std::uint8_t> bytes = {}) {
    return THardwareEnvelope(type, std::move(bytes));
}

// Only clientIdPart1 and readyFlag are set; the tests below show that flag 1 locks the UI and flag
// 0 does not.
std::vector<std::uint8_t> Registration(std::int32_t readyFlag) {
    RegistrationRecord record{};
    record.clientIdPart1 = 7;
    record.readyFlag = readyFlag;
    return EncodeRecord(record);
}

class RecordDispatchTest : public ::testing::Test {
protected:
    // m_loop is declared before m_directory, so the loop already exists when the directory is
    // built from it.
    RecordDispatchTest() : m_directory(m_loop) {
        TCoreControlThread::Context context;
        context.loop = &m_loop;
        context.directory = &m_directory;
        m_controller = std::make_unique<TCoreControlThread>(std::move(context));
        m_dispatcher = std::make_unique<RecordDispatcher>(RecordDispatcher::Context{
            &m_state, &m_stores, &m_windows, [this] { return m_withController ? m_controller.get() : nullptr; },
            [] {
                // A fixed day makes LastDetectionDate comparable exactly after a completion.
                return std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12},
                                                   std::chrono::day{1}};
            }});
    }

    test::ScopedRuntimeRoot m_root;
    platform::MessageLoop m_loop;
    platform::WindowDirectory m_directory;
    HardwareStores m_stores{m_loop};
    GlobalState m_state;
    FakeWindows m_windows;
    // Read by the getter on each call, so a test can switch the controller off between records.
    bool m_withController = true;
    std::unique_ptr<TCoreControlThread> m_controller;
    std::unique_ptr<RecordDispatcher> m_dispatcher;
};

TEST_F(RecordDispatchTest, FailuresNameTheProductAndCloseEvenIntoTheTray) {
    const struct {
        EnvelopeStatus status;
        const char* message;
    } cases[] = {
        {EnvelopeStatus::ServiceNotStarted, "无法启动硬件检测服务，点击确定按钮退出Tessel。"},
        {EnvelopeStatus::ServiceNotReached, "无法连接到硬件检测服务，点击确定按钮退出Tessel。"},
        {EnvelopeStatus::DetectionTimedOut, "无法从硬件检测服务获取硬件信息，点击确定按钮退出Tessel。"},
    };
    for (const auto& [status, message] : cases) {
        // Setting closeToTray before each case lets the test prove that every failure clears it.
        m_state.closeToTray = true;
        m_windows.failures.clear();
        // Record type 0 with a status is the failure form of an envelope, with no payload.
        m_dispatcher->OnHardwareRecord(THardwareEnvelope(0, status));
        ASSERT_EQ(m_windows.failures.size(), 1u);
        EXPECT_EQ(m_windows.failures[0], message);
        EXPECT_FALSE(m_state.closeToTray);
    }
    // After SetShuttingDown the same failure is ignored, so the count stays at the 1 left by the
    // last case.
    m_dispatcher->SetShuttingDown();
    m_dispatcher->OnHardwareRecord(THardwareEnvelope(0, EnvelopeStatus::ServiceNotStarted));
    EXPECT_EQ(m_windows.failures.size(), 1u) << "a closing window ignores reports";
}

TEST_F(RecordDispatchTest, RegistrationLockLastsUntilTheFirstSample) {
    // A registration with flag 1 sets the lock and makes exactly one SetUiEnabled(false) call.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Registration, Registration(1)));
    EXPECT_TRUE(m_dispatcher->DetectionUiLock());
    EXPECT_EQ(m_windows.uiCalls, std::vector<bool>{false});
    // While the lock holds, progress does not open the progress window.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Progress, {0, 0, 0, 0, 13, 0, 0, 0}));
    EXPECT_EQ(m_windows.progressRuns, 0);

    SensorSample sample{};
    sample.cpuTemperature = 61;
    // The first sample releases the lock, re-enables the UI, and its value reaches the stores.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::SensorSample, EncodeRecord(sample)));
    EXPECT_FALSE(m_dispatcher->DetectionUiLock());
    EXPECT_EQ(m_windows.uiCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_stores.Snapshot()->values[SensorIndex::CpuTemperature], 61) << "the sample reaches the stores";

    // A busy service (flag 0) locks nothing; a registration of another length sets the lock alone.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Registration, Registration(0)));
    EXPECT_FALSE(m_dispatcher->DetectionUiLock());
    // Eight zero bytes are not a whole registration, yet they set the lock without another
    // SetUiEnabled call, so uiCalls stays at 2.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Registration, std::vector<std::uint8_t>(8)));
    EXPECT_TRUE(m_dispatcher->DetectionUiLock());
    EXPECT_EQ(m_windows.uiCalls.size(), 2u);
}

TEST_F(RecordDispatchTest, ProgressOpensTheProgressWindowOnlyWhenNothingElseHoldsTheUi) {
    const auto progress = [&] {
        m_dispatcher->OnHardwareRecord(Envelope(RecordType::Progress, {1, 0, 0, 0, 13, 0, 0, 0}));
    };
    // Three refusals come in turn: no controller, a busy state, and a progress window that already
    // owns the records; only the fourth call opens the window.
    m_withController = false;
    progress();
    m_withController = true;
    m_state.busy = true;
    progress();
    m_state.busy = false;
    m_windows.progressOwns = true;
    progress();
    EXPECT_EQ(m_windows.progressRuns, 0);
    m_windows.progressOwns = false;
    progress();
    EXPECT_EQ(m_windows.progressRuns, 1);
    // Only the opening run locked the UI, and the refusals made no calls.
    EXPECT_EQ(m_windows.uiCalls, std::vector<bool>{false}) << "locked while it shows (the window unlocks it)";
}

TEST_F(RecordDispatchTest, DiskBatteryAndHealthRecordsRedrawTheirCategory) {
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Harddisks, std::vector<std::uint8_t>(sizeof(THarddiskTable))));
    // The Cpu record causes no redraw, so only the disk, battery and health records appear, in
    // arrival order.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Cpu, std::vector<std::uint8_t>(sizeof(TCpuParams))));
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Battery, std::vector<std::uint8_t>(sizeof(TBatteryParams))));
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Health, std::vector<std::uint8_t>(sizeof(THealthParams))));
    EXPECT_EQ(m_windows.redrawn, (std::vector<Category>{Category::Disks, Category::Battery, Category::Health}));
}

TEST_F(RecordDispatchTest, NotBusyAfterARestartedServiceAsksForTheRescan) {
    // Without a pending rescan, a not-busy record leaves the controller Idle; with one, it clears
    // the flag and moves the controller to WaitingForService.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::ServiceNotBusy));
    EXPECT_EQ(m_controller->CurrentState(), TCoreControlThread::State::Idle);
    m_controller->SetRescanPending(true);
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::ServiceNotBusy));
    EXPECT_FALSE(m_controller->RescanPending());
    EXPECT_EQ(m_controller->CurrentState(), TCoreControlThread::State::WaitingForService);
}

TEST_F(RecordDispatchTest, CompletionRunsTheFirstTimeStepsOnce) {
    m_state.splashArgument = "-splash";
    // A DriverNotLoaded status is not a failure: it only queues the driver warning for the
    // completion.
    m_dispatcher->OnHardwareRecord(THardwareEnvelope(252, EnvelopeStatus::DriverNotLoaded));
    EXPECT_TRUE(m_dispatcher->DriverWarningPending());
    // The first completion marks detection done, hides the splash once, shows the queued warning,
    // records the date and enables the UI.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::DetectionFinished));
    EXPECT_TRUE(m_state.detectionComplete);
    EXPECT_EQ(m_windows.splashHides, 1);
    EXPECT_TRUE(m_state.splashArgument.empty());
    EXPECT_EQ(m_windows.information, std::vector<std::string>{kDriverWarningText});
    EXPECT_FALSE(m_dispatcher->DriverWarningPending());
    EXPECT_EQ(m_dispatcher->LastDetectionDate(),
              (std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}}));
    EXPECT_EQ(m_windows.uiCalls, std::vector<bool>{true});

    m_state.splashArgument = "-splash";
    // A later completion after a locking registration skips the splash and the warning but shows
    // results and the start page again.
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::Registration, Registration(1)));
    m_dispatcher->OnHardwareRecord(Envelope(RecordType::DetectionFinished));
    EXPECT_EQ(m_windows.splashHides, 1) << "the splash hide belongs to the first completion";
    EXPECT_EQ(m_windows.information.size(), 1u);
    EXPECT_EQ(m_windows.results, 2);
    EXPECT_EQ(m_windows.startPages, 2);
    EXPECT_EQ(m_windows.uiCalls.back(), false) << "a lock of the registration keeps the UI locked";
}

// Stages map to status lines in bands: 0 and 3 share a line, as do 5 and 6, and 12 and 13.
TEST(ProgressRecordTest, StagesSetTheStatusLine) {
    const struct {
        int position;
        const char* status;
    } cases[] = {{0, "Tessel正在检测您的硬件信息"},      {3, "Tessel正在检测您的硬件信息"},
                 {5, "Tessel正在检测温度传感器"},        {6, "Tessel正在检测温度传感器"},
                 {7, "Tessel正在检测PCI设备"},           {11, "Tessel正在检测处理器"},
                 {12, "Tessel正在汇总分析您的电脑配置"}, {13, "Tessel正在汇总分析您的电脑配置"}};
    ProgressView view;
    for (const auto& [position, status] : cases) {
        ProgressRecord record{};
        record.stage = position;
        record.maximum = 13;
        EXPECT_EQ(HandleProgressRecord(THardwareEnvelope(RecordType::Progress, EncodeRecord(record)), view),
                  ProgressOutcome::Updated);
        EXPECT_EQ(view.position, position);
        EXPECT_EQ(view.status, status) << "position " << position;
    }
    // A record too short for both numbers changes nothing.
    EXPECT_EQ(HandleProgressRecord(THardwareEnvelope(RecordType::Progress, {2, 0, 0, 0}), view),
              ProgressOutcome::Updated);
    EXPECT_EQ(view.position, 13);
    // A not-busy record closes the view, and other record types are forwarded.
    EXPECT_EQ(HandleProgressRecord(THardwareEnvelope(RecordType::ServiceNotBusy, {}), view), ProgressOutcome::Closed);
    EXPECT_EQ(HandleProgressRecord(THardwareEnvelope(RecordType::Cpu, {}), view), ProgressOutcome::Forward);
}

}  // namespace
}  // namespace tessel
