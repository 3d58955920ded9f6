// The main window runs a detection through the real service (played from a script) and, at exit,
// asks the service to end only when "AutoExitService" is on.
#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QTreeWidget>

#include "app/gui/TFormMain.h"
#include "core/GlobalState.h"
#include "hardware/gui/TFrameHardware.h"
#include "platform/Process.h"
#include "settings/SettingsStore.h"
#include "support/QtTestApplication.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"
#include "ui/QtMessagePump.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The build folder serves as the program folder: the service executable is started from it, and
// the session setup is pointed at it.
const std::filesystem::path kProgramFolder = TESSEL_PROGRAM_BUILD_DIR;

class ServiceLinkGui : public test::QtApplicationSuite {
protected:
    // A failed assertion can leave the service child still running. A zero wait tells whether it
    // has already ended, so only a live child is killed and then reaped, and no process outlives
    // the fixture.
    ~ServiceLinkGui() override {
        if (m_service && !m_service->Wait(0ms)) {
            m_service->Signal(SIGKILL);
            m_service->Wait();
        }
    }

    // The script has one record, whose processor field is the text the test later looks for, and
    // one sample with a CPU temperature of 45. The service replays them at time scale 50.
    void StartService() {
        test::WriteFile(m_dir / "script.json", R"({ "records": [
            { "type": 4, "fields": { "processor": "Replay Processor 3000", "memory": "16 GB" } } ],
            "samples": [ { "cpuTemperature": 45 } ] })");
        auto spawned = platform::Spawn({(kProgramFolder / "KestrixService.exe").string(), "--replay",
                                        (m_dir / "script.json").string(), "--time-scale", "50"});
        ASSERT_TRUE(spawned) << spawned.message;
        m_service = std::move(spawned.child);
        // Ready once it serves the pipe.
        ASSERT_TRUE(platform::ConnectPipe("kestrixservice", 10s));
    }

    // AutoExitService is written before the session is built from this setup. At exit the window
    // reads it to decide whether to ask the service to end.
    ProgramSession::Setup Setup(platform::WindowDirectory& directory, bool autoExit) {
        ProgramSession::Setup setup = test::SessionSetup(directory, m_dir.Path(), kProgramFolder, m_state);
        EXPECT_TRUE(SettingsStore(setup.settings).WriteBool(SettingId::AutoExitService, autoExit));
        return setup;
    }

    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    // The session's state (the session owns it).
    GlobalState* m_state = nullptr;
    std::unique_ptr<platform::ChildProcess> m_service;
};

// The same sequence runs twice, with autoExit off and then on, starting a fresh service each
// round.
TEST_F(ServiceLinkGui, DetectionReachesTheWindowAndExitStopsTheServiceWhenAsked) {
    for (const bool autoExit : {false, true}) {
        StartService();
        {
            QtMessagePump pump;
            platform::WindowDirectory directory(pump.Loop());
            ProgramSession session(Setup(directory, autoExit));
            TFormMain form(session, std::nullopt);
            form.StartDetection();
            // The hardware page's detail list (the phone tab has lists of its own).
            auto* rows = form.findChild<TFrameHardware*>()->findChild<QTreeWidget*>();
            ASSERT_TRUE(
                PumpUntil([&] { return !rows->findItems("Replay Processor 3000", Qt::MatchExactly, 1).isEmpty(); }));
            EXPECT_TRUE(m_state->detectionComplete);
            // The store's snapshot holds the replayed sample, so the CPU temperature slot reads
            // 45.
            EXPECT_EQ(form.Stores().Snapshot()->values[SensorIndex::CpuTemperature], 45);
            form.close();
        }
        // With autoExit on, the service must end within 10s of the window closing. With it off, a
        // service still running after 500ms shows that no stop was asked for.
        const auto status = m_service->Wait(autoExit ? 10s : 500ms);
        EXPECT_EQ(status.has_value(), autoExit) << "AutoExitService " << autoExit;
        if (!status) {
            m_service->Signal(SIGKILL);
            m_service->Wait();
        }
        // Clearing the member keeps the destructor from waiting on or signalling a child that has
        // already been reaped.
        m_service.reset();
    }
}

}  // namespace
}  // namespace tessel
