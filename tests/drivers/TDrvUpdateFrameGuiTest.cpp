// The driver page's install tab as the user sees it: the groups and rows of a scan, the summary,
// the empty states, the links of problem and failed rows, and an unplugged device.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/Clock.h"
#include "drivers/gui/TDrvUpdateFrame.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

// Builds one scan row. Scan puts kind 1 and kind 2 rows into offers and kind 3 rows into problems.
// ScanKind copies Kind, RowState is chosen from it, and kind 3 rows get a size of 0. ServerVersion
// "2.0.<index>" is what an offer row shows as its status, for example "2.0.0" for index 0.
TDriverUpdateData Row(std::int32_t index, std::int32_t kind, const std::string& title, std::uint8_t type) {
    TDriverUpdateData row;
    row.Index = index;
    row.Kind = row.ScanKind = kind;
    row.RowState = kind == 1 ? 0 : kind == 2 ? 1 : 10;
    row.Title = title;
    row.DeviceType = type;
    // The hardware id is "PCI\" plus the title, which is the id RemoveDeviceRow matches later.
    row.HardwareId = "PCI\\" + title;
    row.DownloadUrl = "http://127.0.0.1:1/" + std::to_string(index) + ".zip";
    // The local package path does not exist, so no row starts from a cached download.
    row.LocalPackage = "/nonexistent/" + std::to_string(index) + ".zip";
    row.ServerVersion = "2.0." + std::to_string(index);
    row.DriverSize = kind == 3 ? 0 : 1536000;
    row.Device.IsWhql = true;
    row.Device.IsAmr = true;
    row.Device.ServerProvider = "Realtek";
    return row;
}

// Two kind 1 rows, two kind 2 rows and one problem row. The list shows each group in the reverse
// of this order: index 1 before 0, and 3 before 2.
DriverScanOutcome Scan() {
    DriverScanOutcome outcome;
    outcome.rows.offers = {Row(0, 1, "Realtek RTL8822BE 802.11ac PCIe Wi-Fi", 27),
                           Row(1, 1, "Intel Wireless Bluetooth", 44), Row(2, 2, "NVIDIA GeForce GTX 1650", 5),
                           Row(3, 2, "Realtek High Definition Audio", 59)};
    outcome.rows.problems = {Row(4, 3, "PCI Simple Communications Controller", 42)};
    return outcome;
}

class DriverPageGui : public test::QtApplicationSuite {
protected:
    // Every hook records into the fixture. reportFailure and ask keep their callbacks in
    // markReported and answer, so the test decides when a report counts as made and which answer
    // the user gave.
    TDrvUpdateFrame::Context Context() {
        TDrvUpdateFrame::Context context;
        context.programFolder = dir.Path();  // no download engine here: downloads fail
        context.clock = &clock;
        context.devices = nullptr;
        context.startScan = [this] {
            ++scans;
            return true;
        };
        context.saveDirectory = [this] { return (dir.Path() / "save").string() + "/"; };
        // 2^40 bytes of free space, so lack of room never stops a download in these tests.
        context.freeBytes = [](const std::string&) { return std::uint64_t{1} << 40; };
        context.maker = [] { return std::string("Realtek"); };
        context.productName = "Tessel";
        context.forumUrl = "https://forum.example/drivers";
        context.openUrl = [this](const std::string& url) { opened.push_back(url); };
        context.inform = [this](const std::string& title, const std::string&) { informed.push_back(title); };
        context.reportFailure = [this](const TDriverUpdateData& row, std::function<void()> reported) {
            reports.push_back(row.Title);
            markReported = std::move(reported);
        };
        context.showAdvice = [this](const TDriverUpdateData& row) { advice.push_back(row.Device.InstallFailed); };
        context.ask = [this](const std::string& question, std::function<void(bool)> answered) {
            questions.push_back(question);
            answer = std::move(answered);
        };
        context.restart = [this] { ++restarts; };
        return context;
    }

    // A linear search by row index that returns nullptr when no panel has that index; most callers
    // dereference the result directly.
    static TDriverPanel* PanelOf(TDrvUpdateFrame& page, std::int32_t index) {
        for (auto* panel : page.Panels()) {
            if (panel->RowIndex() == index) return panel;
        }
        return nullptr;
    }

    test::TempDir dir;
    ManualClock clock{true};
    int scans = 0;
    std::vector<std::string> opened;
    std::vector<std::string> informed;
    std::vector<std::string> reports;
    std::vector<std::string> advice;
    std::function<void()> markReported;
    std::vector<std::string> questions;
    std::function<void(bool)> answer;
    int restarts = 0;
};

TEST_F(DriverPageGui, AScanShowsThreeGroupsNewestFirst) {
    TDrvUpdateFrame page(Context());
    page.resize(800, 560);
    page.show();
    page.ScanStarted();
    EXPECT_EQ(page.EmptyTitle(), QString::fromUtf8("正在扫描需要安装驱动的硬件"));
    EXPECT_FALSE(page.TabButton(DriverTab::Backup)->isEnabled());
    EXPECT_FALSE(page.RescanLink()->isEnabled());

    page.ScanFinished(Scan());
    // Each group heading counts its rows, and problem rows get their own group after the two offer
    // groups.
    EXPECT_EQ(page.ListTexts(),
              QStringList({QString::fromUtf8("未安装驱动的硬件（ 2个 ）"), "Intel Wireless Bluetooth",
                           "Realtek RTL8822BE 802.11ac PCIe Wi-Fi", QString::fromUtf8("可升级驱动的硬件（ 2个 ）"),
                           "Realtek High Definition Audio", "NVIDIA GeForce GTX 1650",
                           QString::fromUtf8("有问题的硬件（ 1个 ）"), "PCI Simple Communications Controller"}));
    // The summary counts only the two offer groups, 2 and 2, and leaves the problem row out.
    EXPECT_EQ(page.SummaryText(),
              QString::fromUtf8("您共有 2个 硬件未安装驱动程序， 2个 "
                                "硬件需要升级，安装驱动程序可以让硬件正常工作，建议您立刻进行安装！"));
    EXPECT_TRUE(page.EmptyTitle().isEmpty());
    EXPECT_TRUE(page.TabButton(DriverTab::Backup)->isEnabled());

    auto* wifi = PanelOf(page, 0);
    ASSERT_NE(wifi, nullptr);
    // A kind 1 row offers install and a kind 2 row offers upgrade. A problem row has no button,
    // only a status and a forum link.
    EXPECT_EQ(wifi->ButtonTexts(), QStringList({QString::fromUtf8("安装")}));
    EXPECT_EQ(wifi->StatusText(), "2.0.0");
    EXPECT_EQ(wifi->findChild<QLabel*>("lblPackage")->text(), QString::fromUtf8("官方驱动包"));
    EXPECT_EQ(PanelOf(page, 2)->ButtonTexts(), QStringList({QString::fromUtf8("升级")}));
    auto* problem = PanelOf(page, 4);
    EXPECT_EQ(problem->ButtonTexts(), QStringList());
    EXPECT_EQ(problem->StatusText(), QString::fromUtf8("我们会尽快完善对此硬件的支持"));
    EXPECT_EQ(problem->LinkText(), QString::fromUtf8("到论坛求助"));
    // Clicking a problem row's link opens the forum URL from the context.
    emit problem->LinkClicked(4, true);
    EXPECT_EQ(opened, std::vector<std::string>{"https://forum.example/drivers"});

    // A download in progress and one paused, as the rows draw them.
    auto& offers = page.Model().Offers();
    offers[0].RowState = kRowDownloading;
    offers[0].Progress = 42;
    offers[0].SpeedText = "356k/s";
    offers[2].RowState = kRowPaused;
    offers[2].Progress = 17;
    offers[2].SpeedText = "已暂停";
    page.TimerTick();
    // The status is the progress, "% " and the speed text: 42 and "356k/s" give "42% 356k/s", and
    // the paused row gives "17% " plus its own text in the same way.
    EXPECT_EQ(wifi->StatusText(), "42% 356k/s");
    EXPECT_EQ(wifi->ButtonTexts(), QStringList({QString::fromUtf8("暂停"), QString::fromUtf8("取消下载")}));
    // isVisibleTo checks the bar against its own panel.
    EXPECT_TRUE(wifi->Bar()->isVisibleTo(wifi));
    EXPECT_EQ(wifi->Bar()->value(), 42);
    EXPECT_EQ(PanelOf(page, 2)->StatusText(), QString::fromUtf8("17% 已暂停"));
    test::SaveScreenshotIfAsked(page, "driver-install-tab.png");
}

TEST_F(DriverPageGui, EmptyScansAndTheNetworkFailure) {
    TDrvUpdateFrame page(Context());
    page.show();
    page.ScanStarted();
    // A default outcome has no rows and networkFailed false, so the empty title shows and nothing
    // is announced.
    page.ScanFinished({});
    EXPECT_EQ(page.EmptyTitle(), QString::fromUtf8("没有硬件设备需要安装驱动！"));
    EXPECT_TRUE(informed.empty());

    DriverScanOutcome failed;
    failed.networkFailed = true;
    failed.rows.problems = {Row(0, 3, "Unknown device", 0)};
    page.ScanStarted();
    // A network failure is announced once through inform, and any problem rows it still brings
    // show a network status instead of the support text.
    page.ScanFinished(failed);
    EXPECT_EQ(informed, std::vector<std::string>{"检测驱动更新失败！"});
    ASSERT_EQ(page.Panels().size(), 1u);
    EXPECT_EQ(page.Panels()[0]->StatusText(), QString::fromUtf8("网络故障，请稍后重新扫描"));
}

TEST_F(DriverPageGui, FailedRowsOfferAReportOrTheAdvice) {
    TDrvUpdateFrame page(Context());
    // The page is never shown here; its panels are built and updated all the same.
    page.ScanFinished(Scan());
    auto& offers = page.Model().Offers();
    offers[0].RowState = kRowInstallFailed;
    offers[1].RowState = kRowInstallFailed;
    offers[1].Device.InstallFailed = "请先关闭安全软件再安装。";
    // TimerTick applies the edited states. A failed row with an empty InstallFailed offers a
    // report, and one with advice text offers the advice.
    page.TimerTick();
    auto* wifi = PanelOf(page, 0);
    EXPECT_EQ(wifi->LinkText(), QString::fromUtf8("告知工作人员此问题"));
    EXPECT_EQ(PanelOf(page, 1)->LinkText(), QString::fromUtf8("查看其他解决办法"));
    // The advice hook receives the row's InstallFailed text as it was set.
    emit PanelOf(page, 1)->LinkClicked(1, false);
    EXPECT_EQ(advice, std::vector<std::string>{"请先关闭安全软件再安装。"});
    emit wifi->LinkClicked(0, false);
    ASSERT_EQ(reports.size(), 1u);
    // Calling the stored callback marks the row as reported. The panel changes at once, without
    // another TimerTick, and its link is gone.
    markReported();
    EXPECT_EQ(wifi->StatusText(), QString::fromUtf8("安装失败，已经将情况汇报给工作人员"));
    EXPECT_EQ(wifi->LinkText(), QString());
}

TEST_F(DriverPageGui, ButtonsDriveTheRowsAndAnUnpluggedDeviceLeaves) {
    TDrvUpdateFrame page(Context());
    page.ScanFinished(Scan());
    auto* audio = PanelOf(page, 3);
    // Without the download engine the download fails at once, and says so.
    audio->Button(RowButton::Upgrade)->click();
    ASSERT_TRUE(PumpUntil([&] { return page.Model().OfferByIndex(3)->RowState == kRowDownloadFailed; }));
    // The panel shows the new state only after TimerTick.
    page.TimerTick();
    EXPECT_EQ(audio->StatusText(), QString::fromUtf8("下载失败，请检查您的网络连接"));
    EXPECT_EQ(audio->ButtonTexts(), QStringList({QString::fromUtf8("重试")}));

    // Ids are matched without regard to case, so this lowercase string removes the Bluetooth row.
    // That leaves four panels and a count of 1 in the first group.
    page.RemoveDeviceRow("pci\\intel wireless bluetooth");
    EXPECT_EQ(page.Panels().size(), 4u);
    EXPECT_EQ(page.ListTexts().at(0), QString::fromUtf8("未安装驱动的硬件（ 1个 ）"));
    // An id with no matching row removes nothing.
    page.RemoveDeviceRow("PCI\\nothing like it");
    EXPECT_EQ(page.Panels().size(), 4u);

    // StartScan calls the startScan hook once.
    page.StartScan();
    EXPECT_EQ(scans, 1);
}

TEST_F(DriverPageGui, AnInstallNeedingARestartAsksOnceAllIsDone) {
    TDrvUpdateFrame page(Context());
    DriverScanOutcome outcome;
    outcome.rows.offers = {Row(0, 1, "Realtek RTL8822BE 802.11ac PCIe Wi-Fi", 27)};
    page.ScanFinished(outcome);
    // Clearing the queues leaves no other install pending, so this row's finish is the last one.
    page.Model().Queues().Clear();
    page.Model().Offers()[0].RowState = kRowPreparing;
    page.Model().OnInstallFinished(0, 1);  // installed; in effect after a restart
    // The first tick after everything is done asks the restart question once and marks the row as
    // taking effect after a restart.
    page.TimerTick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "所选驱动都已安装完毕，部分驱动需要重新启动电脑后才能生效。需要立即重新启动吗？");
    EXPECT_EQ(PanelOf(page, 0)->StatusText(), QString::fromUtf8("重启后生效"));
    // A second tick asks nothing more.
    page.TimerTick();
    EXPECT_EQ(questions.size(), 1u);
    // A no leaves the machine running. Then the same stored callback is answered yes, and it
    // restarts once.
    answer(false);
    EXPECT_EQ(restarts, 0);
    answer(true);
    EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace tessel::drivers
