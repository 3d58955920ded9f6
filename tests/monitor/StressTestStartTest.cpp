/*
 * Tests StartStressTest by handing it a StressTestSteps whose callbacks read the switches of a
 * Click record and log every call back into it. A table of cases changes one switch each, from a
 * default where everything succeeds, and compares the outcome, the number of questions, the
 * captures, integrity checks, starts and button states. A second test makes the existence check
 * throw and checks that the button is still enabled again.
 */
#include "monitor/StressTestStart.h"

#include <gtest/gtest.h>

#include <set>

namespace tessel {
namespace {

// One click, with every step recorded.
struct Click {
    // The inputs come first: the answers each step gives.
    bool running = false;
    bool noticeOn = true;
    bool okClicked = true;
    std::set<std::string> files{"Display3D.exe", "D3DX81ab.dll", "Light.png"};  // Tessel.bmp comes from the capture
    bool captureWorks = true;
    std::string rejected;  // a file name the integrity check refuses
    bool startWorks = true;

    // The recordings follow: what StartStressTest actually called, in order.
    int asked = 0;
    std::vector<bool> button;  // the enabled states set, in order
    std::vector<std::string> captured;
    std::vector<std::string> checked;
    std::vector<std::string> started;

    StressTestOutcome Run() {
        StressTestSteps steps;
        steps.programFolder = "/opt/tessel";
        steps.running = [this] { return running; };
        steps.noticeOn = [this] { return noticeOn; };
        steps.confirm = [this] {
            ++asked;
            return okClicked;
        };
        steps.setButtonEnabled = [this](bool enabled) { button.push_back(enabled); };
        steps.captureMainWindow = [this](const std::filesystem::path& file) {
            captured.push_back(file.string());
            // A successful capture adds the bitmap to the fake folder, so the existence check then
            // finds Tessel.bmp.
            if (captureWorks) files.insert(file.filename().string());
            return captureWorks;
        };
        steps.checkCompanionFile = [this](const std::filesystem::path& file) {
            checked.push_back(file.string());
            return file.filename() != rejected;
        };
        steps.exists = [this](const std::filesystem::path& file) {
            // Only files directly in /opt/tessel and named in files exist, so a wrong folder in a
            // path counts as missing.
            return file.parent_path() == "/opt/tessel" && files.contains(file.filename().string());
        };
        steps.start = [this](const std::filesystem::path& program, const std::string& parameter) {
            started.push_back(program.string() + " " + parameter);
            return startWorks;
        };
        return StartStressTest(steps);
    }
};

// The program is started twice, with parameters 1 and 2. The integrity check covers the program
// and the library but not the light or the capture.
const std::vector<std::string> kBothStarts{"/opt/tessel/Display3D.exe 1", "/opt/tessel/Display3D.exe 2"};
const std::vector<std::string> kBothChecks{"/opt/tessel/Display3D.exe", "/opt/tessel/D3DX81ab.dll"};

TEST(StressTestStart, ClickTable) {
    struct Case {
        const char* what;
        std::function<void(Click&)> set;
        StressTestOutcome outcome;
        int asked;
        bool captured;
        std::vector<std::string> started;
    };
    using O = StressTestOutcome;
    const Case cases[] = {
        {"notice off: no question, both halves start", [](Click& c) { c.noticeOn = false; }, O::Started, 0, true,
         kBothStarts},
        {"notice on, OK", [](Click&) {}, O::Started, 1, true, kBothStarts},
        {"notice on, cancelled: nothing happens", [](Click& c) { c.okClicked = false; }, O::Declined, 1, false, {}},
        {"a stress test runs already: no question, nothing happens",
         [](Click& c) { c.running = true; },
         O::AlreadyRunning,
         0,
         false,
         {}},
        {"the program is missing", [](Click& c) { c.files.erase("Display3D.exe"); }, O::FilesMissing, 1, true, {}},
        {"the helper library is missing",
         [](Click& c) { c.files.erase("D3DX81ab.dll"); },
         O::FilesMissing,
         1,
         true,
         {}},
        {"the light is missing", [](Click& c) { c.files.erase("Light.png"); }, O::FilesMissing, 1, true, {}},
        {"the capture could not be written", [](Click& c) { c.captureWorks = false; }, O::FilesMissing, 1, true, {}},
        {"the capture failed but an older one is there",
         [](Click& c) {
             c.captureWorks = false;
             c.files.insert("Tessel.bmp");
         },
         O::Started, 1, true, kBothStarts},
        {"the program was replaced", [](Click& c) { c.rejected = "Display3D.exe"; }, O::Rejected, 1, true, {}},
        {"the helper library was replaced", [](Click& c) { c.rejected = "D3DX81ab.dll"; }, O::Rejected, 1, true, {}},
        {"the starts fail: both are tried", [](Click& c) { c.startWorks = false; }, O::StartFailed, 1, true,
         kBothStarts},
    };
    // Each case starts from a fresh Click, so the switches of one case never carry over into the
    // next.
    for (const Case& c : cases) {
        Click click;
        c.set(click);
        EXPECT_EQ(click.Run(), c.outcome) << c.what;
        EXPECT_EQ(click.asked, c.asked) << c.what;
        EXPECT_EQ(click.started, c.started) << c.what;
        // Every case that gets past the question also runs both integrity checks, including the
        // ones that end FilesMissing or Rejected on the first file. The cases that stop earlier
        // touch nothing.
        if (c.captured) {
            EXPECT_EQ(click.captured, std::vector<std::string>{"/opt/tessel/Tessel.bmp"}) << c.what;
            EXPECT_EQ(click.checked, kBothChecks) << c.what;
            // Disabled for the capture and the starts, enabled again at the end.
            EXPECT_EQ(click.button, (std::vector<bool>{false, true})) << c.what;
        } else {
            EXPECT_TRUE(click.captured.empty()) << c.what;
            EXPECT_TRUE(click.checked.empty()) << c.what;
            EXPECT_TRUE(click.button.empty()) << c.what;
        }
    }
}

TEST(StressTestStart, AThrowingStepStillGivesTheButtonBack) {
    Click click;
    click.noticeOn = false;
    StressTestSteps steps;
    steps.programFolder = "/opt/tessel";
    steps.setButtonEnabled = [&](bool enabled) { click.button.push_back(enabled); };
    steps.captureMainWindow = [](const std::filesystem::path&) { return true; };
    // Only the button, the capture and the existence steps are given here. The exception thrown by
    // exists becomes StartFailed instead of leaving StartStressTest.
    steps.exists = [](const std::filesystem::path&) -> bool { throw std::runtime_error("file system gone"); };
    EXPECT_EQ(StartStressTest(steps), StressTestOutcome::StartFailed);
    EXPECT_EQ(click.button, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace tessel
