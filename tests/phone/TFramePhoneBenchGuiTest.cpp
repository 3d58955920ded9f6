/*
 * Drives the phone benchmark tab and the phone-versus-computer form as real Qt widgets against a
 * FakePhone, pumping events until a condition holds or a limit passes. The context callbacks
 * record pings, messages and running flags for each test to check afterward. m_present lets a test
 * unplug the phone in the middle of a run. Widgets are found by object name. When
 * TESSEL_SCREENSHOT_DIR is set, key screens are saved as PNG files.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "phone/FakePhone.h"
#include "phone/gui/TFramePhoneBench.h"
#include "phone/gui/TPKForm.h"
#include "support/QtTestApplication.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Does nothing unless the variable is set; otherwise writes folder/name.png.
void Save(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

// Rows carry their item key as UserRole data in column 0. The score text in column 1 is returned,
// or an empty string when no row has the key.
QString ScoreOf(QTreeWidget* list, const char* key) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toString() == key) return row->text(1);
    }
    return {};
}

class PhoneGui : public test::QtApplicationSuite {
protected:
    // The callbacks capture this, so the widget using the context must not outlive the fixture.
    TFramePhoneBench::Context MakeContext() {
        TFramePhoneBench::Context context;
        context.phone = m_phone.Context(m_clock);
        context.phonePresent = [this] { return m_present; };
        context.usagePing = [this](const std::string& event) { m_pings.push_back(event); };
        context.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        context.setRunning = [this](bool running) { m_running.push_back(running); };
        return context;
    }

    // The phone side's waits run ten times as fast.
    ScaledClock m_clock{DefaultClock(), 10.0};
    test::FakePhone m_phone;
    // Read each time the widget asks, so a test can unplug the phone between two looks.
    bool m_present = true;
    std::vector<std::string> m_pings;
    std::vector<std::string> m_messages;
    std::vector<bool> m_running;
};

TEST_F(PhoneGui, ConnectBenchAndShowTheTotal) {
    TFramePhoneBench tab(MakeContext());
    tab.resize(800, 404);
    tab.show();
    auto* title = tab.findChild<QLabel*>("lblPhoneTitle");
    auto* items = tab.findChild<QTreeWidget*>("lvPhoneItems");
    auto* overview = tab.findChild<QTreeWidget*>("lvPhoneOverview");
    auto* score = tab.findChild<QLabel*>("imgPhoneScore");
    ASSERT_TRUE(title && items && overview && score);

    // The tab connects by itself once shown. After that, the item panel replaces the connect help,
    // nine item rows exist, and the overview still holds placeholders.
    ASSERT_TRUE(PumpUntil([&] { return tab.State() == TFramePhoneBench::TabState::Connected; }, 60s));
    EXPECT_TRUE(tab.Connected());
    EXPECT_TRUE(tab.findChild<QWidget*>("pnlPhoneItems")->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>("pnlConnectDesc")->isVisible());
    EXPECT_EQ(title->text(), QString::fromUtf8("手机性能一键评测"));
    ASSERT_EQ(items->topLevelItemCount(), 9);
    EXPECT_EQ(overview->topLevelItem(0)->text(1), QString::fromUtf8("未获取"));
    Save(tab, "phone-connected");

    tab.StartBench();
    EXPECT_TRUE(tab.Running());
    ASSERT_TRUE(PumpUntil([&] { return !tab.Running(); }, 180s));
    // setRunning is called once with true and once with false, and exactly one usage ping is sent.
    EXPECT_EQ(m_running, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_pings, std::vector<std::string>{"p_bench"});

    // Measured items show their scores; what needs the phone's graphics stays unrated.
    for (const char* key : {"int", "float", "mem", "rom", "db", "screen"}) {
        bool number = false;
        // toLongLong gives 0 for text that is not a number, so this check also fails when a row
        // shows a label.
        EXPECT_GT(ScoreOf(items, key).toLongLong(&number), 0) << key;
    }
    for (const char* key : {"2d", "3d", "sd"}) EXPECT_EQ(ScoreOf(items, key), QString::fromUtf8("未评测")) << key;
    EXPECT_EQ(title->text(), QString::fromUtf8("手机综合性能得分为："));
    EXPECT_TRUE(score->isVisible());
    // The score picture keeps the total in its "total" property, and it must match the tab's own
    // total.
    EXPECT_EQ(score->property("total").toLongLong(), tab.Total());
    EXPECT_GT(tab.Total(), 0);
    EXPECT_EQ(overview->topLevelItem(0)->text(0), QString::fromUtf8("处理器"));  // no model name off a phone
    Save(tab, "phone-after-run");
}

TEST_F(PhoneGui, APhoneThatGoesAwayCancelsTheRun) {
    TFramePhoneBench tab(MakeContext());
    tab.StartBench();
    // Before a phone connects, starting shows the plug-in message and does not run.
    EXPECT_EQ(m_messages, std::vector<std::string>{"没有检测到安卓手机，请用USB线连接您的手机与电脑并打开调试模式。"});
    EXPECT_FALSE(tab.Running());

    ASSERT_TRUE(PumpUntil([&] { return tab.Connected(); }, 60s));
    tab.StartBench();
    ASSERT_TRUE(tab.Running());
    auto* title = tab.findChild<QLabel*>("lblPhoneTitle");
    ASSERT_TRUE(PumpUntil(
        [&] { return title->text() == QString::fromUtf8("正在进行手机性能测试，请耐心等候测试结束..."); }, 120s));
    // After the unplug the run is cancelled, "p_cancel" is pinged, and the tab returns to NoPhone
    // with its connect help. isVisibleTo is used because this tab is never shown.
    m_present = false;  // the next look of the phone watch finds it gone
    ASSERT_TRUE(PumpUntil([&] { return !tab.Running(); }, 60s));
    EXPECT_EQ(tab.State(), TFramePhoneBench::TabState::NoPhone);
    EXPECT_EQ(m_running, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_pings, (std::vector<std::string>{"p_bench", "p_cancel"}));
    EXPECT_TRUE(tab.findChild<QWidget*>("pnlConnectDesc")->isVisibleTo(&tab));
}

class ComparisonGui : public PhoneGui {
protected:
    // The form's own ManualClock keeps the minimum result wait under the test's control, while the
    // phone side runs on the fast scaled clock.
    TPKForm::Context MakeFormContext() {
        TPKForm::Context context;
        context.phone = m_phone.Context(m_clock);
        context.phonePresent = [this] { return m_present; };
        context.storedComputerScore = [] { return 4800; };
        context.usagePing = [this](const std::string& event) { m_pings.push_back(event); };
        context.screenWidth = 1280;
        context.screenHeight = 1024;
        context.clock = &m_formClock;
        return context;
    }
    ManualClock m_formClock;
};

// The steps move from 0 through 2 and 3 to 4. Even with both sides done, step 4 needs the 12 s
// advance.
TEST_F(ComparisonGui, ResultAfterBothSidesAndTheMinimumTime) {
    TPKForm form(MakeFormContext());
    form.show();
    EXPECT_EQ(form.Step(), 0);
    form.StartComparison(false);
    EXPECT_EQ(m_pings, std::vector<std::string>{"p_pk"});
    ASSERT_TRUE(PumpUntil([&] { return form.Step() == 2; }));
    // The phone is prepared, then measured (it had no score yet); the computer's score is stored.
    ASSERT_TRUE(PumpUntil([&] { return form.Step() == 3; }, 120s));
    ASSERT_TRUE(PumpUntil([&] { return form.Comparison().PhoneDone(); }, 180s));
    EXPECT_TRUE(form.Comparison().ComputerDone());
    QApplication::processEvents();
    EXPECT_EQ(form.Step(), 3) << "the result waits for the minimum time";
    m_formClock.Advance(12s);
    ASSERT_TRUE(PumpUntil([&] { return form.Step() == 4; }));

    EXPECT_EQ(form.findChild<QLabel*>("lblComputerCpu")->text(), QString::fromUtf8("4800分"));
    EXPECT_EQ(form.findChild<QLabel*>("lblPhoneScreen")->text(), "720x1280");
    EXPECT_EQ(form.findChild<QLabel*>("lblComputerScreen")->text(), "1280x1024");
    // 720x1280 is 921600 of 1310720 pixels, 70.3%.
    EXPECT_EQ(form.findChild<QLabel*>("lblScreenDetail")->text(), QString::fromUtf8("已达到显示器屏幕面积的70.3%"));
    EXPECT_FALSE(form.findChild<QLabel*>("lblCpuDetail")->text().isEmpty());
    EXPECT_TRUE(form.findChild<QPushButton*>("BtnRePK")->isVisible());
    Save(form, "comparison-result");
}

TEST_F(ComparisonGui, APhoneSideThatNeverGetsReadyEndsWithAMessage) {
    TPKForm::Context context = MakeFormContext();
    // With a 60 s limit for the phone side, advancing the form clock by 60 s ends the wait. It
    // ends with a timeout status, the step stays at 2, and the retry button is offered.
    context.phoneLimit = 60s;
    TPKForm form(std::move(context));
    form.StartComparison(false);
    ASSERT_TRUE(PumpUntil([&] { return form.Step() == 2; }));
    m_formClock.Advance(60s);
    auto* status = form.findChild<QLabel*>("LabelStatus");
    ASSERT_TRUE(PumpUntil([&] { return status->text().contains(QString::fromUtf8("超时")); }));
    EXPECT_EQ(form.Step(), 2);
    EXPECT_TRUE(form.findChild<QPushButton*>("BtnRePK")->isVisibleTo(&form));

    // Unplugged: back to the plug-in step with its help link.
    m_present = false;
    ASSERT_TRUE(PumpUntil([&] { return form.Step() == 1; }));
    EXPECT_TRUE(status->text().contains("href"));
}

}  // namespace
}  // namespace tessel
