#include "hardware/gui/TFrameHardware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include "engine/ReplayScript.h"

namespace tessel {
namespace {

class TFrameHardwareGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        s_application = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { s_application.reset(); }

    void Fill(const std::string& script) {
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/" + script);
        std::ostringstream text;
        text << file.rdbuf();
        const service::ReplayScript parsed = service::ParseReplayScript(text.str());
        for (const auto& record : parsed.records) m_stores.StoreHardwareRecord(record.type, record.bytes);
        m_stores.StoreHardwareRecord(3, EncodeRecord(parsed.samples.at(0)));
    }
    TFrameHardware::Context Context() {
        TFrameHardware::Context context;
        context.stores = &m_stores;
        context.loop = &m_loop;
        context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.search = [this](const std::string& text) { m_searches.push_back(text); };
        return context;
    }
    static QStringList Column(QTreeWidget* rows, int column) {
        QStringList texts;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) texts << rows->topLevelItem(i)->text(column);
        return texts;
    }

    static inline std::unique_ptr<QApplication> s_application;
    platform::MessageLoop m_loop;
    HardwareStores m_stores{m_loop};
    std::vector<std::string> m_searches;
};

TEST_F(TFrameHardwareGui, PlaceholdersThenTheDetectedMachine) {
    TFrameHardware page(Context());
    auto* rows = page.findChild<QTreeWidget*>();
    auto* categories = page.findChild<QListWidget*>();
    EXPECT_EQ(Column(rows, 1).count(QString::fromUtf8("正在检测...")), 11);
    EXPECT_FALSE(categories->isEnabled());
    EXPECT_EQ(categories->count(), 14);

    Fill("laptop.json");
    m_stores.SetHardwarePage(page.Handle());
    m_stores.StoreHardwareRecord(3, EncodeRecord(SensorSample{}));  // posts the refresh
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    EXPECT_TRUE(categories->isEnabled());
    EXPECT_EQ(categories->count(), 13) << "the laptop has no optical drive";
    EXPECT_TRUE(Column(rows, 1).contains(QString::fromUtf8("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz")));

    // A click on the processor's value searches for it, cleaned.
    const auto processor = rows->findItems(QString::fromUtf8("处理器"), Qt::MatchExactly, 0);
    ASSERT_EQ(processor.size(), 1);
    emit rows->itemClicked(processor[0], 1);
    EXPECT_EQ(m_searches, std::vector<std::string>{"11th Gen Intel Core i7-1165G7"});

    // The processor category with its heading temperature.
    const auto found = categories->findItems(QString::fromUtf8("处理器信息"), Qt::MatchExactly);
    categories->setCurrentItem(found.at(0));
    EXPECT_EQ(page.CurrentCategory(), Category::Processor);
    EXPECT_TRUE(Column(rows, 0).contains(QString::fromUtf8("处理器数量")));

    // The status gauges follow the sample.
    SensorSample sample{};
    sample.cpuTemperature = 55;
    sample.cpuFan = 3100;
    m_stores.StoreHardwareRecord(3, EncodeRecord(sample));
    m_loop.Pump();
    EXPECT_NE(page.SensorStatusText().find("CPU温度: 55 ℃"), std::string::npos);
    bool gaugeShown = false;
    for (auto* label : page.findChildren<QLabel*>()) gaugeShown |= label->text() == QString::fromUtf8("55 ℃");
    EXPECT_TRUE(gaugeShown);
}

TEST_F(TFrameHardwareGui, VendorLogosOfADesktop) {
    TFrameHardware page(Context());
    Fill("desktop.json");
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    auto* categories = page.findChild<QListWidget*>();
    categories->setCurrentItem(categories->findItems(QString::fromUtf8("硬盘信息"), Qt::MatchExactly).at(0));
    // Two disks of two makers: two logos with their captions, from the vendor libraries.
    QStringList captions;
    int pictures = 0;
    for (auto* label : page.findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8("硬盘品牌")) captions << label->text();
        if (!label->pixmap().isNull()) ++pictures;
    }
    EXPECT_EQ(captions.size(), 2);
    EXPECT_EQ(pictures, 2);
    // Pictures of the page for people to look at, when asked for.
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        page.resize(780, 470);
        page.grab().save(QString::fromUtf8(folder) + "/hardware-disks.png");
        categories->setCurrentItem(categories->findItems(QString::fromUtf8("显卡信息"), Qt::MatchExactly).at(0));
        page.grab().save(QString::fromUtf8(folder) + "/hardware-graphics.png");
        categories->setCurrentItem(categories->findItems(QString::fromUtf8("内存信息"), Qt::MatchExactly).at(0));
        page.grab().save(QString::fromUtf8(folder) + "/hardware-memory.png");
        categories->setCurrentItem(categories->findItems(QString::fromUtf8("主板信息"), Qt::MatchExactly).at(0));
        page.grab().save(QString::fromUtf8(folder) + "/hardware-board.png");
    }
}

}  // namespace
}  // namespace tessel
