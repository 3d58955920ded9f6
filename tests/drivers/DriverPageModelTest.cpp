// The driver page's rows, groups, summary and queues without widgets.
#include <gtest/gtest.h>

#include <map>

#include "drivers/DriverPageModel.h"

namespace tessel::drivers {
namespace {

// Records every download call instead of running one. Task ids are the count of added URLs plus
// 99, so the first task is 100, which later tests rely on.
class FakeTasks final : public DriverDownloadTasks {
public:
    int AddTask(const std::string& url, const std::string&) override {
        added.push_back(url);
        return static_cast<int>(added.size()) + 99;
    }
    void PauseTask(int task) override { calls.push_back("pause " + std::to_string(task)); }
    void ResumeTask(int task) override { calls.push_back("resume " + std::to_string(task)); }
    void StopTask(int task) override { calls.push_back("stop " + std::to_string(task)); }

    std::vector<std::string> added;
    std::vector<std::string> calls;
};

// Builds a row from the title. Kind 1 becomes Missing, 2 Update, and anything else NoDriver. The
// title also fixes the HardwareId, the URL and the local package path, and that path is the key of
// the download-status store.
TDriverUpdateData Row(std::int32_t index, std::int32_t kind, const std::string& title) {
    TDriverUpdateData row;
    row.Index = index;
    row.Kind = row.ScanKind = kind;
    row.RowState = kind == 1 ? kRowMissing : kind == 2 ? kRowUpdate : kRowNoDriver;
    row.Title = title;
    row.HardwareId = "PCI\\" + title;
    row.DownloadUrl = "http://d/" + title + ".zip";
    row.LocalPackage = "/save/" + title + ".zip";
    row.ServerVersion = "2.0";
    row.DriverSize = 1000;
    return row;
}

// Rows in the order the scan lists them: A and B lack drivers, C may be upgraded, P has a problem.
DriverRows Scan() {
    DriverRows rows;
    rows.offers = {Row(0, 1, "A"), Row(1, 1, "B"), Row(2, 2, "C")};
    rows.problems = {Row(3, 3, "P")};
    return rows;
}

// Wires a model to the fake tasks, a free-space callback of 1 TiB (1 << 40), and a status store
// kept in a map. A missing key reads as kNoDownloadStatus, and a removal erases the entry.
struct Page {
    FakeTasks tasks;
    std::map<std::string, std::int32_t> status;
    std::uint64_t freeBytes = std::uint64_t{1} << 40;
    DriverPageModel model{
        tasks, [this](const std::string&) { return freeBytes; },
        DownloadStatusStore{[this](const std::string& key) {
                                const auto found = status.find(key);
                                return found == status.end() ? kNoDownloadStatus : found->second;
                            },
                            [this](const std::string& key, std::int32_t value) { status[key] = value; },
                            [this](const std::string& key) { status.erase(key); }},
        "Lenovo", "Tessel"};

    // On a missing title it records a failure and returns 0, so the test keeps running on row 0.
    std::size_t Of(const std::string& title) const {
        const auto& offers = model.Offers();
        for (std::size_t i = 0; i < offers.size(); ++i) {
            if (offers[i].Title == title) return i;
        }
        ADD_FAILURE() << "no row " << title;
        return 0;
    }
    std::int32_t State(const std::string& title) const { return model.Offers()[Of(title)].RowState; }
    // Flattens the list into header texts and row titles. A row's index points into Problems() or
    // Offers() depending on its group.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : model.ListLines()) {
            if (line.header) {
                lines.push_back(line.text);
            } else {
                const auto& rows = line.group == DriverGroup::Problem ? model.Problems() : model.Offers();
                lines.push_back(rows[line.row].Title);
            }
        }
        return lines;
    }
};

TEST(DriverPageModel, GroupsListTheNewestRowFirstAndCountWhatIsStillOpen) {
    Page page;
    page.model.ScanStarted();
    page.model.ScanFinished(Scan(), false);
    // Within a group the later scanned row comes first, so B precedes A.
    EXPECT_EQ(page.Lines(), (std::vector<std::string>{"未安装驱动的硬件（ 2个 ）", "B", "A",
                                                      "可升级驱动的硬件（ 1个 ）", "C", "有问题的硬件（ 1个 ）", "P"}));
    const auto lines = page.model.ListLines();
    // Indexes 0, 3 and 5 are the three header lines, each with its own colour.
    EXPECT_EQ(lines[0].colour, 0xE08118u);
    EXPECT_EQ(lines[3].colour, 0x008000u);
    EXPECT_EQ(lines[5].colour, 0x808080u);

    // A installed, C installed after a restart: the headers count down to "all installed".
    for (const auto& [title, result] : {std::pair{"A", 0}, std::pair{"C", 1}}) {
        page.model.Install(page.Of(title));
        page.model.OnDownloadFinished(page.model.Queues().TaskOf(page.Of(title)).value(), true);
        const auto tick = page.model.Tick();
        ASSERT_EQ(tick.install, page.Of(title));
        page.model.OnInstallFinished(page.model.Offers()[page.Of(title)].Index, result);
    }
    EXPECT_EQ(page.State("A"), kRowInstalled);
    EXPECT_EQ(page.State("C"), kRowRestartNeeded);
    // The missing group's count drops from 2 to 1, since B is still open. The upgrade header
    // switches to its all-installed wording once C is done.
    EXPECT_EQ(page.Lines(),
              (std::vector<std::string>{"未安装驱动的硬件（ 1个 ）", "B", "A", "可升级驱动的硬件（已全部安装）", "C",
                                        "有问题的硬件（ 1个 ）", "P"}));
}

TEST(DriverPageModel, SummaryLines) {
    struct Case {
        const char* name;
        std::vector<int> kinds;  // offers by kind; 0 = already installed
        bool problems;
        // The summary has five label slots, and unused slots stay empty.
        std::array<std::string, 5> labels;
        bool allInstalled;
        const char* emptyTitle;
    };
    const std::string advice = "安装驱动程序可以让硬件正常工作，建议您立刻进行安装！";
    const std::string allOk = "您已经安装完成硬件所需要的驱动程序！如果您新增了硬件，可以点击重新扫描按钮进行扫描。";
    const Case cases[] = {
        {"both",
         {1, 1, 2},
         false,
         {"您共有", " 2个 ", "硬件未安装驱动程序，", " 1个 ", "硬件需要升级，" + advice},
         false,
         ""},
        {"installs only", {1}, true, {"您共有", " 1个 ", "硬件未安装驱动程序，", advice, ""}, false, ""},
        {"upgrades only", {2, 2}, false, {"您共有", " 2个 ", "硬件需要升级，" + advice, "", ""}, false, ""},
        {"nothing at all", {}, false, {allOk, "", "", "", ""}, true, "没有硬件设备需要安装驱动！"},
        {"all installed", {0}, false, {allOk, "", "", "", ""}, true, "没有需要安装的驱动！"},
        {"only problems", {}, true, {allOk, "", "", "", ""}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        DriverRows rows;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            // A kind-0 row is built as kind 1, so it shows as Missing, then its Kind is set to 0.
            // The "all installed" case shows that the summary counts by Kind.
            auto row = Row(static_cast<std::int32_t>(i), c.kinds[i] == 0 ? 1 : c.kinds[i], "R" + std::to_string(i));
            row.Kind = c.kinds[i];
            rows.offers.push_back(row);
        }
        if (c.problems) rows.problems.push_back(Row(9, 3, "P"));
        page.model.ScanFinished(rows, false);
        const auto summary = page.model.Summary();
        EXPECT_EQ(summary.labels, c.labels);
        EXPECT_EQ(summary.allInstalled, c.allInstalled);
        EXPECT_EQ(summary.emptyTitle, c.emptyTitle);
    }

    // While a scan runs, the first label names the device being scanned, and neither rescan nor
    // fix-all is offered.
    Page scanning;
    scanning.model.ScanStarted();
    scanning.model.SetScanningDevice("Intel Wi-Fi 6 AX201");
    EXPECT_EQ(scanning.model.Summary().labels[0], "正在扫描：Intel Wi-Fi 6 AX201");
    EXPECT_EQ(scanning.model.Summary().emptyTitle, "正在扫描需要安装驱动的硬件");
    EXPECT_FALSE(scanning.model.CanRescan());
    EXPECT_FALSE(scanning.model.CanFixAll());
}

TEST(DriverPageModel, OneKeyFixStartsFromTheTopAndTheSeventhWaits) {
    Page page;
    DriverRows rows;
    // I0 to I4 lack drivers and U5 to U7 can be upgraded.
    for (int i = 0; i < 5; ++i) rows.offers.push_back(Row(i, 1, "I" + std::to_string(i)));
    for (int i = 5; i < 8; ++i) rows.offers.push_back(Row(i, 2, "U" + std::to_string(i)));
    page.model.ScanFinished(rows, false);
    page.model.Install(page.Of("I4"));  // already downloading: skipped by the fix
    ASSERT_TRUE(page.model.CanFixAll());
    // With I4 already downloading, FixAll adds five more tasks: I3 to I0, then U7. That fills six
    // slots, so U6 and U5 are left waiting.
    page.model.FixAll();
    // Top of the install group first (the last row of the scan), then the upgrade group.
    EXPECT_EQ(page.tasks.added, (std::vector<std::string>{"http://d/I4.zip", "http://d/I3.zip", "http://d/I2.zip",
                                                          "http://d/I1.zip", "http://d/I0.zip", "http://d/U7.zip"}));
    EXPECT_EQ(page.State("U6"), kRowWaitingDownload);
    EXPECT_EQ(page.State("U5"), kRowWaitingDownload);
    EXPECT_TRUE(page.model.Busy());
    EXPECT_FALSE(page.model.CanRescan());

    page.model.Tick();
    EXPECT_EQ(page.State("U6"), kRowWaitingDownload);  // no slot yet
    // Task 100 is I4's, because it was added first.
    page.model.OnDownloadFinished(100, false);         // I4's download fails
    EXPECT_EQ(page.State("I4"), kRowDownloadFailed);
    // The failure frees a slot, and the next Tick moves U6, the next row in fix order, into it.
    page.model.Tick();
    EXPECT_EQ(page.State("U6"), kRowDownloading);
    EXPECT_EQ(page.State("U5"), kRowWaitingDownload);
    EXPECT_EQ(page.status.at("/save/I4.zip"), 0);  // the failed download's percentage is kept
}

TEST(DriverPageModel, PausedDownloadsComeBackAfterARescanAndARestart) {
    Page page;
    page.model.ScanFinished(Scan(), false);
    page.model.Install(page.Of("A"));
    const int task = page.model.Queues().TaskOf(page.Of("A")).value();
    // Progress 41.6 is shown rounded as 42%, and the speed 120 as 120k/s.
    page.model.OnProgress(task, 41.6, 120);
    EXPECT_EQ(page.model.LookOf(page.model.Offers()[page.Of("A")]).text, "42% 120k/s");

    // Starting a scan stops the running task, saves its rounded percentage under the package path,
    // and empties the rows.
    page.model.ScanStarted();
    EXPECT_EQ(page.tasks.calls.back(), "stop " + std::to_string(task));
    EXPECT_EQ(page.status.at("/save/A.zip"), 42);
    EXPECT_TRUE(page.model.Offers().empty());
    page.model.ScanFinished(Scan(), false);
    EXPECT_EQ(page.State("A"), kRowPaused);
    EXPECT_EQ(page.model.LookOf(page.model.Offers()[page.Of("A")]).text, "42% 已暂停");
    EXPECT_EQ(page.State("B"), kRowMissing);

    // A new run of the program knows only the settings; odd stored values are taken as the rule says.
    struct Case {
        std::int32_t stored;
        std::int32_t state;
        std::int32_t progress;
    };
    // A stored value of 0 to 100 gives a paused row with that progress. Above 100 the row is
    // paused at 0%. A negative value leaves the row as it was scanned.
    for (const auto& c : {Case{42, kRowPaused, 42}, Case{150, kRowPaused, 0}, Case{-1, kRowMissing, 0},
                          Case{-7, kRowMissing, 0}, Case{100, kRowPaused, 100}}) {
        Page fresh;
        fresh.status["/save/A.zip"] = c.stored;
        fresh.model.ScanFinished(Scan(), false);
        EXPECT_EQ(fresh.State("A"), c.state) << c.stored;
        EXPECT_EQ(fresh.model.Offers()[fresh.Of("A")].Progress, c.progress) << c.stored;
    }

    // Resuming downloads again; a finished download forgets its percentage.
    page.model.Install(page.Of("A"));
    EXPECT_EQ(page.State("A"), kRowDownloading);
    page.model.OnDownloadFinished(page.model.Queues().TaskOf(page.Of("A")).value(), true);
    // A finished download waits for its install, and its saved percentage is erased.
    EXPECT_EQ(page.State("A"), kRowWaitingInstall);
    EXPECT_EQ(page.status.count("/save/A.zip"), 0u);
}

TEST(DriverPageModel, TickAsksForTheRestartOnceAndReachesAllDone) {
    Page page;
    DriverRows rows;
    rows.offers = {Row(0, 1, "A"), Row(1, 2, "B")};
    page.model.ScanFinished(rows, false);
    for (const auto& title : {"A", "B"}) {
        page.model.Install(page.Of(title));
        page.model.OnDownloadFinished(page.model.Queues().TaskOf(page.Of(title)).value(), true);
    }
    // The first Tick starts A's install. While it runs, no second install starts.
    auto tick = page.model.Tick();
    ASSERT_EQ(tick.install, page.Of("A"));
    EXPECT_EQ(page.model.Tick().install, std::nullopt) << "one install at a time";
    // Row Index 0, result 1: A needs a restart. That is why the question comes once B has also
    // finished.
    page.model.OnInstallFinished(0, 1);
    tick = page.model.Tick();
    ASSERT_EQ(tick.install, page.Of("B"));
    EXPECT_FALSE(tick.restartQuestion) << "not while an install runs";
    page.model.OnInstallFinished(1, 0);
    tick = page.model.Tick();
    ASSERT_TRUE(tick.restartQuestion);
    EXPECT_EQ(*tick.restartQuestion, "所选驱动都已安装完毕，部分驱动需要重新启动电脑后才能生效。需要立即重新启动吗？");
    EXPECT_TRUE(tick.allDoneReached);
    EXPECT_TRUE(page.model.AllDone());
    EXPECT_FALSE(page.model.Busy());
    // The question and the all-done flag fire only on the Tick that reaches all done, not on later
    // ones.
    tick = page.model.Tick();
    EXPECT_FALSE(tick.restartQuestion);
    EXPECT_FALSE(tick.allDoneReached);
}

TEST(DriverPageModel, CancellingAWaitingInstallEmptiesTheQueuesAtTheNextTick) {
    Page page;
    page.model.ScanFinished(Scan(), false);
    for (const auto& title : {"A", "B"}) {
        page.model.Install(page.Of(title));
        page.model.OnDownloadFinished(page.model.Queues().TaskOf(page.Of(title)).value(), true);
    }
    page.model.Install(page.Of("C"));
    // B is waiting to install, A is waiting behind it, and C is downloading. Cancelling B marks it
    // cancelled and leaves the reset to the next Tick.
    page.model.Cancel(page.Of("B"));
    EXPECT_EQ(page.State("B"), kRowInstallCancelled);
    // That Tick starts no install and resets every queued row to its scanned state: A back to
    // Missing, C's download dropped back to Update.
    EXPECT_FALSE(page.model.Tick().install) << "no install starts while the queues are invalid";
    EXPECT_EQ(page.State("A"), kRowMissing);
    EXPECT_EQ(page.State("C"), kRowUpdate);
    EXPECT_EQ(page.model.Queues().WaitingInstalls(), 0u);
    page.model.Install(page.Of("B"));  // "安装" again
    EXPECT_EQ(page.State("B"), kRowDownloading);
}

TEST(DriverPageModel, AfterANetworkFailureProblemRowsSaySo) {
    Page page;
    DriverRows rows;
    rows.problems = {Row(0, 3, "P")};
    // The second argument marks the scan as having hit a network failure, which changes only the
    // text of problem rows.
    page.model.ScanFinished(rows, true);
    EXPECT_EQ(page.model.LookOf(page.model.Problems()[0]).text, "网络故障，请稍后重新扫描");
    page.model.ScanFinished(rows, false);
    EXPECT_EQ(page.model.LookOf(page.model.Problems()[0]).text, "我们会尽快完善对此硬件的支持");
}

TEST(DriverPageModel, AnUnpluggedDeviceLeavesUnlessItIsBeingInstalled) {
    Page page;
    DriverRows rows;
    for (int i = 0; i < 8; ++i) rows.offers.push_back(Row(i, 1, "R" + std::to_string(i)));
    rows.problems = {Row(8, 3, "P")};
    page.model.ScanFinished(rows, false);
    // Six slots go to R7 down to R2 in fix order, and R1 and R0 queue.
    page.model.FixAll();  // R7..R2 download, R1 and R0 wait
    ASSERT_EQ(page.State("R1"), kRowWaitingDownload);
    page.model.OnDownloadFinished(page.model.Queues().TaskOf(page.Of("R7")).value(), true);
    ASSERT_EQ(page.model.Tick().install, page.Of("R7"));  // R7 installs; R1 takes the free slot

    EXPECT_FALSE(page.model.RemoveDeviceRow("PCI\\NOPE"));
    // Matching is case-insensitive and returns true even when the row stays. A row being installed
    // is kept, in the Preparing state.
    EXPECT_TRUE(page.model.RemoveDeviceRow("pci\\r7"));  // being installed: stays
    EXPECT_EQ(page.State("R7"), kRowPreparing);
    // R1 already moved into the freed slot, so removing R0 leaves no download waiting.
    EXPECT_TRUE(page.model.RemoveDeviceRow("PCI\\R0"));  // waiting for a slot: goes with its place
    EXPECT_EQ(page.model.Offers().size(), 7u);
    EXPECT_EQ(page.model.Queues().WaitingDownloads(), 0u);
    const int r3 = page.model.Queues().TaskOf(page.Of("R3")).value();
    const int r2 = page.model.Queues().TaskOf(page.Of("R2")).value();
    EXPECT_TRUE(page.model.RemoveDeviceRow("PCI\\R2"));  // downloading: its task stops
    EXPECT_EQ(page.tasks.calls.back(), "stop " + std::to_string(r2));
    EXPECT_TRUE(page.model.RemoveDeviceRow("PCI\\P"));
    EXPECT_TRUE(page.model.Problems().empty());

    // The rows after a removed one still get their own downloads' news.
    page.model.OnProgress(r3, 77, 10);
    EXPECT_EQ(page.model.Offers()[page.Of("R3")].Progress, 77);
    page.model.OnInstallFinished(7, 0);
    EXPECT_EQ(page.State("R7"), kRowInstalled);
}

TEST(DriverPageModel, PackageLabels) {
    struct Case {
        bool whql;
        bool amr;
        const char* provider;
        const char* maker;
        bool problem;
        const char* label;
    };
    // Without WHQL the row is always a test build. With WHQL and AMR, a provider starting with the
    // maker's name, in any case, is official. Another provider is generic, and without AMR the
    // package is compatible. A problem row gets no label.
    const Case cases[] = {
        {false, true, "lenovo", "Lenovo", false, "测试版驱动，仅供参考"},
        {true, true, "Lenovo Ltd.", "LENOVO", false, "官方驱动包"},
        {true, true, "Intel", "Lenovo", false, "公版驱动"},
        {true, true, "Intel", "", false, "公版驱动"},  // no maker matches nothing
        {true, false, "Intel", "Intel", false, "兼容驱动，有一定风险"},
        {true, true, "Lenovo", "Lenovo", true, ""},
    };
    for (const auto& c : cases) {
        THardwareData device;
        device.IsWhql = c.whql;
        device.IsAmr = c.amr;
        device.ServerProvider = c.provider;
        EXPECT_EQ(PackageLabelOf(device, c.problem, c.maker), c.label) << c.provider << "/" << c.maker;
    }
}

}  // namespace
}  // namespace tessel::drivers
