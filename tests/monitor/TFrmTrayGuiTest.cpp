/*
 * Drives TFrmTray and TfrmTSLTraybar in a live Qt application against a shared block held by the
 * fixture. The context's command and remember callbacks record into vectors, so each test can
 * compare what the tray sent out. Companion programs are small shell scripts written into a
 * temporary program folder. The tests pump the event loop with PumpUntil until the tray settles on
 * either a running band server or the fallback bar. The last test builds the bar alone from
 * lambdas over local variables, so pixels, clicks and visibility can be checked without a tray.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QMouseEvent>

#include "core/GlobalDataLayout.h"
#include "monitor/gui/TFrmTray.h"
#include "monitor/gui/TfrmTSLTraybar.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

namespace L = GlobalDataLayout;
using I = MonitorMenuItem;

// A program of the program folder standing in for a companion: a shell script.
void WriteProgram(const std::filesystem::path& path, const std::string& body) {
    test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    // owner_all includes the owner's execute bit, which the script needs to be started as a
    // program; the #!/bin/sh line names its interpreter.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Chooses an item as a click would; the choice is carried out once the menu's loop is left.
void Choose(TFrmTray& tray, MonitorMenuItem item) {
    tray.Action(item)->trigger();
    // Processing events once runs the deferred choice before the test checks its effect.
    QApplication::processEvents();
}

// The margin of 60 keeps a near-grey pixel from counting as red or blue: red 200 with blue 150 is
// not redder.
bool IsRedder(QColor colour) {
    return colour.red() > colour.blue() + 60;
}

bool IsBluer(QColor colour) {
    return colour.blue() > colour.red() + 60;
}

class TFrmTrayGui : public test::QtApplicationSuite {
protected:
    // Each test gets a freshly initialised block and a context that points at it, at the temporary
    // folder as program folder and at a settings file there, so nothing carries over between
    // tests.
    TFrmTrayGui() {
        m_block.InitSharedBlock(7, 1, {80, 85, 55, 75, 0});
        m_context.block = &m_block;
        m_context.programFolder = m_dir.Path();
        m_context.settings.settingsFile = m_dir / "Kestrix.set";
        // Commands are stored as ints so expectations can list them as plain numbers in the order
        // they were sent.
        m_context.command = [this](BlockCommand command) { m_commands.push_back(static_cast<int>(command)); };
        m_context.remember = [this](SettingId id, bool on) { m_remembered.emplace_back(id, on); };
    }

    test::TempDir m_dir;
    // Members are built in declaration order, so these zeroed bytes of the layout's full size
    // exist before m_block wraps them on the next line; declaring m_block first would hand it an
    // unbuilt vector.
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(L::kSize, 0);
    TGlobalData m_block{m_bytes, {}};
    TFrmTray::Context m_context;
    std::vector<int> m_commands;
    std::vector<std::pair<SettingId, bool>> m_remembered;
};

TEST_F(TFrmTrayGui, TheMenuFollowsTheBlockAndItsItemsActThroughIt) {
    TFrmTray tray(m_context);
    // The menu reflects the block only when UpdateMenu runs. A CPU temperature with kind 2 makes
    // the CPU item the checked one, while the graphics item has no value and stays disabled.
    m_block.View().SetInt(L::kCpuTemperature, 60);
    m_block.SetTaskbarSensorKind(2);
    tray.UpdateMenu();
    EXPECT_TRUE(tray.Action(I::CpuTemperature)->isChecked());
    EXPECT_FALSE(tray.Action(I::GraphicsTemperature)->isEnabled()) << "no value yet";
    EXPECT_FALSE(tray.Action(I::Exit)->isEnabled()) << "before the first detection";
    // Once data is ready and the monitor-shown byte is set, both Exit and the full-screen switch
    // become enabled.
    m_block.SetDataReady();
    m_block.View().SetInt(L::kBatteryTemperature, 35);
    m_block.View().SetByte(L::kMonitorShown, 1);
    tray.UpdateMenu();
    EXPECT_TRUE(tray.Action(I::Exit)->isEnabled());
    EXPECT_TRUE(tray.Action(I::HideMonitorInFullScreen)->isEnabled());

    // "电池温度" sets kind 8 and tells the main window (command 3); commands pass through.
    Choose(tray, I::BatteryTemperature);
    EXPECT_EQ(m_block.TaskbarSensorKind(), 8);
    Choose(tray, I::MemoryDefrag);
    Choose(tray, I::Exit);
    // The three recorded commands follow the order of the three choices: 3 for the battery item,
    // then one each for memory defrag and Exit.
    EXPECT_EQ(m_commands, (std::vector<int>{3, 13, 10}));
    // The full-screen switch is the block's byte.
    Choose(tray, I::HideMonitorInFullScreen);
    // The byte starts at 0 in the zeroed block, so one choice turning it to 1 shows that the item
    // writes straight to the block.
    EXPECT_EQ(m_block.View().Byte(L::kHideMonitorInFullScreen), 1);
}

TEST_F(TFrmTrayGui, WithoutABandServerTheTaskbarBarShowsTheDisplay) {
    TFrmTray tray(m_context);
    // With no band server program in the folder, turning the display on creates the bar at once
    // and sets both the band-shown flag and the active int; turning it off deletes the bar and
    // clears both.
    tray.SetTaskbarDisplay(true);
    ASSERT_NE(tray.Bar(), nullptr);
    EXPECT_TRUE(m_block.BandShown());
    EXPECT_EQ(m_block.View().Int(L::kTaskbarDisplayActive), 1);
    tray.SetTaskbarDisplay(false);
    EXPECT_EQ(tray.Bar(), nullptr);
    EXPECT_FALSE(m_block.BandShown());
    EXPECT_EQ(m_block.View().Int(L::kTaskbarDisplayActive), 0);
}

TEST_F(TFrmTrayGui, ABandServerThatCannotShowItsIconGivesWayToTheBar) {
    struct Case {
        const char* name;
        const char* body;
    };
    // One that has no tray ends at once; one that never shows its icon is given five tries.
    const Case cases[] = {{"no tray", "exit 3"}, {"never shown", "exec sleep 30"}};
    for (const Case& band : cases) {
        SCOPED_TRACE(band.name);
        WriteProgram(m_dir / "Kestrix7", band.body);
        TFrmTray tray(m_context);
        bool settled = false;
        QObject::connect(&tray, &TFrmTray::TaskbarDisplaySettled, [&] { settled = true; });
        tray.SetTaskbarDisplay(true);
        // The server counts as running straight after SetTaskbarDisplay, even for the script that
        // exits at once; its end is only noticed while events are pumped.
        EXPECT_TRUE(tray.BandServerRunning());
        // The ten-second bound makes the assertion fail rather than hang if the display never
        // settles.
        ASSERT_TRUE(PumpUntil([&] { return settled; }, std::chrono::seconds(10)));
        EXPECT_NE(tray.Bar(), nullptr);
        EXPECT_FALSE(tray.BandServerRunning()) << "the server is stopped";
    }
}

TEST_F(TFrmTrayGui, ABandServerThatShowsItsIconIsTheDisplayAndTheToggleIsRemembered) {
    WriteProgram(m_dir / "Kestrix7", "exec sleep 30");
    TFrmTray tray(m_context);
    bool settled = false;
    QObject::connect(&tray, &TFrmTray::TaskbarDisplaySettled, [&] { settled = true; });
    tray.ToggleTaskbarDisplay();
    m_block.SetBandShown(true);  // as the server does once its icon is up
    ASSERT_TRUE(PumpUntil([&] { return settled; }, std::chrono::seconds(10)));
    EXPECT_EQ(tray.Bar(), nullptr);
    EXPECT_TRUE(tray.BandServerRunning());
    // Toggling records ShowBand through remember: true on the way on, and false on the way off
    // below.
    EXPECT_EQ(m_remembered, (std::vector<std::pair<SettingId, bool>>{{SettingId::ShowBand, true}}));
    tray.ToggleTaskbarDisplay();
    EXPECT_FALSE(tray.BandServerRunning());
    EXPECT_EQ(m_remembered.back(), std::make_pair(SettingId::ShowBand, false));
}

TEST_F(TFrmTrayGui, ABandServerThatEndsLaterGivesWayToTheBar) {
    // The script lives about two seconds, long enough to settle as the display, and then exits.
    WriteProgram(m_dir / "Kestrix7", "exec sleep 2");
    TFrmTray tray(m_context);
    bool settled = false;
    QObject::connect(&tray, &TFrmTray::TaskbarDisplaySettled, [&] { settled = true; });
    tray.SetTaskbarDisplay(true);
    m_block.SetBandShown(true);  // its icon came up, then the server went (a tray host it lost)
    ASSERT_TRUE(PumpUntil([&] { return settled; }, std::chrono::seconds(10)));
    ASSERT_EQ(tray.Bar(), nullptr);
    // The bar comes only after the settled server has ended, so this second wait covers the
    // script's remaining lifetime.
    EXPECT_TRUE(PumpUntil([&] { return tray.Bar() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_FALSE(tray.BandServerRunning());
    // BandShown stays true because the bar sets the same flag when it takes over.
    EXPECT_TRUE(m_block.BandShown()) << "the bar shows the display now";
}

TEST_F(TFrmTrayGui, ATrayThatAppearsTakesTheDisplayBackFromTheBar) {
    bool available = false;
    // The tray reads availability through the captured local, so flipping it later is seen by the
    // tray's periodic watch.
    m_context.trayAvailable = [&] { return available; };
    TFrmTray tray(m_context);
    tray.SetTaskbarDisplay(true);  // no band server in the folder: the bar
    ASSERT_NE(tray.Bar(), nullptr);
    // Nothing changes while the tray stays away, nor for a display that is off.
    PumpUntil([] { return false; }, std::chrono::milliseconds(TFrmTray::kWatchMs + 500));
    EXPECT_NE(tray.Bar(), nullptr);

    // The band program is written only now, and then the tray becomes available; the watch starts
    // the server and removes the bar.
    WriteProgram(m_dir / "Kestrix7", "exec sleep 30");
    available = true;
    ASSERT_TRUE(PumpUntil([&] { return tray.BandServerRunning(); }, std::chrono::seconds(10)));
    EXPECT_EQ(tray.Bar(), nullptr);
    EXPECT_FALSE(m_block.BandShown()) << "the band's tries start from not shown";
    bool settled = false;
    QObject::connect(&tray, &TFrmTray::TaskbarDisplaySettled, [&] { settled = true; });
    m_block.SetBandShown(true);
    ASSERT_TRUE(PumpUntil([&] { return settled; }, std::chrono::seconds(10)));
    EXPECT_EQ(tray.Bar(), nullptr);
    EXPECT_TRUE(tray.BandServerRunning());
}

TEST_F(TFrmTrayGui, TheFloatingMonitorIsStartedOnlyWhenItsFileIsTrusted) {
    const auto marker = m_dir / "started";
    // The script touches a marker file, so the marker's existence is the only sign that the
    // monitor program was started.
    WriteProgram(m_dir / "KestrixMon.exe", "touch '" + marker.string() + "'");
    bool trusted = false;
    m_context.trustedCompanion = [&](const std::filesystem::path&) { return trusted; };
    TFrmTray tray(m_context);
    tray.ToggleMonitor();
    // The choice is remembered even though the untrusted file is not started.
    EXPECT_EQ(m_remembered, (std::vector<std::pair<SettingId, bool>>{{SettingId::ShowMonitor, true}}));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a file the manifest does not vouch for";
    trusted = true;
    // Once the file counts as trusted, asking for the monitor again starts it.
    tray.SetMonitorVisible(true);
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(10)));
}

TEST_F(TFrmTrayGui, TheHintReadsRefreshingUntilThereIsSomethingToSay) {
    TFrmTray tray(m_context);
    // A battery level of -1 and no sensorStatusText leave the hint with only the refreshing text,
    // which begins with a carriage return.
    m_block.View().SetInt(L::kBatteryLevel, -1);
    EXPECT_EQ(tray.HintText(), "\r正在刷新，请稍候...");
    m_context.sensorStatusText = [] { return std::string("CPU温度: 50 ℃"); };
    // A second tray is built after the status callback is set; hovering the bar shows that
    // callback's text in the hint, and ending the hover hides it.
    TFrmTray withStatus(m_context);
    withStatus.BarHover(true);
    EXPECT_EQ(withStatus.Hint().Text(), "CPU温度: 50 ℃");
    EXPECT_TRUE(withStatus.Hint().isVisible());
    withStatus.BarHover(false);
    EXPECT_FALSE(withStatus.Hint().isVisible());
}

// The bar is tested on its own: every context callback reads or writes a local, so the test
// controls the inputs and sees each effect.
TEST_F(TFrmTrayGui, TheBarDrawsItsValueAndAnswersItsClicks) {
    BarInputs inputs;
    inputs.kind = 2;
    inputs.cpuTemperature = 81;
    inputs.thresholds = {80, 85, 55, 75};
    bool fullScreen = false;
    bool bandShown = false;
    int shows = 0;
    std::optional<QPoint> menuAt;
    TfrmTSLTraybar::Context context;
    context.inputs = [&] { return inputs; };
    context.fullScreenActive = [&] { return fullScreen; };
    context.showMainWindow = [&] { ++shows; };
    context.openMenu = [&](QPoint at) { menuAt = at; };
    context.setBandShown = [&](bool shown) { bandShown = shown; };
    {
        TfrmTSLTraybar bar(context);
        bar.ShowAndStart();
        EXPECT_TRUE(bandShown);
        EXPECT_EQ(bar.size(), QSize(116, 20));
        // The fill starts at x 2 and is 81 × 49 / 100 = 39 pixels wide in integer arithmetic,
        // ending at x 41; pixels at 38 and 44 sit on either side of that edge.
        const int fillEnd = 2 + 81 * 49 / 100;
        EXPECT_TRUE(IsRedder(bar.grab().toImage().pixelColor(fillEnd - 3, 4))) << "over its threshold";
        EXPECT_FALSE(IsRedder(bar.grab().toImage().pixelColor(fillEnd + 3, 4))) << "past the fill";
        inputs.cpuTemperature = 80;
        // Tick reads the inputs callback again; 80 equals the threshold and is drawn blue, not
        // red.
        bar.Tick();
        EXPECT_TRUE(IsBluer(bar.grab().toImage().pixelColor(20, 4))) << "at its threshold";
        EXPECT_EQ(bar.Model().Text(), "80℃");

        QMouseEvent left(QEvent::MouseButtonRelease, QPointF(5, 5), bar.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &left);
        QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 5), bar.mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &right);
        QMouseEvent withShift(QEvent::MouseButtonRelease, QPointF(5, 5), bar.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                              Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(&bar, &withShift);
        // Only the plain left release shows the main window; the Shift release adds no second
        // show.
        EXPECT_EQ(shows, 1);
        // The right release opens the menu at the bar's global top-left corner, not at the click
        // point (5, 5).
        EXPECT_EQ(menuAt, bar.mapToGlobal(QPoint(0, 0)));

        // Visibility follows fullScreenActive only when Tick runs.
        fullScreen = true;
        bar.Tick();
        EXPECT_FALSE(bar.isVisible()) << "hidden while a full-screen window is active";
        fullScreen = false;
        bar.Tick();
        EXPECT_TRUE(bar.isVisible());
    }
    // Leaving the scope destroys the bar, which clears the band-shown flag through setBandShown.
    EXPECT_FALSE(bandShown) << "the band flag goes with the bar";
    // PlaceIn leaves a 6-pixel margin from the bottom-right of the rectangle: 1024 − 116 − 6 = 902
    // and 740 − 20 − 6 = 714.
    EXPECT_EQ(TfrmTSLTraybar::PlaceIn(QRect(0, 0, 1024, 740)), QPoint(1024 - 116 - 6, 740 - 20 - 6));
}

}  // namespace
}  // namespace tessel
