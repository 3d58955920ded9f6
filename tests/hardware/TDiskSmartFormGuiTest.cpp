/*
 * Drives the disk health window through its Qt widgets, with a replay script playing the service's
 * part. SetUp loads the desktop script and feeds its records into HardwareStores. It then builds a
 * TSmartInfoHelper whose send hook records each asked drive and, while m_serviceAnswers is true,
 * stores that drive's SMART table as a reply record. The tests find child widgets by object name
 * and pump the message loop and Qt events until the worker's result shows. They then check the
 * grid, the verdict label, the acknowledgement file and the opened links, and a ManualClock lets
 * the timeout test move time without waiting.
 */
#include "hardware/gui/TDiskSmartForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "engine/ReplayScript.h"
#include "hardware/gui/TFrameHardware.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The desktop replay script stands in for the service: its records fill the stores, and each
// disk health request is answered with the script's table of that drive.
class TDiskSmartFormGui : public test::QtApplicationSuite {
protected:
    void SetUp() override {
        // Reads the whole replay file through rdbuf into one string before parsing it.
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/desktop.json");
        std::ostringstream text;
        text << file.rdbuf();
        m_script = service::ParseReplayScript(text.str());
        // Every record goes into the stores in script order, so a form or page built afterwards
        // finds the detected disks already there.
        for (const auto& record : m_script.records) m_stores.StoreHardwareRecord(record.type, record.bytes);
        TSmartInfoHelper::Context context;
        context.loop = &m_loop;
        context.slot = &m_stores.SmartReply();
        context.clock = &m_clock;
        // The reply is stored inside the send call itself. A drive missing from the script's smart
        // map, or any drive once m_serviceAnswers is false, is still recorded in m_asked but gets
        // no reply record.
        context.send = [this](std::int32_t drive) {
            m_asked.push_back(drive);
            const auto found = m_script.smart.find(drive);
            if (m_serviceAnswers && found != m_script.smart.end()) {
                m_stores.StoreHardwareRecord(static_cast<std::int32_t>(RecordType::SmartReply),
                                             EncodeRecord(found->second));
            }
        };
        // The moved context's send lambda captures this; m_helper is declared last, so it is
        // destroyed before every other member it points into.
        m_helper = std::make_unique<TSmartInfoHelper>(std::move(context));
    }

    // The helper goes in as a lambda returning m_helper.get() rather than as the pointer itself;
    // stores, loop and acknowledgements are the fixture's own.
    TDiskSmartForm::Context FormContext() {
        TDiskSmartForm::Context context;
        context.stores = &m_stores;
        context.loop = &m_loop;
        context.helper = [this] { return m_helper.get(); };
        context.acknowledgements = &m_acknowledgements;
        context.openUrl = [this](const std::string& address) { m_opened.push_back(address); };
        context.forumSite = "https://tessel.example/forum";
        return context;
    }
    // Pumps until `done` holds (the worker runs on its own thread).
    template <typename Done>
    bool PumpUntil(Done done) {
        // At most 3000 rounds of 5 ms pumping plus one Qt event pass each, about 15 s of pumped
        // time. The final done() reports whether the condition was reached, so callers can assert
        // on it.
        for (int round = 0; round < 3000 && !done(); ++round) {
            m_loop.PumpFor(std::chrono::milliseconds(5));
            QApplication::processEvents();
        }
        return done();
    }
    static QStringList Column(QTableWidget* grid, int column) {
        QStringList texts;
        // Collects the text of the given column row by row, top to bottom, so callers can count or
        // join verdicts.
        for (int row = 0; row < grid->rowCount(); ++row) texts << grid->item(row, column)->text();
        return texts;
    }

    test::TempDir m_dir;
    service::ReplayScript m_script;
    platform::MessageLoop m_loop;
    // Declared after m_loop, which it is given, so the loop already exists when the stores are
    // built.
    HardwareStores m_stores{m_loop};
    ManualClock m_clock;
    bool m_serviceAnswers = true;
    std::vector<std::int32_t> m_asked;
    std::vector<std::string> m_opened;
    // Sits under m_dir, which is declared earlier and so exists before the acknowledgement path is
    // formed from it.
    SmartAcknowledgements m_acknowledgements{m_dir / "data" / SmartAcknowledgements::kFileName};
    std::unique_ptr<TSmartInfoHelper> m_helper;
};

TEST_F(TDiskSmartFormGui, OpenedFromTheDiskCategoryShowsTheWarningAndItsAcknowledgement) {
    TFrameHardware::Context pageContext;
    pageContext.stores = &m_stores;
    pageContext.loop = &m_loop;
    pageContext.programFolder = TESSEL_PROGRAM_BUILD_DIR;
    pageContext.smartHelper = [this] { return m_helper.get(); };
    pageContext.smartAcknowledgements = &m_acknowledgements;
    pageContext.openUrl = [this](const std::string& address) { m_opened.push_back(address); };
    pageContext.forumSite = "https://tessel.example/forum";
    TFrameHardware page(std::move(pageContext));
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    // The first list widget on the page is its category list.
    auto* categories = page.findChild<QListWidget*>();
    auto* button = page.findChild<QPushButton*>("btnDiskHealth");
    ASSERT_NE(button, nullptr);
    page.show();
    // The health button stays hidden until the disk category is chosen; the check runs after
    // show() so visibility means something.
    EXPECT_FALSE(button->isVisible()) << "only on the disk category";
    categories->setCurrentItem(categories->findItems(QString::fromUtf8("硬盘信息"), Qt::MatchExactly).at(0));
    EXPECT_TRUE(button->isVisible());

    // OpenDiskHealth returns the form it opened, whose widgets are then found by object name.
    TDiskSmartForm* form = page.OpenDiskHealth();
    auto* selector = form->findChild<QComboBox*>("cbDisks");
    auto* grid = form->findChild<QTableWidget*>("gridSmart");
    auto* verdict = form->findChild<QLabel*>("lblHealth");
    auto* acknowledge = form->findChild<QPushButton*>("btnAcknowledge");
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(0), QString::fromUtf8("WD_BLACK SN850X 1000GB  (1 TB)"));

    // The first disk, NVMe and healthy, is asked for at once.
    ASSERT_TRUE(PumpUntil([&] { return grid->rowCount() > 0; }));
    // Only the selected first disk has been requested so far; choosing index 1 below adds the
    // second request, giving {0, 1}.
    EXPECT_EQ(m_asked, std::vector<std::int32_t>{0});
    EXPECT_EQ(verdict->text(), QString::fromUtf8("健康状况：良好"));
    EXPECT_FALSE(acknowledge->isVisible());

    // The Seagate has remapped and pending sectors: two warning rows and an overall warning.
    selector->setCurrentIndex(1);
    ASSERT_TRUE(PumpUntil([&] { return verdict->text().contains(QString::fromUtf8("警告")); }));
    EXPECT_EQ(m_asked, (std::vector<std::int32_t>{0, 1}));
    const QStringList verdicts = Column(grid, kSmartColumnVerdict);
    EXPECT_EQ(verdicts.count(QString::fromUtf8("警告")), 2) << verdicts.join(",").toStdString();
    // Stays -1 unless some row's first column starts with "(c5)", which the assertion below then
    // rejects.
    int pending = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->text().startsWith("(c5)")) pending = row;
    }
    ASSERT_GE(pending, 0);
    EXPECT_EQ(grid->item(pending, 4)->text(), "8");
    EXPECT_EQ(grid->item(pending, kSmartColumnVerdict)->foreground().color(), FromWindowsColour(3654911));
    // The overall verdict carries 16, the same value later saved for attribute 5.
    EXPECT_TRUE(verdict->text().contains("16")) << verdict->text().toStdString();
    EXPECT_TRUE(acknowledge->isVisible());
    // A screenshot is saved only when the environment variable names a folder.
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        form->grab().save(QString::fromUtf8(folder) + "/disk-health-warning.png");
    }

    // Acknowledged: good again, and so for a new window of the same disk.
    acknowledge->click();
    EXPECT_EQ(verdict->text(), QString::fromUtf8("健康状况：良好"));
    EXPECT_FALSE(acknowledge->isVisible());
    // A fresh SmartAcknowledgements reading the same file proves the click persisted the values,
    // keyed by the disk's caption: attribute 5 at 16 and 197 at 8.
    EXPECT_EQ(
        SmartAcknowledgements(m_dir / "data" / SmartAcknowledgements::kFileName).For("ST2000DM008-2FR102  (2 TB)"),
        (AcknowledgedValues{{5, 16}, {197, 8}}));

    // Emitting linkActivated directly acts as a click on the guide link; the opened address is the
    // forum site with a thread path appended.
    form->findChild<QLabel*>("lblGuide")->linkActivated("guide");
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://tessel.example/forum/thread-440828-1-1.html"});
    form->close();
}

TEST_F(TDiskSmartFormGui, AnUnansweredRequestShowsSoAfterTenSeconds) {
    m_serviceAnswers = false;
    TDiskSmartForm form(FormContext());
    auto* verdict = form.findChild<QLabel*>("lblHealth");
    ASSERT_TRUE(PumpUntil([&] { return !m_asked.empty(); }));
    // Waits up to 30 s of real time for the helper to register its timed wait, so the Advance
    // below cannot run before that wait exists.
    ASSERT_TRUE(m_clock.WaitForWaiters(1, std::chrono::seconds(30)));
    EXPECT_EQ(verdict->text(), QString::fromUtf8("正在读取SMART信息..."));
    // Moving the manual clock 10 s expires the wait; the verdict changes to the no-answer text
    // while the grid stays empty.
    m_clock.Advance(std::chrono::seconds(10));
    ASSERT_TRUE(PumpUntil([&] { return verdict->text().contains(QString::fromUtf8("没有应答")); }));
    EXPECT_EQ(form.findChild<QTableWidget*>("gridSmart")->rowCount(), 0);
}

// Closed while its request waits: the late answer and the queued request go nowhere (the address
// sanitizer would catch a write into the closed window).
TEST_F(TDiskSmartFormGui, AnswerAfterTheWindowClosedIsDropped) {
    m_serviceAnswers = false;
    {
        TDiskSmartForm form(FormContext());
        // The first request is still outstanding, so this selection is only queued, which is why
        // m_asked ends as {0}.
        form.findChild<QComboBox*>("cbDisks")->setCurrentIndex(1);  // a second request, queued
        ASSERT_TRUE(PumpUntil([&] { return !m_asked.empty(); }));
        ASSERT_TRUE(m_clock.WaitForWaiters(1, std::chrono::seconds(30)));
    }
    // Once the form's scope has ended, its queued request has been removed from the helper.
    EXPECT_EQ(m_helper->Queued(), 0u);
    // A late reply is delivered into the slot by hand and accepted, and pumping the loop
    // afterwards must not reach the destroyed form.
    EXPECT_TRUE(m_stores.SmartReply().Deliver(EncodeRecord(m_script.smart.at(0))));
    m_loop.Pump();
    EXPECT_EQ(m_asked, std::vector<std::int32_t>{0});
}

}  // namespace
}  // namespace tessel
