/*
 * Exercises TPopupNotifier and its TPopupForm windows through a fixture that stands in for the
 * program session. Samples go into HardwareStores, and warnings come from TemperatureWarnings with
 * conditions read from a settings file. The notifier's context callbacks record sounds, usage
 * pings, opened pages and the power mode. Raise asks the warning policy first and shows a pop-up
 * only for a returned request. Refreshes are kPopupRefreshMessage posts to a form's handle,
 * handled when m_loop is pumped, while slides and hide timers run on Qt timers driven by
 * ProcessUntil. Slot flags and the stacked offset live in the shared GlobalState.
 */
#include "monitor/gui/TPopupNotifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <QApplication>

#include "monitor/PopupContent.h"
#include "monitor/gui/TLinkLabel.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

SettingsContext SettingsIn(const std::filesystem::path& file) {
    SettingsContext context;
    context.settingsFile = file;
    return context;
}

using Clock = std::chrono::steady_clock;

class TPopupFormGui : public test::QtApplicationSuite {
protected:
    void SetUp() override {
        // Each test starts with detection complete, thresholds whose first value is 80, and a CPU
        // sample of 96, which is above it.
        m_state.detectionComplete = true;
        m_stores.SetThresholds({80, 85, 55, 75});
        SetCpu(96);
    }

    // A sample with the CPU at `cpu` and the other parts as they stay throughout.
    void SetCpu(std::int32_t cpu) {
        // The other parts keep the same values on every call, so a test can change the CPU alone;
        // the graphics value 88 is the one its pop-up later shows.
        SensorSample sample{};
        sample.cpuTemperature = cpu;
        sample.graphicsTemperature = 88;
        sample.diskTemperature = 40;
        sample.boardTemperature = 50;
        sample.cpuFan = 2600;
        // A failing ASSERT here returns only from this helper, so the test goes on running, though
        // it is still marked failed.
        ASSERT_EQ(
            m_stores.StoreHardwareRecord(static_cast<std::int32_t>(RecordType::SensorSample), StructBytes(sample)),
            StoreOutcome::Accepted);
    }

    // The warning policy decides as the program session does, then the notifier shows the pop-up.
    bool Raise(TPopupNotifier& notifier, WarningSensor sensor) {
        // A fresh store on each call reads the settings file as it is now, so values written
        // earlier in a test take effect; the full-screen lambda reads m_fullScreen at the moment
        // of the call.
        SettingsStore settings(SettingsIn(Settings()));
        const auto request = m_warnings.Raise(sensor, ReadWarningConditions(
                                                          settings, [this] { return m_fullScreen; }, m_powerMode));
        // No request means the policy held the warning back, and nothing is shown.
        if (!request) return false;
        notifier.ShowNotification(*request);
        return true;
    }

    TPopupNotifier::Context Context() {
        TPopupNotifier::Context context;
        context.state = &m_state;
        context.loop = &m_loop;
        context.stores = &m_stores;
        context.warnings = &m_warnings;
        context.settings.settingsFile = Settings();
        // A fixed 1280 × 800 work area gives the positions the tests compute.
        context.workArea = [] { return platform::ScreenRect{0, 0, 1280, 800}; };
        context.powerSavingMode = [this] { return m_powerMode; };
        // The smart-cooling link's effect shows up as m_powerMode becoming 2, which
        // powerSavingMode then reports.
        context.enableSmartCooling = [this] { m_powerMode = 2; };
        context.usagePing = [this](const std::string& event) { m_pings.push_back(event); };
        context.openWebPage = [this](const std::string& path, const std::string& query) {
            m_pages.push_back(path + "?" + query);
        };
        context.playSound = [this](const std::filesystem::path& file) { m_sounds.push_back(file.string()); };
        // A 1 ms slide tick and a 30 ms memory hide keep the timed parts of each test short.
        context.timing.slideTickMilliseconds = 1;
        context.timing.memoryHideMilliseconds = 30;
        return context;
    }
    std::filesystem::path Settings() const { return m_folder / "Kestrix.set"; }

    // Runs Qt's timers until `done` or a generous bound.
    static void ProcessUntil(const std::function<bool()>& done) {
        // The 20 s bound keeps a broken slide from hanging the suite; callers check their
        // condition again after it returns.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    static void Save(QWidget& widget, const char* name) {
        // Screenshots are written only when the environment names a folder.
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name);
        }
    }

    test::TempDir m_folder;
    platform::MessageLoop m_loop;
    // Members are initialised in declaration order, so m_loop already exists when the stores are
    // built from it.
    HardwareStores m_stores{m_loop};
    TemperatureWarnings m_warnings{true};
    GlobalState m_state;
    bool m_fullScreen = false;
    int m_powerMode = 0;
    std::vector<std::string> m_pings;
    std::vector<std::string> m_pages;
    std::vector<std::string> m_sounds;
};

TEST_F(TPopupFormGui, CpuWarningSlidesInRefreshesAndHidesWhenCool) {
    TPopupNotifier notifier(Context());
    TPopupForm& cpu = notifier.Popup(0);
    ASSERT_TRUE(Raise(notifier, WarningSensor::Cpu));
    EXPECT_TRUE(cpu.isVisible());
    EXPECT_TRUE(m_state.popupInUse[0]);
    // With no wave file in the settings, the callback receives an empty path, recorded as an empty
    // string.
    EXPECT_EQ(m_sounds, std::vector<std::string>{""}) << "the program's own alarm";
    EXPECT_EQ(cpu.TitleText(), QString::fromUtf8("Tessel提醒你 - CPU温度过高！"));
    EXPECT_EQ(cpu.ValueText(), QString::fromUtf8("当前的CPU温度是 96 ℃ ！"));
    EXPECT_TRUE(cpu.SmartCoolingLinkVisible());

    // It starts one window height lower and slides up to the corner of the work area.
    EXPECT_EQ(cpu.TargetTop(), 800 - 130 - 2);
    ProcessUntil([&] { return !cpu.Sliding(); });
    EXPECT_EQ(cpu.pos(), QPoint(1280 - kPopupWidth - 2, 800 - 130 - 2));
    Save(cpu, "popup-cpu.png");

    // Raised again while on screen: only a refresh, with the new value.
    SetCpu(97);
    ASSERT_TRUE(Raise(notifier, WarningSensor::Cpu));
    // The repeat plays no second sound.
    EXPECT_EQ(m_sounds.size(), 1U);
    m_loop.Pump();
    // The new value appears only after the loop is pumped, and the refreshed text words the unit
    // differently from the first show.
    EXPECT_EQ(cpu.ValueText(), QString::fromUtf8("当前的CPU温度是 97 摄氏度！"));

    // At the threshold it stays; one degree below it hides and frees the slot.
    SetCpu(80);
    // Posting the refresh message and pumping makes the form read the store again; at 80, the
    // threshold, it stays up.
    m_loop.PostMessage(cpu.Handle(), kPopupRefreshMessage);
    m_loop.Pump();
    EXPECT_TRUE(cpu.isVisible());
    SetCpu(79);
    m_loop.PostMessage(cpu.Handle(), kPopupRefreshMessage);
    m_loop.Pump();
    // At 79 it hides and clears its popupInUse flag.
    EXPECT_FALSE(cpu.isVisible());
    EXPECT_FALSE(m_state.popupInUse[0]);

    // Dropping back is not closing: the sensor may warn again.
    SetCpu(90);
    EXPECT_TRUE(Raise(notifier, WarningSensor::Cpu));
    EXPECT_TRUE(cpu.isVisible());
}

TEST_F(TPopupFormGui, ClosedCpuWarningStaysSilentGraphicsStillWarns) {
    TPopupNotifier notifier(Context());
    TPopupForm& cpu = notifier.Popup(0);
    TPopupForm& graphics = notifier.Popup(1);
    ASSERT_TRUE(Raise(notifier, WarningSensor::Cpu));
    ASSERT_TRUE(Raise(notifier, WarningSensor::Graphics));
    // The second stands above the first.
    EXPECT_EQ(graphics.Slot(), 1);
    // The second pop-up takes slot 1, one window higher: 800 − 2 × 130 − 2 = 538.
    EXPECT_EQ(graphics.TargetTop(), 800 - 130 * 2 - 2);

    // Emitting clicked stands in for a click on the close link.
    emit cpu.findChild<TLinkLabel*>("btnClose")->clicked();
    EXPECT_FALSE(cpu.isVisible());
    EXPECT_FALSE(m_state.popupInUse[0]);
    EXPECT_TRUE(m_warnings.Silenced(WarningSensor::Cpu));
    // A silenced CPU warning yields no request, yet TakeWarningRaised still reports one.
    EXPECT_FALSE(Raise(notifier, WarningSensor::Cpu));
    EXPECT_FALSE(cpu.isVisible());
    EXPECT_TRUE(m_warnings.TakeWarningRaised()) << "still counted as raised";

    EXPECT_TRUE(graphics.isVisible());
    m_loop.PostMessage(graphics.Handle(), kPopupRefreshMessage);
    m_loop.Pump();
    EXPECT_EQ(graphics.ValueText(), QString::fromUtf8("当前的显卡温度是 88 摄氏度！"));

    // "以后不再提示" silences the same way.
    emit graphics.findChild<TLinkLabel*>("lblNoMore")->clicked();
    EXPECT_FALSE(Raise(notifier, WarningSensor::Graphics));
}

TEST_F(TPopupFormGui, HeldBackBySettingsTheScreenAndModalDialogs) {
    {
        SettingsStore settings(SettingsIn(Settings()));
        // Both settings are written in their own scope, so that store is gone before the notifier
        // and Raise read the file.
        settings.WriteBool(SettingId::WarnInFullScreenMode, false);
        settings.WriteBool(SettingId::NeedPlaySound, false);
    }
    TPopupNotifier notifier(Context());
    m_fullScreen = true;
    // In full screen, with warning in full screen turned off, no request comes; the board uses
    // pop-up 3.
    EXPECT_FALSE(Raise(notifier, WarningSensor::Board));
    EXPECT_FALSE(notifier.Popup(3).isVisible());
    m_fullScreen = false;
    EXPECT_TRUE(Raise(notifier, WarningSensor::Board));
    EXPECT_TRUE(notifier.Popup(3).isVisible());
    EXPECT_TRUE(m_sounds.empty()) << "sound is off";

    // A modal dialog hides every pop-up instead of showing one.
    m_state.modalDialog = true;
    // Raise still returns true because a request was made, but the disk pop-up stays hidden and
    // the board pop-up already showing is hidden too.
    EXPECT_TRUE(Raise(notifier, WarningSensor::Disk));
    EXPECT_FALSE(notifier.Popup(2).isVisible());
    EXPECT_FALSE(notifier.Popup(3).isVisible());
    EXPECT_FALSE(m_state.popupInUse[0]);
}

TEST_F(TPopupFormGui, LinksOfTheWarning) {
    {
        SettingsStore settings(SettingsIn(Settings()));
        settings.WriteString(SettingId::WarnningWaveFile, (m_folder / "alarm.wav").string());
    }
    // The wave file is given content so that it exists; each of the two warnings then plays it
    // once.
    test::WriteFile(m_folder / "alarm.wav", "RIFF");
    TPopupNotifier notifier(Context());
    ASSERT_TRUE(Raise(notifier, WarningSensor::Board));
    ASSERT_TRUE(Raise(notifier, WarningSensor::Disk));
    EXPECT_EQ(m_sounds,
              (std::vector<std::string>{(m_folder / "alarm.wav").string(), (m_folder / "alarm.wav").string()}));
    TPopupForm& board = notifier.Popup(3);
    TPopupForm& disk = notifier.Popup(2);
    EXPECT_FALSE(disk.SmartCoolingLinkVisible()) << "the disk pop-up has no smart-cooling link";

    emit board.findChild<TLinkLabel*>("lblCleaning")->clicked();
    EXPECT_EQ(m_pings, std::vector<std::string>{"p_bang4"});
    // The cleaning link sends one usage ping and opens one page; the recorded entry joins the
    // page's path and query with "?".
    EXPECT_EQ(m_pages, std::vector<std::string>{"/huodong/qinghui/?fromvisit=link2"});

    auto* smart = board.findChild<TLinkLabel*>("lblSmartCooling");
    EXPECT_EQ(smart->text(), QString::fromUtf8("启用智能降温"));
    EXPECT_TRUE(smart->isEnabled());
    // One click turns smart cooling on through the context, relabels the link and disables it.
    emit smart->clicked();
    EXPECT_EQ(m_powerMode, 2);
    EXPECT_EQ(smart->text(), QString::fromUtf8("智能降温已启用"));
    EXPECT_FALSE(smart->isEnabled());
    ProcessUntil([&] { return !board.Sliding() && !disk.Sliding(); });
    Save(board, "popup-board.png");
}

TEST_F(TPopupFormGui, MemoryReportSitsAtTheBottomAndHidesItself) {
    const std::string text = "内存优化完毕：释放了 512 MB\r当前可用 3.2 GB";
    {
        TPopupNotifier::Context context = Context();
        context.timing.memoryHideMilliseconds = 600000;  // stays while the slide is checked
        TPopupNotifier notifier(context);
        TPopupForm& report = notifier.Popup(kMemoryReportWindow);
        notifier.ShowMemoryReport(text);
        EXPECT_TRUE(report.isVisible());
        // The memory report is 60 pixels high and sits flush on the bottom of the work area: 800 −
        // 60 = 740, with no 2-pixel gap.
        EXPECT_EQ(report.height(), 60);
        EXPECT_EQ(report.TargetTop(), 800 - 60);
        EXPECT_EQ(report.TitleText(), QString::fromUtf8("Tessel提醒你 - 内存优化完毕！"));
        // A \r in the report becomes a line break in the shown value.
        EXPECT_EQ(report.ValueText(), QString::fromUtf8("内存优化完毕：释放了 512 MB\n当前可用 3.2 GB"));
        EXPECT_FALSE(report.SmartCoolingLinkVisible());
        EXPECT_TRUE(m_sounds.empty()) << "only warnings sound";
        ProcessUntil([&] { return !report.Sliding(); });
        EXPECT_EQ(report.pos(), QPoint(1280 - kPopupWidth - 2, 800 - 60));
        Save(report, "popup-memory.png");
    }

    // Its own timer closes it like the close button: slot and stacked offset are freed.
    TPopupNotifier notifier(Context());
    TPopupForm& report = notifier.Popup(kMemoryReportWindow);
    // Slots are cleared and the stacked offset is set by hand, so the timer's hide can be seen
    // clearing both.
    m_state.popupInUse = {};
    m_state.stackedPopupOffset = true;
    notifier.ShowMemoryReport(text);
    EXPECT_TRUE(std::any_of(m_state.popupInUse.begin(), m_state.popupInUse.end(), [](bool used) { return used; }));
    // The 30 ms hide timer from Context() closes the report; ProcessUntil runs the timers until
    // that happens.
    ProcessUntil([&] { return !report.isVisible(); });
    EXPECT_FALSE(report.isVisible());
    EXPECT_FALSE(m_state.stackedPopupOffset);
    EXPECT_FALSE(std::any_of(m_state.popupInUse.begin(), m_state.popupInUse.end(), [](bool used) { return used; }));
}

TEST_F(TPopupFormGui, AMemoryReportOfNothingFreedDoesNotSayItIsDone) {
    TPopupNotifier notifier(Context());
    TPopupForm& report = notifier.Popup(kMemoryReportWindow);
    // The false second argument selects the title for a report where nothing was freed, though the
    // window is still shown.
    notifier.ShowMemoryReport("系统不允许回收其他程序的内存", false);
    EXPECT_TRUE(report.isVisible());
    EXPECT_EQ(report.TitleText(), QString::fromUtf8("Tessel提醒你 - 内存未能优化！"));
}

}  // namespace
}  // namespace tessel
