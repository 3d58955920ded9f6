/*
 * Exercises the hardware page, using replay scripts in place of live detection. Fill reads a
 * script, stores each record plus the script's first sensor sample, and ShowDetectionResults then
 * builds the category list and detail rows from the stores. Context supplies the stores, loop and
 * program folder and records searches. Each test copies it and adds only the hooks it needs, such
 * as save-file choice, questions, document opening, tool windows, usage pings or the driver strip
 * link, as lambdas that record what they receive. The tests drive widgets found by object name and
 * check captions, visibility, files written in code page 936, the clipboard and the recorded
 * calls.
 */
#include "hardware/gui/TFrameHardware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "base/TextCodec.h"
#include "engine/ReplayScript.h"
#include "hardware/gui/TFrmConfirmReport.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

class TFrameHardwareGui : public test::QtApplicationSuite {
protected:
    // Reads the named script under resources/replay and stores its records in order. It then
    // stores the first sample as record type 3; samples.at(0) throws if the script has none.
    void Fill(const std::string& script) {
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/" + script);
        std::ostringstream text;
        text << file.rdbuf();
        const service::ReplayScript parsed = service::ParseReplayScript(text.str());
        for (const auto& record : parsed.records) m_stores.StoreHardwareRecord(record.type, record.bytes);
        m_stores.StoreHardwareRecord(3, EncodeRecord(parsed.samples.at(0)));
    }
    // Tests copy this base context and set extra hooks before constructing the page, because the
    // page receives its context at construction.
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
        // Only top-level items are read; child rows are not included.
        for (int i = 0; i < rows->topLevelItemCount(); ++i) texts << rows->topLevelItem(i)->text(column);
        return texts;
    }

    platform::MessageLoop m_loop;
    HardwareStores m_stores{m_loop};
    std::vector<std::string> m_searches;
};

TEST_F(TFrameHardwareGui, PlaceholdersThenTheDetectedMachine) {
    TFrameHardware page(Context());
    auto* rows = page.findChild<QTreeWidget*>();
    auto* categories = page.findChild<QListWidget*>();
    // Before detection the page shows 11 placeholder rows and a disabled list of 14 categories.
    EXPECT_EQ(Column(rows, 1).count(QString::fromUtf8("正在检测...")), 11);
    EXPECT_FALSE(categories->isEnabled());
    EXPECT_EQ(categories->count(), 14);

    Fill("laptop.json");
    // Registers the page with the stores, so the type 3 record stored next posts a refresh to it.
    m_stores.SetHardwarePage(page.Handle());
    m_stores.StoreHardwareRecord(3, EncodeRecord(SensorSample{}));  // posts the refresh
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    EXPECT_TRUE(categories->isEnabled());
    // Detection rebuilds the category list from the machine: the laptop script has no optical
    // drive, so 14 entries become 13.
    EXPECT_EQ(categories->count(), 13) << "the laptop has no optical drive";
    EXPECT_TRUE(Column(rows, 1).contains(QString::fromUtf8("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz")));

    // A click on the processor's value searches for it, cleaned.
    const auto processor = rows->findItems(QString::fromUtf8("处理器"), Qt::MatchExactly, 0);
    ASSERT_EQ(processor.size(), 1);
    // A click on column 1 of the processor row calls the search hook. The expected text has the
    // "(R)" and "(TM)" marks and the "@ 2.80GHz" part removed.
    emit rows->itemClicked(processor[0], 1);
    EXPECT_EQ(m_searches, std::vector<std::string>{"11th Gen Intel Core i7-1165G7"});

    // The processor category with its heading temperature.
    const auto found = categories->findItems(QString::fromUtf8("处理器信息"), Qt::MatchExactly);
    // Selecting a category replaces the tree rows, so the processor-count row is only found after
    // this change.
    categories->setCurrentItem(found.at(0));
    EXPECT_EQ(page.CurrentCategory(), Category::Processor);
    EXPECT_TRUE(Column(rows, 0).contains(QString::fromUtf8("处理器数量")));

    // The status gauges follow the sample.
    SensorSample sample{};
    sample.cpuTemperature = 55;
    sample.cpuFan = 3100;
    // A new sample goes through the stores, and pumping the loop delivers the refresh, so both the
    // status text and a gauge label show 55.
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
    // Counts caption labels and labels holding a picture; the driver strip's picture is left out
    // by object name so only the vendor logos count.
    for (auto* label : page.findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8("硬盘品牌")) captions << label->text();
        // The logos, not the driver-scan strip's small picture.
        if (!label->pixmap().isNull() && label->objectName() != "imgDriverStrip") ++pictures;
    }
    EXPECT_EQ(captions.size(), 2);
    EXPECT_EQ(pictures, 2);
    // Pictures of the page for people to look at, when asked for.
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        // A fixed size keeps the screenshots comparable; each category change before grab()
        // re-renders the page.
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

// The report dialog's two documents, saved where the user says, in code page 936, then offered
// for viewing; the copy puts the shown category on the clipboard.
TEST_F(TFrameHardwareGui, TheDocumentsAreSavedInCodePage936AndTheCopyTakesTheCategory) {
    test::TempDir dir;
    std::vector<std::string> asked;
    std::vector<std::filesystem::path> opened;
    std::string nextPath;
    TFrameHardware::Context context = Context();
    context.reportHeader = [] { return ReportHeaderFacts{"1.0.0.1", "2026-12-14 09:30:00", "tessel.example"}; };
    // Answers at once with the page's suggested name inside the temporary folder, as a save dialog
    // would after the user chose.
    context.chooseSaveFile = [&](const std::string& suggested, const std::string&, const std::string&,
                                 const std::function<void(const std::string&)>& chosen) {
        nextPath = (dir / suggested).string();
        chosen(nextPath);
    };
    // Records each question and accepts it by calling yes when one is given; accepting is what
    // leads to openDocument.
    context.ask = [&](const std::string& question, const std::function<void()>& yes) {
        asked.push_back(question);
        if (yes) yes();
    };
    context.openDocument = [&](const std::filesystem::path& file) { opened.push_back(file); };
    int pictures = 0;
    context.makeConfigurationPicture = [&pictures] { ++pictures; };
    TFrameHardware page(std::move(context));
    Fill("desktop.json");
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});

    // Each choice reopens the report dialog through btnReport and checks the picture choice is
    // enabled before clicking. It then processes events so the dialog's choice reaches the page.
    const auto choose = [&](ReportChoice choice) {
        page.findChild<QPushButton*>("btnReport")->click();
        auto* dialog = page.findChild<TFrmConfirmReport*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->Button(ReportChoice::ConfigurationPicture)->isEnabled());
        dialog->Button(choice)->click();
        QApplication::processEvents();
    };
    choose(ReportChoice::DetailReport);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir / "详细报表.txt");
    EXPECT_EQ(asked.back(), "完成！报表已经保存。\r点击确定：立即查看报表。");
    const std::string report = test::ReadFile(dir / "详细报表.txt");
    // The text checks run on the bytes converted from code page 936. The last check searches the
    // raw bytes for the code-page form of a word, which shows how the file was encoded.
    const std::string text = Cp936ToUtf8(report);
    // rfind from position 0 can only match at the start, so the report must begin with the program
    // name and a CRLF.
    EXPECT_EQ(text.rfind("Tessel\r\n", 0), 0u);
    EXPECT_NE(text.find("  软件:             Tessel 1.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(text.find("--------[ 概览 ]"), std::string::npos);
    EXPECT_NE(report.find(Utf8ToCp936("处理器")), std::string::npos) << "written in code page 936";

    choose(ReportChoice::PurchaseList);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], dir / "装机单.htm");
    const std::string list = Cp936ToUtf8(test::ReadFile(dir / "装机单.htm"));
    EXPECT_NE(list.find("本配置清单由 Tessel V1.0.0.1 生成"), std::string::npos);
    // No "#CPU#" marker is left, so the purchase list template's placeholders were all filled.
    EXPECT_EQ(list.find("#CPU#"), std::string::npos);

    // The configuration picture is the score service's: handed over, no file saved here.
    choose(ReportChoice::ConfigurationPicture);
    EXPECT_EQ(pictures, 1);
    // The picture choice only calls makeConfigurationPicture; no further document is opened.
    EXPECT_EQ(opened.size(), 2u);

    auto* copy = page.findChild<QPushButton*>("btnCopy");
    // After a copy the button disables itself and changes caption. The clipboard holds
    // tab-separated name and value rows joined by CRLF, starting with the shown category's first
    // row.
    copy->click();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(copy->text(), QString::fromUtf8("已复制到剪贴板"));
    const QString clipboard = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(clipboard.startsWith(QString::fromUtf8("电脑型号\t"))) << clipboard.toStdString();
    EXPECT_TRUE(clipboard.contains(QString::fromUtf8("\r\n处理器\t")));
}

TEST_F(TFrameHardwareGui, ADocumentThatCannotBeWrittenSaysSo) {
    std::vector<std::string> asked;
    bool opened = false;
    TFrameHardware::Context context = Context();
    context.chooseSaveFile = [](const std::string&, const std::string&, const std::string&,
                                const std::function<void(const std::string&)>& chosen) {
        // The chosen path lies under a folder that does not exist, so writing fails.
        chosen("/proc/no-such-folder/详细报表.txt");
    };
    context.ask = [&](const std::string& question, const std::function<void()>& yes) {
        asked.push_back(question);
        if (yes) yes();
    };
    context.openDocument = [&](const std::filesystem::path&) { opened = true; };
    TFrameHardware page(std::move(context));
    Fill("desktop.json");
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    page.findChild<QPushButton*>("btnReport")->click();
    page.findChild<TFrmConfirmReport*>()->Button(ReportChoice::DetailReport)->click();
    QApplication::processEvents();
    // A failed save asks exactly one question, the error, so no view-now prompt follows and
    // openDocument is never called.
    ASSERT_EQ(asked.size(), 1u);
    // The error text must start with its prefix followed by the chosen folder path.
    EXPECT_EQ(asked[0].rfind("无法保存文件：/proc/no-such-folder/", 0), 0u) << asked[0];
    EXPECT_FALSE(opened);
}

TEST_F(TFrameHardwareGui, PowerEstimateOfTheReplayMachines) {
    // Each script gets its own loop and stores so the desktop's records never mix with the
    // laptop's; only the base context comes from the fixture.
    for (const char* script : {"desktop.json", "laptop.json"}) {
        const bool portable = std::string(script) == "laptop.json";
        platform::MessageLoop loop;
        HardwareStores stores(loop);
        {
            std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/" + script);
            std::ostringstream text;
            text << file.rdbuf();
            for (const auto& record : service::ParseReplayScript(text.str()).records) {
                stores.StoreHardwareRecord(record.type, record.bytes);
            }
        }
        TFrameHardware::Context context = Context();
        context.stores = &stores;
        context.loop = &loop;
        // The page is given a copy of the context, with the local stores and loop wired in place
        // of the fixture's.
        TFrameHardware page(context);
        page.ShowDetectionResults(
            std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
        auto* categories = page.findChild<QListWidget*>();
        categories->setCurrentItem(categories->findItems(QString::fromUtf8("功耗估算"), Qt::MatchExactly).at(0));
        // On the power estimate category the copy button is hidden and the detail tree gives way
        // to the estimate panel.
        EXPECT_FALSE(page.findChild<QPushButton*>("btnCopy")->isVisibleTo(&page)) << "no rows to copy";
        EXPECT_EQ(page.CurrentCategory(), Category::PowerEstimate);
        EXPECT_TRUE(page.findChild<QTreeWidget*>()->isHidden()) << "the estimate replaces the detail list";

        auto* headline = page.findChild<QLabel*>("powerHeadline");
        auto* total = page.findChild<QLabel*>("powerTotal");
        auto* line = page.findChild<QLabel*>("powerLine");
        ASSERT_TRUE(headline && total && line);
        EXPECT_TRUE(headline->text().startsWith(QString::fromUtf8("Tessel估算出当前电脑的功耗峰值大概是"))) << script;
        EXPECT_FALSE(total->isHidden());
        EXPECT_TRUE(total->text().endsWith(QString::fromUtf8("瓦")));
        // The headline ends with the same total text shown in its own label.
        EXPECT_TRUE(headline->text().endsWith(total->text()));
        // The other-devices row shows a fixed 15 watts on both machines.
        EXPECT_EQ(page.findChild<QLabel*>("powerOtherWatts")->text(), QString::fromUtf8("15瓦"));
        // The sixth vendor row is shown only for the laptop. Rows 0 to 5 are checked there and
        // rows 0 to 4 on the desktop, each with a model already picked, meaning an index above 0.
        EXPECT_EQ(page.findChild<QComboBox*>("powerVendors5")->isHidden(), !portable) << script;
        for (int row = 0; row < (portable ? 6 : 5); ++row) {
            auto* models = page.findChild<QComboBox*>(QString("powerModels%1").arg(row));
            EXPECT_GT(models->currentIndex(), 0) << script << " row " << row;
            EXPECT_TRUE(
                page.findChild<QLabel*>(QString("powerWatts%1").arg(row))->text().endsWith(QString::fromUtf8("瓦")));
        }

        // The user takes the processor back to "请选择": no total any more.
        auto* processors = page.findChild<QComboBox*>("powerModels1");
        const int chosen = processors->currentIndex();
        // Index 0 is the unchosen entry. With any row unchosen the headline falls back to its
        // plain title, the line asks for a manual choice and the total hides; restoring the saved
        // index shows the total again.
        processors->setCurrentIndex(0);
        EXPECT_EQ(page.findChild<QLabel*>("powerWatts1")->text(), QString::fromUtf8("尚未选择"));
        EXPECT_EQ(headline->text(), QString::fromUtf8("Tessel功率估算"));
        EXPECT_EQ(line->text(), QString::fromUtf8("部分硬件未能识别出型号，请手动选择硬件型号！"));
        EXPECT_TRUE(total->isHidden());
        processors->setCurrentIndex(chosen);
        EXPECT_FALSE(total->isHidden());

        // Another vendor lists its own models, none chosen yet.
        auto* vendors = page.findChild<QComboBox*>("powerVendors1");
        // Switches to whichever of vendors 0 and 1 is not current. The model list is refilled for
        // that vendor with nothing chosen, so the total hides again.
        vendors->setCurrentIndex(vendors->currentIndex() == 0 ? 1 : 0);
        EXPECT_EQ(processors->currentIndex(), 0);
        EXPECT_EQ(processors->itemText(0), QString::fromUtf8("请选择"));
        EXPECT_TRUE(total->isHidden());

        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            processors->setCurrentIndex(1);
            page.resize(780, 470);
            // chopped(5) drops ".json" from the script name, so "desktop.json" becomes
            // hardware-power-desktop.png.
            page.grab().save(QString::fromUtf8(folder) + "/hardware-power-" + QString::fromUtf8(script).chopped(5) +
                             ".png");
        }
    }
}

TEST_F(TFrameHardwareGui, TheHotspotButtonFollowsTheMachineAndOpensTheWindow) {
    bool available = false;
    int asked = 0;
    std::function<void()> close;
    std::vector<std::string> pings;
    std::vector<bool> modal;
    TFrameHardware::Context context = Context();
    context.wifiAvailable = [&] {
        ++asked;
        return available;
    };
    // The closed callback is kept, not called, so the test decides when the window closes.
    context.openWifi = [&](std::function<void()> closed) { close = std::move(closed); };
    context.usagePing = [&](const std::string& event) { pings.push_back(event); };
    context.modal = [&](bool open) { modal.push_back(open); };
    TFrameHardware page(std::move(context));
    auto* button = page.findChild<QPushButton*>("btnTool0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("无线共享"));
    EXPECT_FALSE(button->isEnabled());
    // The availability hook is asked once while the page is built, and the button stays disabled
    // while it answers false.
    EXPECT_EQ(asked, 1);

    // Asked again whenever a category is shown.
    available = true;
    Fill("laptop.json");
    page.ShowDetectionResults(
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}});
    // Showing the detection results shows a category, which asks the hook again and this time
    // enables the button.
    EXPECT_GT(asked, 1);
    ASSERT_TRUE(button->isEnabled());

    button->click();
    ASSERT_TRUE(close);
    // Opening reports modal true. The usage ping is held until the closed callback runs, which
    // also reports modal false.
    EXPECT_EQ(modal, std::vector<bool>{true});
    EXPECT_TRUE(pings.empty()) << "the event is sent once the window has closed";
    close();
    EXPECT_EQ(modal, (std::vector<bool>{true, false}));
    EXPECT_EQ(pings, std::vector<std::string>{"p_wifi"});
}

TEST_F(TFrameHardwareGui, TheDiskCheckButtonOpensTheDiskCheckWhereThereIsOne) {
    {
        TFrameHardware page(Context());
        // Without an openDiskCheck hook this button is disabled.
        EXPECT_FALSE(page.findChild<QPushButton*>("btnTool2")->isEnabled());
    }
    TFrameHardware::Context context = Context();
    int opened = 0;
    std::vector<std::string> pings;
    context.openDiskCheck = [&opened] { ++opened; };
    context.usagePing = [&](const std::string& event) { pings.push_back(event); };
    TFrameHardware page(std::move(context));
    auto* button = page.findChild<QPushButton*>("btnTool2");
    EXPECT_EQ(button->text(), QString::fromUtf8("磁盘检测"));
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pings, std::vector<std::string>{"p_enterdisk"});
}

TEST_F(TFrameHardwareGui, ThePhoneButtonsOpenTheirWindowsWhereThereAreSome) {
    struct Case {
        const char* button;
        const char* caption;
        const char* event;
    };
    // Each case pairs a button with its caption and the usage event its click sends.
    const Case cases[] = {{"btnTool1", "手机评测", "p_openphone"}, {"btnTool3", "手机VS电脑", "p_enterpk"}};
    {
        TFrameHardware page(Context());
        // Neither phone button is enabled while its open hook is absent.
        for (const Case& c : cases) EXPECT_FALSE(page.findChild<QPushButton*>(c.button)->isEnabled()) << c.button;
    }
    std::vector<std::string> opened;
    std::vector<std::string> pings;
    TFrameHardware::Context context = Context();
    context.openPhoneBench = [&opened] { opened.push_back("phone"); };
    context.openComparison = [&opened] { opened.push_back("comparison"); };
    context.usagePing = [&](const std::string& event) { pings.push_back(event); };
    TFrameHardware page(std::move(context));
    for (const Case& c : cases) {
        auto* button = page.findChild<QPushButton*>(c.button);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        ASSERT_TRUE(button->isEnabled()) << c.button;
        button->click();
        // Each click sends its own event, and the open hooks run in click order.
        EXPECT_EQ(pings.back(), c.event);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"phone", "comparison"}));
}

TEST_F(TFrameHardwareGui, TheDriverStripTellsTheScanAndItsLinkReportsTheState) {
    TFrameHardware::Context context = Context();
    std::vector<DriverStripState> clicks;
    context.driverStripLink = [&](DriverStripState state) { clicks.push_back(state); };
    TFrameHardware page(std::move(context));
    auto* text = page.findChild<QLabel*>("lblDriverStrip");
    auto* link = page.findChild<QPushButton*>("btnDriverStrip");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(link, nullptr);
    struct Case {
        DriverStripState state;
        int count;
        const char* text;
        const char* link;
    };
    // One row per strip state gives the expected text and link caption. Found puts its count of 3
    // into the text, and AllFine has an empty caption, so its link is hidden.
    const Case cases[] = {
        {DriverStripState::Invitation, 0, "安装驱动程序可以让您的电脑工作正常", "立即检测"},
        {DriverStripState::Scanning, 0, "正在扫描是否存在需要安装驱动的硬件", "重新扫描"},
        {DriverStripState::Found, 3, "发现有 3个 需要安装或升级驱动的硬件", "查看详情"},
        {DriverStripState::NetworkFailed, 0, "因为网络故障无法获取驱动更新信息 ", "重新扫描"},
        {DriverStripState::AllFine, 0, "扫描完毕，没有发现需要安装的驱动！", ""},
    };
    for (const auto& c : cases) {
        page.ShowDriverStrip(c.state, c.count);
        EXPECT_EQ(text->text().toStdString(), c.text);
        EXPECT_EQ(link->text().toStdString(), c.link);
        // The link is visible within the page exactly when the expected caption is not empty.
        EXPECT_EQ(link->isVisibleTo(&page), *c.link != '\0') << c.text;
    }
    page.ShowDriverStrip(DriverStripState::NetworkFailed);
    link->click();
    // The link click hands the hook the state last shown, here NetworkFailed.
    EXPECT_EQ(clicks, std::vector<DriverStripState>{DriverStripState::NetworkFailed});
}

}  // namespace
}  // namespace tessel
