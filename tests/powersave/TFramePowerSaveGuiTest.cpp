/*
 * Drives the real power-save page widget against a link whose engine is either a scripted fake or
 * the real engine library on a prepared machine tree. The fixture builds a PowerSaveLink from test
 * settings and a message loop, then a TFramePowerSave whose dialog, message-box and tray callbacks
 * only record what they were asked. Tests find child widgets by object name, move the slider,
 * click buttons and post window messages through the loop. They then read back labels, lit bar
 * blocks, the fake engine's call log and the link's status. A page is destroyed before its link,
 * since it was handed the link as a pointer.
 */
#include "powersave/gui/TFramePowerSave.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "FakePowerSaveLibrary.h"
#include "companions/powersave/PowerSaveLibrary.h"
#include "powersave/OtherPowerSaver.h"
#include "powersave/gui/TFrmConfirmAwayMode.h"
#include "support/QtTestApplication.h"
#include "ui/TKXBaseControl.h"

namespace tessel {
namespace {

using test::FakeEngine;
using test::FakePowerSaveLibrary;

// Fixture owning the settings, loop and fake engine that every link and page in a test share, plus
// the counters and logs the page's callbacks fill.
class PowerSavePageGui : public test::QtApplicationSuite {
protected:
    // A link on the fake engine, or on the real library when `real` (its machine set up by the test).
    std::unique_ptr<PowerSaveLink> MakeLink(bool real = false, int osMajor = 6) {
        PowerSaveLink::Context context;
        context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.settings = settings.Context();
        // The OS major version goes both into the settings context and onto the link, so both see
        // the same machine; tests pass 5 to get the refusal of smart cooling.
        context.settings.osMajorVersion = osMajor;
        context.osMajorVersion = osMajor;
        context.loop = &loop;
        if (!real) {
            // Each load hands the library the fixture's shared fake engine, so answers set on
            // `engine` and its call counts apply to every link made in the test.
            context.loadLibrary = [this] { return std::make_unique<FakePowerSaveLibrary>(engine); };
            context.otherSaverRunning = [this] { return otherSaver; };
        } else {
            // With the real library, detection of another saver looks under the prepared machine
            // root's proc and run folders.
            context.otherSaverRunning = [this] {
                return OtherSaverRunning({machineRoot / "proc", machineRoot / "run"});
            };
        }
        // Always on mains power, so no battery switch interferes unless a test posts one.
        context.isOnBattery = [] { return false; };
        context.timing.round = std::chrono::hours(1);
        return std::make_unique<PowerSaveLink>(std::move(context));
    }
    std::unique_ptr<TFramePowerSave> MakePage(PowerSaveLink& link) {
        TFramePowerSave::Context context;
        context.link = &link;
        context.loop = &loop;
        context.showMessageBox = [this](std::string_view text) { messages.emplace_back(text); };
        context.showNoticeBox = [this](std::string_view title, std::string_view) { notices.emplace_back(title); };
        context.hideToTray = [this] { ++hidden; };
        // The options dialog is never shown: the request is counted and reported closed with true
        // at once.
        context.openPowerSaveOptions = [this](const std::function<void(bool)>& closed) {
            ++optionsOpened;
            closed(true);
        };
        // Confirmations record their kind name and answer with confirmAnswer, which tests flip
        // between clicks.
        context.confirm = [this](std::string_view kind) {
            confirmations.emplace_back(kind);
            return confirmAnswer;
        };
        auto page = std::make_unique<TFramePowerSave>(std::move(context));
        page->resize(800, 440);
        return page;
    }

    template <typename T>
    static T* Child(QWidget& page, const char* name) {
        auto* child = page.findChild<T*>(name);
        // A missing child is a non-fatal failure naming it; the null pointer is still returned.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static std::string Text(QWidget& page, const char* name) {
        // Setting labels may be push buttons rather than labels (lblStandby is clicked as one), so
        // both types are tried.
        if (auto* label = page.findChild<QLabel*>(name)) return label->text().toStdString();
        if (auto* button = page.findChild<QPushButton*>(name)) return button->text().toStdString();
        ADD_FAILURE() << "no " << name;
        return {};
    }
    static int Lit(QWidget& page, const char* prefix) {
        int lit = 0;
        // Blocks are named prefix1 to prefix6; one counts as lit when its picture property is the
        // enabled progress image.
        for (int i = 1; i <= 6; ++i) {
            auto* block = page.findChild<QLabel*>(QString("%1%2").arg(prefix).arg(i));
            if (block && block->property("picture").toString() == "POWERSAVE_PROGRESS_ENABLE") ++lit;
        }
        return lit;
    }
    static bool Started(QWidget& page) {
        // Both panels must agree: the started panel visible and the not-started one hidden.
        return !Child<QWidget>(page, "pnlStarted")->isHidden() && Child<QWidget>(page, "pnlNotStarted")->isHidden();
    }
    static bool StartVisible(QWidget& page) { return !Child<TKXStandardButton>(page, "btnStartPowerSave")->isHidden(); }
    // Emits clicked directly, so the page's handler runs synchronously without any mouse event.
    static void Click(QWidget& page, const char* name) { emit Child<TKXStandardButton>(page, name)->clicked(); }
    static void Screenshot(QWidget& widget, const char* name) {
        // Screenshots are written only when TESSEL_SCREENSHOT_DIR is set; otherwise this does
        // nothing.
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    test::TestSettings settings;
    platform::MessageLoop loop;
    // Shared, so each FakePowerSaveLibrary made by MakeLink and the test itself see the same call
    // log and answers.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    // Set only by the real-library test, before MakeLink(true).
    std::filesystem::path machineRoot;
    bool otherSaver = false;
    bool confirmAnswer = true;
    int hidden = 0;
    int optionsOpened = 0;
    std::vector<std::string> messages;
    std::vector<std::string> notices;
    std::vector<std::string> confirmations;
};

TEST_F(PowerSavePageGui, StoppedPageThenFullSavingThenStoppedAgain) {
    auto link = MakeLink();
    auto page = MakePage(*link);
    // Slider positions: 0 is full saving, 1 smart cooling, 2 off.
    auto* slider = Child<QSlider>(*page, "trkBar1");
    EXPECT_FALSE(Started(*page));
    // A stopped page puts the slider on the off position, and the start button stays hidden
    // because the slider matches the current state.
    EXPECT_EQ(slider->value(), 2);
    EXPECT_FALSE(StartVisible(*page));
    EXPECT_EQ(Lit(*page, "imgCPU") + Lit(*page, "imgPower"), 0);
    EXPECT_EQ(Text(*page, "lblStandby"), "待机时间: 默认");
    EXPECT_EQ(engine->Count("Init 1 1"), 1) << "initialised even while off";
    EXPECT_TRUE(link->ThreadCreated());

    // Moving the slider away shows the start button; back to the current scheme hides it again.
    slider->setValue(1);
    EXPECT_TRUE(StartVisible(*page));
    slider->setValue(2);
    EXPECT_FALSE(StartVisible(*page));

    slider->setValue(0);
    // Position 0 plus the start button sends Set 0 2: start with scheme 2, full saving.
    Click(*page, "btnStartPowerSave");
    EXPECT_EQ(engine->Count("Set 0 2"), 1);
    EXPECT_TRUE(Started(*page));
    EXPECT_FALSE(StartVisible(*page));
    EXPECT_EQ(Text(*page, "lblCurrentMode"), "目前是全面节能模式");
    // The bars scale the fake engine's levels to six blocks: 70 × 6 / 100 = 4.2 lights 4, and 85 ×
    // 6 / 100 = 5.1 lights 5.
    EXPECT_EQ(Lit(*page, "imgCPU"), 4) << "performance 70: 4.2";
    EXPECT_EQ(Lit(*page, "imgPower"), 5) << "consumption 85: 5.1";
    EXPECT_FLOAT_EQ(static_cast<float>(link->Status().Get().savingRate), 0.0001f);
    // While on, the labels follow the fake engine's settings read at Init: standby 600 s shows as
    // 10 minutes and display off 300 s as 5 minutes.
    EXPECT_EQ(Text(*page, "lblWallpaper"), "节能墙纸: 已启用");
    EXPECT_EQ(Text(*page, "lblScreenSaver"), "屏保: 未禁用");
    EXPECT_EQ(Text(*page, "lblBrightness"), "调低亮度: 已启用");
    EXPECT_EQ(Text(*page, "lblStandby"), "待机时间: 10分钟");
    EXPECT_EQ(Text(*page, "lblDisplayOff"), "关闭屏幕: 5分钟");
    Screenshot(*page, "powersave-full-saving");

    // The options dialog changed the engine's settings and says so.
    Child<QPushButton>(*page, "lblStandby")->click();
    EXPECT_EQ(optionsOpened, 1) << "the setting labels open the options";
    engine->settings.standbySeconds = 5400;
    // The page re-reads on kPowerSettingsChangedMessage. So the wrapper first refreshes status
    // from the changed fake settings, and only then is the message posted and pumped.
    ASSERT_TRUE(link->Wrapper().ReadSettings());
    loop.PostMessage(page->Handle(), kPowerSettingsChangedMessage);
    loop.Pump();
    EXPECT_EQ(Text(*page, "lblStandby"), "待机时间: 1小时");

    // Back to the off position: the slider now differs from the running scheme, so the start
    // button shows, and clicking it stops the engine with Set 1.
    slider->setValue(2);
    EXPECT_TRUE(StartVisible(*page));
    Click(*page, "btnStartPowerSave");
    EXPECT_EQ(engine->Count("Set 1"), 1);
    EXPECT_FALSE(Started(*page));
    EXPECT_EQ(link->Status().Get().scheme, 0);
    EXPECT_EQ(Lit(*page, "imgCPU") + Lit(*page, "imgPower"), 0);
    EXPECT_EQ(Text(*page, "lblWallpaper"), "节能墙纸: 默认");
}

TEST_F(PowerSavePageGui, BarsRoundHalfToEvenAndTotalsFollowTheThread) {
    engine->performance = 25;  // 1.5 lights 2
    engine->consumption = 75;  // 4.5 lights 4
    // Stored settings saying power saving was running with scheme 1 make ResumeAtStartup start
    // smart cooling before any page exists.
    settings.Store().WriteBool(SettingId::PowerSaveStarting, true);
    settings.Store().WriteInteger(SettingId::SchemeIndex, 1);
    auto link = MakeLink();
    ASSERT_EQ(link->ResumeAtStartup(), PowerSaveLink::ResumeOutcome::Started);
    // The page built afterwards takes its started panel, slider position and bars from the link
    // status.
    auto page = MakePage(*link);
    EXPECT_TRUE(Started(*page));
    EXPECT_EQ(Child<QSlider>(*page, "trkBar1")->value(), 1);
    EXPECT_EQ(Text(*page, "lblCurrentMode"), "目前是智能降温模式");
    EXPECT_EQ(Lit(*page, "imgCPU"), 2);
    EXPECT_EQ(Lit(*page, "imgPower"), 4);

    // Imitates the thread: the total is written into status and kEnergySavedMessage is posted,
    // which makes the page reformat both totals.
    link->Status().Update([](PowerSaveValues& values) { values.totalSaved = 0.25; });
    loop.PostMessage(page->Handle(), kEnergySavedMessage);
    loop.Pump();
    EXPECT_EQ(Text(*page, "lblSaveEnergy"), "0.25000度");
    // With the default price, 0.25 kWh becomes 0.12 (0.25 × 0.48).
    EXPECT_EQ(Text(*page, "lblSaveMoney"), "0.12000元");
    // The price is read again on each message, so changing it to 1.0 shows 0.25 after the next
    // one.
    settings.Store().WriteFloat(SettingId::MoneyPerKWh, 1.0);
    loop.PostMessage(page->Handle(), kEnergySavedMessage);
    loop.Pump();
    EXPECT_EQ(Text(*page, "lblSaveMoney"), "0.25000元");
}

TEST_F(PowerSavePageGui, RefusalsLeavePowerSavingOff) {
    struct Case {
        const char* what;
        int osMajor;
        int position;
        bool other;
        bool startAnswer;
        std::size_t messages;
        std::size_t notices;
    };
    // Each case gives the OS major version, slider position, another saver, the fake engine's
    // start answer, and how many message boxes and notice boxes the refusal shows.
    const Case cases[] = {
        {"the engine changes nothing on this machine", 6, 1, false, false, 1, 0},
        {"another saver runs", 6, 0, true, true, 0, 1},
        {"smart cooling before Vista", 5, 1, false, true, 1, 0},
    };
    // Each case makes a new link and page but shares the fixture's engine, flags and logs, so the
    // logs are cleared first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        otherSaver = c.other;
        engine->startAnswer = c.startAnswer;
        messages.clear();
        notices.clear();
        auto link = MakeLink(false, c.osMajor);
        auto page = MakePage(*link);
        Child<QSlider>(*page, "trkBar1")->setValue(c.position);
        Click(*page, "btnStartPowerSave");
        // Whatever the refusal, status stays off with scheme 0 and the page stays on its
        // not-started panel.
        EXPECT_FALSE(link->Status().Get().on);
        EXPECT_EQ(link->Status().Get().scheme, 0);
        EXPECT_FALSE(Started(*page));
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_EQ(notices.size(), c.notices);
    }
    // Another saver running is reported as a notice box, and its title is checked here.
    otherSaver = true;
    auto link = MakeLink();
    auto page = MakePage(*link);
    Child<QSlider>(*page, "trkBar1")->setValue(0);
    Click(*page, "btnStartPowerSave");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "如果希望启动节能降温功能，请先退出Orvex省电助手！");
}

TEST_F(PowerSavePageGui, AwayModeAsksEntersAndOnlyThenHides) {
    auto link = MakeLink();
    auto page = MakePage(*link);
    // Entering away mode passes the page's window handle as a 32-bit integer, so the expected call
    // string is built from it.
    const std::string enter = "Set 5 " + std::to_string(static_cast<std::int32_t>(page->Handle()));

    confirmAnswer = false;
    Click(*page, "btnAwayMode");
    loop.Pump();
    EXPECT_EQ(confirmations, std::vector<std::string>{"ConfirmAwayMode"});
    // A declined confirmation stops before any engine call.
    EXPECT_EQ(engine->Count(enter), 0);

    confirmAnswer = true;
    engine->awayAnswer = false;
    // With the confirmation given but the engine refusing, the engine is called once, the window
    // stays up and a message box explains.
    Click(*page, "btnAwayMode");
    loop.Pump();
    EXPECT_EQ(engine->Count(enter), 1);
    EXPECT_EQ(hidden, 0) << "the engine refused: the window stays";
    ASSERT_EQ(messages.size(), 1u) << "and the user is told why";
    EXPECT_EQ(messages[0], "本机无法进入离开模式：系统没有提供关闭显示器或保持唤醒的接口。");
    messages.clear();

    engine->awayAnswer = true;
    // With the notice setting off, no confirmation is asked; the entry succeeds and the window
    // hides to the tray.
    settings.Store().WriteBool(SettingId::AwayModeNotice, false);
    confirmations.clear();
    Click(*page, "btnAwayMode");
    loop.Pump();
    EXPECT_TRUE(confirmations.empty()) << "the user asked not to be asked again";
    EXPECT_EQ(engine->Count(enter), 2);
    EXPECT_EQ(hidden, 1);

    // Leaving away mode: only from this user.
    platform::WindowMessage stranger;
    // Built by hand to carry a foreign sender process id; a leave request from it must not reach
    // the engine.
    stranger.window = page->Handle();
    stranger.message = kLeaveAwayModeMessage;
    stranger.senderPid = 0x7FFFFFF0;
    loop.PostMessage(std::move(stranger), nullptr);
    loop.Pump();
    EXPECT_EQ(engine->Count("Set 7"), 0);
    // Posted through the loop's plain helper, the request counts as this user's, and the engine is
    // told to leave with Set 7.
    loop.PostMessage(page->Handle(), kLeaveAwayModeMessage);
    loop.Pump();
    EXPECT_EQ(engine->Count("Set 7"), 1);

    // With another saver running, away mode is refused with a message before any engine call, so
    // the enter count stays at 2.
    otherSaver = true;
    Click(*page, "btnAwayMode");
    loop.Pump();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Orvex省电专家正在运行，请使用省电专家的进入离开模式功能");
    EXPECT_EQ(engine->Count(enter), 2);
}

TEST_F(PowerSavePageGui, OthersStartAndStopThePage) {
    auto link = MakeLink();
    auto page = MakePage(*link);
    // Starting from elsewhere with smart cooling moves the page to started, with the slider at 1.
    page->StartFromOthers(kSchemeSmartCooling);
    EXPECT_TRUE(Started(*page));
    EXPECT_EQ(Child<QSlider>(*page, "trkBar1")->value(), 1);

    platform::WindowMessage stop;
    stop.message = kStopPowerSaveMessage;
    // The link handles the stop message first, and the page is reset separately afterwards.
    ASSERT_TRUE(link->HandleStopMessage(stop));
    page->ResetToStopped();
    EXPECT_FALSE(Started(*page));
    // The reset returns the slider to off, hides the start button and puts the labels back to
    // their defaults.
    EXPECT_EQ(Child<QSlider>(*page, "trkBar1")->value(), 2);
    EXPECT_FALSE(StartVisible(*page));
    EXPECT_EQ(Text(*page, "lblBrightness"), "调低亮度: 默认");

    // A power-source notice: on battery now, the levels are asked for battery power.
    page->StartFromOthers(kSchemeFullSaving);
    // The log is cleared after the start, so only calls caused by the broadcasts remain.
    engine->Clear();
    // The power-source setting's data {1,0,0,0} marks battery power: the link records onBattery
    // and queries the levels once.
    loop.PostMessage(
        page->Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0,
        std::make_unique<PowerSettingChange>(std::string(kPowerSourceSetting), std::vector<std::uint8_t>{1, 0, 0, 0}));
    // A broadcast for a different setting must cause no engine call at all.
    loop.PostMessage(page->Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0,
                     std::make_unique<PowerSettingChange>("{00000000-0000-0000-0000-000000000000}",
                                                          std::vector<std::uint8_t>{0, 0, 0, 0}));
    loop.Pump();
    EXPECT_TRUE(link->Status().Get().onBattery);
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Get 3 2 0"}) << "another setting changes nothing";

    // Without brightness control the label says so while power saving runs.
    engine->brightnessSupport = 0;
    // Brightness support is taken when the link's wrapper is created, so a new link and page are
    // made after setting it to 0.
    auto dimless = MakeLink();
    auto dimlessPage = MakePage(*dimless);
    dimlessPage->StartFromOthers(kSchemeFullSaving);
    EXPECT_EQ(Text(*dimlessPage, "lblBrightness"), "调低亮度: 不支持");
    Screenshot(*dimlessPage, "powersave-no-brightness");
}

TEST_F(PowerSavePageGui, ConfirmDialogStoresTheNoticeAtOnce) {
    // Each confirm kind name with the setting its checkbox writes.
    const std::pair<const char*, SettingId> kinds[] = {
        {"ConfirmAwayMode", SettingId::AwayModeNotice},
        {"ContirmTemp", SettingId::TempNotice},
        {"ConfirmPerformance", SettingId::BenchmarkNotice},
        {"ConfirmPerformancePhone", SettingId::BenchPhoneNotice},
    };
    for (const auto& [kind, notice] : kinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(settings.Store().ReadBool(notice)) << "every notice starts on";
        TFrmConfirmAwayMode dialog(kind, settings.Context());
        auto* box = dialog.findChild<QCheckBox*>("chkNoMoreNotice");
        ASSERT_NE(box, nullptr);
        // Clicking the checkbox stores the notice setting off at once, before the dialog closes.
        box->click();
        EXPECT_FALSE(settings.Store().ReadBool(notice));
        // Cancel rejects the dialog but does not undo the stored choice.
        dialog.findChild<QPushButton*>("btnCancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(settings.Store().ReadBool(notice)) << "cancelling keeps the choice";
        // The tip line is hidden only for the ContirmTemp kind.
        EXPECT_EQ(dialog.findChild<QLabel*>("lblTip")->isHidden(), std::string_view(kind) == "ContirmTemp");
    }

    TFrmConfirmAwayMode dialog("ConfirmAwayMode", settings.Context());
    auto* box = dialog.findChild<QCheckBox*>("chkNoMoreNotice");
    box->click();  // checked: off
    box->click();  // unchecked again: on
    EXPECT_TRUE(settings.Store().ReadBool(SettingId::AwayModeNotice));
    EXPECT_EQ(dialog.findChild<QLabel*>("lblHeadline")->text(), QString::fromUtf8("进入离开模式能有效节省电能"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnOK")->text(), QString::fromUtf8("我知道了，进入离开模式"));
    dialog.show();
    Screenshot(dialog, "powersave-confirm-away-mode");
    dialog.findChild<QPushButton*>("btnOK")->click();
    // btnOK accepts the dialog; a result of 1 is QDialog::Accepted.
    EXPECT_EQ(dialog.result(), 1);
}

// The real engine library, on this machine's truth (nothing to switch) and on a laptop's tree.
TEST_F(PowerSavePageGui, TheRealEngineOnAnEmptyMachineAndOnALaptop) {
    {
        // An empty machine tree: the real library loads but finds nothing to switch.
        powersave::test::PowerSaveMachine machine("");
        machineRoot = machine.Root();
        auto link = MakeLink(true);
        auto page = MakePage(*link);
        ASSERT_TRUE(link->Wrapper().Loaded());
        Child<QSlider>(*page, "trkBar1")->setValue(1);
        Click(*page, "btnStartPowerSave");
        EXPECT_FALSE(link->Status().Get().on) << "nothing pretends to save power";
        EXPECT_FALSE(Started(*page));
        // The user is told, and the slider goes back to where power saving really stands.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("本机不支持切换节能方案"), std::string::npos);
        // After the refusal, the slider returns to 2, the off position, so the start button hides
        // again.
        EXPECT_EQ(Child<QSlider>(*page, "trkBar1")->value(), 2);
        EXPECT_FALSE(StartVisible(*page));
        Screenshot(*page, "powersave-this-machine");
    }
    // A laptop tree whose platform profile the test reads back: full saving writes low-power and
    // stopping writes performance.
    powersave::test::PowerSaveMachine machine("laptop");
    machineRoot = machine.Root();
    auto link = MakeLink(true);
    auto page = MakePage(*link);
    Child<QSlider>(*page, "trkBar1")->setValue(0);
    Click(*page, "btnStartPowerSave");
    ASSERT_TRUE(link->Status().Get().on);
    EXPECT_EQ(machine.Read(powersave::test::kPlatformProfile), "low-power");
    EXPECT_TRUE(Started(*page));
    EXPECT_EQ(Lit(*page, "imgCPU"), 4) << "the engine's performance level 70";
    EXPECT_EQ(Text(*page, "lblBrightness"), "调低亮度: 已启用");
    Screenshot(*page, "powersave-laptop");
    Child<QSlider>(*page, "trkBar1")->setValue(2);
    Click(*page, "btnStartPowerSave");
    EXPECT_EQ(machine.Read(powersave::test::kPlatformProfile), "performance");
    // The page is destroyed before the link because it was handed the link as a pointer.
    page.reset();
    link.reset();
}

}  // namespace
}  // namespace tessel
