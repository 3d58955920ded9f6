// The service link controller against the real service, played from scripts in a private runtime
// root, with short rounds and the service's clock running 50 times faster.
#include "service/TCoreControlThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>

#include "core/Clock.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "service/HardwareStores.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Build folder that holds the service executable. Make passes it as the program folder unless a
// test names another, and the restart test starts kServiceExecutableName from it directly.
const std::filesystem::path kProgramFolder = TESSEL_PROGRAM_BUILD_DIR;

// Pastes `scenario` in unquoted, so it must itself be JSON object text such as "{}". Every script
// carries the same records of types 5, 17 and 28 and one sample. The first test reads the type 5
// record's name back from the stores.
std::string Script(const std::string& scenario) {
    return R"({ "scenario": )" + scenario + R"(,
      "records": [ { "type": 5, "fields": { "name": "Replay CPU", "coreCount": 6 } },
                   { "type": 17, "items": [ { "deviceId": "1237", "vendorId": "8086" } ] },
                   { "type": 28, "items": [ { "nType": 24, "driveNumber": 0 } ] } ],
      "samples": [ { "cpuTemperature": 47, "cpuUsage": 11, "memoryLoad": 33 } ] })";
}

// One envelope as the owner window received it. The data is held in the report's own vector, so
// the report stays usable after the message has been handled.
struct Report {
    std::int32_t type;
    EnvelopeStatus status;
    std::vector<std::uint8_t> data;
};

// Owns the message loop, the owner window that collects reports, the spawned services and the
// controller. A test calls Make, resumes the controller, then pumps the loop with PumpUntil until
// the reports or states it waits for show up.
class CoreControlIntegrationTest : public ::testing::Test {
protected:
    // m_directory and m_stores are both built from m_loop, so m_loop must stay declared before
    // them. The window keeps only kHardwareRecordMessage messages that carry an envelope, and it
    // returns 0 for every message. Each kept envelope is appended to m_reports and stored in
    // m_stores, in arrival order.
    CoreControlIntegrationTest() : m_directory(m_loop) {
        m_owner = m_loop.CreateWindow([this](platform::WindowMessage& message) -> std::int64_t {
            if (message.message != kHardwareRecordMessage) return 0;
            if (auto* envelope = message.Parameter<THardwareEnvelope>()) {
                m_reports.push_back({envelope->type, envelope->status, envelope->data});
                m_stores.StoreHardwareRecord(*envelope);
            }
            return 0;
        });
    }
    // The controller is destroyed first, while the services still run. Then every service that has
    // not exited is killed with SIGKILL and waited for, so no child process outlives the test.
    ~CoreControlIntegrationTest() override {
        m_controller.reset();
        for (auto& service : m_services) {
            if (!service->Wait(0ms)) {
                service->Signal(SIGKILL);
                service->Wait();
            }
        }
    }

    // A controller that starts the service itself, playing `scenario`.
    TCoreControlThread& Make(const std::string& scenario, std::filesystem::path programFolder = kProgramFolder,
                             std::optional<std::string> setupPath = std::nullopt) {
        // Scripts are numbered by how many services have started so far. The first Make writes
        // script0.json, which the restart test reuses for its second service.
        const auto script = m_dir / ("script" + std::to_string(m_services.size()) + ".json");
        test::WriteFile(script, Script(scenario));
        TCoreControlThread::Context context;
        context.loop = &m_loop;
        context.directory = &m_directory;
        context.programFolder = std::move(programFolder);
        // The optional is copied into the lambda. With the default nullopt the controller has no
        // setup path to fall back on.
        context.setupPath = [setupPath] { return setupPath; };
        // The controller starts its service through Start, which records the child in m_services.
        context.startService = [this, script](const std::filesystem::path& path) { return Start(path, script); };
        // m_stepClock is read here, so a test must set it before calling Make.
        if (m_stepClock) {
            // The controller's own rounds and limits, on a clock the pumping steps.
            context.clock = &m_clock;
        } else {
            // Without the stepped clock the controller runs on real time: 5 ms rounds, and up to
            // 500 ready checks 20 ms apart.
            context.timing.round = 5ms;
            context.timing.readyPause = 20ms;
            context.timing.readyChecks = 500;
        }
        // Replaces any earlier controller. The returned reference is valid until the next Make or
        // the end of the fixture.
        m_controller = std::make_unique<TCoreControlThread>(std::move(context));
        m_controller->SetOwnerWindow(m_owner);
        return *m_controller;
    }
    bool Start(const std::filesystem::path& path, const std::filesystem::path& script) {
        auto spawned = platform::Spawn({path.string(), "--replay", script.string(), "--time-scale", "50"});
        // A failed spawn records nothing, so m_services counts only services that actually
        // started.
        if (!spawned) return false;
        m_services.push_back(std::move(spawned.child));
        return true;
    }
    // Pumps until `done` or 20 seconds; records every controller state seen on the way.
    bool PumpUntil(const std::function<bool()>& done) {
        // The deadline is on the real steady clock even in stepped mode. A wait for 60 s of
        // stepped time therefore needs 600 advances of 100 ms within 20 real seconds.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            m_loop.PumpFor(2ms);
            // A waiting controller's round passes at once.
            if (m_stepClock && m_clock.Waiters() > 0) m_clock.Advance(100ms);
            // States are sampled once per pass of about 2 ms, so a state the controller holds only
            // briefly can be missed.
            if (m_controller) m_states.insert(m_controller->CurrentState());
            // done is checked after the pump and the clock step, so a condition that is already
            // true still costs one pass.
            if (done()) return true;
        }
        return false;
    }
    bool PumpUntilReport(std::int32_t type, std::size_t count = 1) {
        // Counts every report of `type` received so far, not only new ones. The restart test
        // therefore asks for a count of 2 to wait for a second type 255 report.
        return PumpUntil([&] {
            return static_cast<std::size_t>(std::count_if(m_reports.begin(), m_reports.end(),
                                                          [type](const Report& r) { return r.type == type; })) >= count;
        });
    }
    // Report types in arrival order, with every 3 and 21 left out. Comparisons with Detection()
    // therefore do not depend on how many reports of those two types arrived.
    std::vector<std::int32_t> Types() const {
        std::vector<std::int32_t> types;
        for (const Report& report : m_reports) {
            if (report.type != 3 && report.type != 21) types.push_back(report.type);
        }
        return types;
    }
    // DriverNotLoaded counts as a success, so the driver warning in the busy test does not add to
    // Failures().
    static bool IsFailure(const Report& report) {
        return report.status != EnvelopeStatus::Record && report.status != EnvelopeStatus::DriverNotLoaded;
    }
    std::size_t Failures() const {
        return static_cast<std::size_t>(std::count_if(m_reports.begin(), m_reports.end(), IsFailure));
    }
    // Samples keep streaming while a test waits, so a report it waited for need not be the last.
    const Report* FindReport(const std::function<bool(const Report&)>& match) const {
        // The pointer points into m_reports and is valid only until another report is appended, so
        // use it before pumping again.
        const auto found = std::find_if(m_reports.begin(), m_reports.end(), match);
        return found == m_reports.end() ? nullptr : &*found;
    }

    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    platform::MessageLoop m_loop;
    platform::WindowDirectory m_directory;
    HardwareStores m_stores{m_loop};
    platform::WindowHandle m_owner = 0;
    std::vector<Report> m_reports;
    // Every state PumpUntil saw, across all of its calls in one test.
    std::set<TCoreControlThread::State> m_states;
    // Every service started, whether by the controller or by a test through Start, in start order.
    std::vector<std::unique_ptr<platform::ChildProcess>> m_services;
    // Time-outs are waited out on a stepped clock: 100 ms of it for each pump of the loop.
    bool m_stepClock = false;
    // Advanced only by PumpUntil, and only while something is waiting on it.
    ManualClock m_clock;
    std::unique_ptr<TCoreControlThread> m_controller;
};

// The expected type sequence once 3 and 21 are removed: 1, 253, thirteen 2s, then 5, 17, 28, 254,
// 255, twenty entries in all.
std::vector<std::int32_t> Detection() {
    std::vector<std::int32_t> types{1, 253};
    types.insert(types.end(), 13, 2);
    types.insert(types.end(), {5, 17, 28, 254, 255});
    return types;
}

// The script's type 5 name must reach CpuParams and one PCI device must reach the store. The
// controller is left to reach Idle before disk health is requested.
TEST_F(CoreControlIntegrationTest, StartsTheServiceAndBringsTheDetectionIntoTheStores) {
    TCoreControlThread& controller = Make("{}");
    controller.Resume();
    ASSERT_TRUE(PumpUntilReport(255));
    EXPECT_EQ(m_services.size(), 1u) << "the controller started the service";
    EXPECT_EQ(Types(), Detection());
    EXPECT_EQ(m_stores.CpuParams().name.Text(), "Replay CPU");
    ASSERT_EQ(m_stores.PciDeviceList().size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return controller.CurrentState() == TCoreControlThread::State::Idle; }));

    // Disk health from another thread goes straight to the pipe.
    std::thread worker([&] { controller.RequestDiskHealth(0); });
    // The main thread keeps pumping the loop that delivers the reply, and joins the worker only
    // after type 250 has arrived.
    ASSERT_TRUE(PumpUntilReport(250));
    worker.join();
    const Report* reply = FindReport([](const Report& r) { return r.type == 250; });
    ASSERT_NE(reply, nullptr);
    // The reply carries a whole TSmartReply, which the layout test pins at 7280 bytes.
    EXPECT_EQ(reply->data.size(), sizeof(TSmartReply));

    // At exit the program may ask the service to end.
    controller.RequestServiceExit();
    // The service must exit by itself with a successful status within 10 s, not through the
    // fixture's SIGKILL.
    const auto status = m_services[0]->Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->Succeeded());
    EXPECT_EQ(Failures(), 0u);
}

TEST_F(CoreControlIntegrationTest, MissingServiceIsReportedOnce) {
    test::TempDir empty;
    // The program folder is an empty temporary folder and no setup path is given, so the
    // controller has no service executable to start.
    TCoreControlThread& controller = Make("{}", empty.Path());
    controller.Resume();
    // The loop is pumped only after WaitFor returns, so the 50 ms pump delivers what the
    // controller posted. Exactly one report is expected, and no service is spawned.
    controller.WaitFor();
    m_loop.PumpFor(50ms);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].status, EnvelopeStatus::ServiceNotStarted);
    EXPECT_TRUE(m_services.empty());
}

TEST_F(CoreControlIntegrationTest, InstalledServiceIsFoundThroughTheSetupPath) {
    test::TempDir empty;
    // The program folder is empty, but the setup path names the build folder, and ServicePath must
    // resolve to the executable there.
    TCoreControlThread& controller = Make("{}", empty.Path(), kProgramFolder.string());
    controller.Resume();
    ASSERT_TRUE(PumpUntilReport(255));
    EXPECT_EQ(controller.ServicePath(), kProgramFolder / kServiceExecutableName);
    EXPECT_EQ(Failures(), 0u);
}

TEST_F(CoreControlIntegrationTest, ServiceThatNeverRegistersIsTriedThroughTheWindowThenGivenUp) {
    // On the stepped clock, each pump with a waiter costs 100 ms of controller time instead of
    // real time.
    m_stepClock = true;
    TCoreControlThread& controller = Make(R"({"neverRegisters": true})");
    const auto start = m_clock.Now();
    controller.Resume();
    ASSERT_TRUE(PumpUntil([&] { return Failures() > 0; }));
    controller.WaitFor();
    // Thirty seconds (300 rounds) through the pipe, then as long through the window.
    EXPECT_GE(m_clock.Now() - start, 60s);
    EXPECT_FALSE(controller.PipeMode()) << "the window channel was the last one tried";
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].status, EnvelopeStatus::ServiceNotReached);
}

TEST_F(CoreControlIntegrationTest, DetectionThatNeverFinishesTimesOut) {
    m_stepClock = true;
    TCoreControlThread& controller = Make(R"({"neverFinishes": true})");
    const auto start = m_clock.Now();
    controller.Resume();
    ASSERT_TRUE(PumpUntil([&] { return Failures() > 0; }));
    // 120 rounds of the detection while the service said it was not busy.
    EXPECT_GE(m_clock.Now() - start, 12s);
    controller.WaitFor();
    // Exactly one failure is expected, a DetectionTimedOut, and no type 255 report at all.
    EXPECT_EQ(Failures(), 1u);
    const Report* failure = FindReport(IsFailure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->status, EnvelopeStatus::DetectionTimedOut);
    const auto types = Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 255), 0);
}

TEST_F(CoreControlIntegrationTest, BusyServiceIsWaitedForThenAskedToDetect) {
    // driverWarning makes the service send a type 252 report. Below it must carry DriverNotLoaded
    // without counting as a failure.
    TCoreControlThread& controller = Make(R"({"busyAtStartMs": 3000, "driverWarning": true})");
    controller.Resume();
    ASSERT_TRUE(PumpUntilReport(255));
    EXPECT_TRUE(m_states.contains(TCoreControlThread::State::WaitingForService));
    // The first report is taken as the registration. Its ready flag reads 0 only when the record
    // came in exactly 20 bytes long.
    const auto registration = DecodeRegistration(m_reports[0].data);
    EXPECT_EQ(registration->readyFlag, 0);
    // The end of the other detection comes first; only then does this one start.
    const auto types = Types();
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[1], 254);
    EXPECT_EQ(types[2], 253);
    const Report* warning = FindReport([](const Report& r) { return r.type == 252; });
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->status, EnvelopeStatus::DriverNotLoaded);
    EXPECT_EQ(Failures(), 0u);
}

TEST_F(CoreControlIntegrationTest, ChallengeIsAnsweredAndNotForwarded) {
    TCoreControlThread& controller = Make(R"({"challenge": true})");
    controller.Resume();
    ASSERT_TRUE(PumpUntilReport(255));
    EXPECT_EQ(Types(), Detection()) << "a wrong answer would have closed the pipe before the detection";
    EXPECT_TRUE(controller.PipeMode());
}

TEST_F(CoreControlIntegrationTest, RestartedServiceIsRegisteredAgainAndAskedAgain) {
    TCoreControlThread& controller = Make("{}");
    controller.Resume();
    ASSERT_TRUE(PumpUntilReport(255));
    // SIGKILL ends the first service without a clean exit, and the controller must fall back to
    // Registering.
    m_services[0]->Signal(SIGKILL);
    ASSERT_TRUE(m_services[0]->Wait(10s));
    ASSERT_TRUE(PumpUntil([&] { return controller.CurrentState() == TCoreControlThread::State::Registering; }));
    // The program does not restart the service itself here; someone else does.
    ASSERT_TRUE(Start(kProgramFolder / kServiceExecutableName, m_dir / "script0.json"));
    ASSERT_TRUE(PumpUntilReport(255, 2));
    // Two type 1 reports, one per service, show that the second service was registered anew.
    EXPECT_EQ(std::count_if(m_reports.begin(), m_reports.end(), [](const Report& r) { return r.type == 1; }), 2);
    EXPECT_EQ(Failures(), 0u);
}

}  // namespace
}  // namespace tessel
