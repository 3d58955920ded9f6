// The rows' states, the six-download limit and the one-at-a-time install queue.
#include <gtest/gtest.h>

#include "drivers/TDriverQueues.h"

namespace tessel::drivers {
namespace {

// Task ids are positions in added, so the first task is 0. Every other call is logged as text.
class FakeTasks final : public DriverDownloadTasks {
public:
    int AddTask(const std::string& url, const std::string& destination) override {
        added.push_back(url + " -> " + destination);
        return static_cast<int>(added.size()) - 1;
    }
    void PauseTask(int task) override { calls.push_back("pause " + std::to_string(task)); }
    void ResumeTask(int task) override { calls.push_back("resume " + std::to_string(task)); }
    void StopTask(int task) override { calls.push_back("stop " + std::to_string(task)); }

    std::vector<std::string> added;
    std::vector<std::string> calls;
};

// Even rows are missing drivers (Kind 1, kRowMissing) and odd rows are updates (Kind 2,
// kRowUpdate); every driver is 1000 bytes.
std::vector<TDriverUpdateData> Rows(int count) {
    std::vector<TDriverUpdateData> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        row.Index = i;
        row.Kind = i % 2 == 0 ? 1 : 2;
        row.RowState = row.Kind == 1 ? kRowMissing : kRowUpdate;
        row.Title = "device " + std::to_string(i);
        row.DownloadUrl = "http://d/" + std::to_string(i) + ".zip";
        row.LocalPackage = "/save/" + std::to_string(i) + ".zip";
        row.ServerVersion = "2.0";
        row.DriverSize = 1000;
    }
    return rows;
}

// Rows that offer an install, an upgrade or a new install after cancelling show ServerVersion.
// Download rows show Progress with the speed or the paused mark.
TEST(TDriverQueues, RowLooks) {
    struct Case {
        std::vector<RowButton> buttons;
        const char* text;
        std::int32_t state;
        bool bar;
    };
    const Case cases[] = {
        {{RowButton::Install}, "2.0", kRowMissing, false},
        {{RowButton::Upgrade}, "2.0", kRowUpdate, false},
        {{RowButton::Pause, RowButton::CancelDownload}, "42% 12k/s", kRowDownloading, true},
        {{RowButton::Resume, RowButton::CancelDownload}, "42% 已暂停", kRowPaused, true},
        {{RowButton::Cancel}, "等待下载", kRowWaitingDownload, false},
        {{}, "正在安装", kRowInstalling, true},
        {{RowButton::Cancel}, "等待安装", kRowWaitingInstall, true},
        {{}, "已安装", kRowInstalled, false},
        {{RowButton::Retry}, "下载失败，请检查您的网络连接", kRowDownloadFailed, false},
        {{RowButton::Retry}, "下载失败，请检查您的磁盘可用空间", kRowDiskFull, false},
        {{RowButton::Install}, "2.0", kRowInstallCancelled, false},
        {{}, "重启后生效", kRowRestartNeeded, false},
        {{}, "正在备份", kRowBackingUp, true},
        {{}, "准备安装", kRowPreparing, true},
    };
    TDriverUpdateData row;
    row.ServerVersion = "2.0";
    row.Progress = 42;
    row.SpeedText = "12k/s";
    for (const auto& c : cases) {
        row.RowState = c.state;
        const auto look = LookOfRow(row);
        EXPECT_EQ(look.buttons, c.buttons) << c.state;
        EXPECT_EQ(look.progressBar, c.bar) << c.state;
        EXPECT_EQ(look.text, c.text) << c.state;
    }

    // An install failure offers a link to report it. Once Reported is set, the text says it was
    // reported, and advice in InstallFailed turns the link towards other solutions.
    row.RowState = kRowInstallFailed;
    EXPECT_EQ(LookOfRow(row).link, "告知工作人员此问题");
    row.Reported = 1;
    EXPECT_EQ(LookOfRow(row).text, "安装失败，已经将情况汇报给工作人员");
    row.Device.InstallFailed = "advice";
    EXPECT_EQ(LookOfRow(row).link, "查看其他解决办法");

    // A row without a driver shows its QueryCheck code. Passing true gives the network-failure
    // text instead, and SkipReason 1 gives the dual-graphics text.
    row.RowState = kRowNoDriver;
    row.Device.QueryCheck = "1A2B3C4D";
    EXPECT_EQ(LookOfRow(row).text, "我们会尽快完善对此硬件的支持，错误代码：1A2B3C4D");
    EXPECT_EQ(LookOfRow(row, true).text, "网络故障，请稍后重新扫描");
    row.Device.SkipReason = 1;
    EXPECT_EQ(LookOfRow(row, true).text, "您的系统不支持双显卡，无法安装此显卡的驱动");
    EXPECT_EQ(LookOfRow(row).link, "到论坛求助");
}

TEST(TDriverQueues, SeventhDownloadWaitsForAFreeSlot) {
    auto rows = Rows(8);
    FakeTasks tasks;
    // 2^40 free bytes, so disk space never stops a download here.
    TDriverQueues queues(rows, tasks, [](const std::string&) { return std::uint64_t{1} << 40; });
    // Only six downloads run at once; the seventh row waits and gets no task.
    for (std::size_t i = 0; i < 7; ++i) queues.StartDownload(i);
    EXPECT_EQ(queues.ActiveDownloads(), 6u);
    EXPECT_EQ(rows[6].RowState, kRowWaitingDownload);
    EXPECT_EQ(LookOfRow(rows[6]).text, "等待下载");
    EXPECT_EQ(tasks.added.size(), 6u);

    // Tick starts a waiting download only when a slot is free.
    queues.Tick();  // no slot free: still waiting
    EXPECT_EQ(rows[6].RowState, kRowWaitingDownload);
    // A finished download frees its slot and queues its row for install.
    queues.OnDownloadFinished(2, true);
    EXPECT_EQ(rows[2].RowState, kRowWaitingInstall);
    // One Tick both starts the waiting download and hands back the row to install, which is now
    // preparing.
    const auto installing = queues.Tick();  // one download starts, one install starts
    EXPECT_EQ(rows[6].RowState, kRowDownloading);
    EXPECT_EQ(tasks.added.back(), "http://d/6.zip -> /save/6.zip");
    ASSERT_EQ(installing, std::optional<std::size_t>(2));
    EXPECT_EQ(rows[2].RowState, kRowPreparing);

    // One install at a time.
    queues.OnDownloadFinished(0, true);
    // Row 2 is still installing, so row 0 must wait.
    EXPECT_EQ(queues.Tick(), std::nullopt);
    // Result 1 means done but needing a restart: the row stops being an offer (Kind 0) and takes
    // the server version as installed.
    queues.OnInstallFinished(2, 1);
    EXPECT_EQ(rows[2].RowState, kRowRestartNeeded);
    EXPECT_EQ(rows[2].Kind, 0);
    EXPECT_EQ(rows[2].InstalledVersion, "2.0");
    EXPECT_TRUE(queues.RestartNeeded());
    EXPECT_EQ(queues.Tick(), std::optional<std::size_t>(0));
    // Result 2 marks the install as failed.
    queues.OnInstallFinished(0, 2);
    EXPECT_EQ(rows[0].RowState, kRowInstallFailed);
    // A retry puts the row back in the install queue, so the next Tick returns it.
    queues.RetryInstall(0);
    EXPECT_EQ(rows[0].RowState, kRowWaitingInstall);
    EXPECT_EQ(queues.Tick(), std::optional<std::size_t>(0));
}

TEST(TDriverQueues, PauseResumeCancelAndDiskSpace) {
    auto rows = Rows(3);
    FakeTasks tasks;
    std::uint64_t free = 5000;
    TDriverQueues queues(rows, tasks, [&](const std::string&) { return free; });
    queues.StartDownload(1);
    // 41.6 percent rounds to 42, and 120.4 rounds to 120k/s.
    queues.OnProgress(1, 41.6, 120.4);
    EXPECT_EQ(LookOfRow(rows[1]).text, "42% 120k/s");
    queues.Pause(1);
    EXPECT_EQ(rows[1].RowState, kRowPaused);
    EXPECT_EQ(LookOfRow(rows[1]).text, "42% 已暂停");
    // A paused row resumes its own task rather than adding a new one.
    queues.StartDownload(1);  // resumes the same task
    EXPECT_EQ(tasks.added.size(), 1u);
    EXPECT_EQ(tasks.calls, (std::vector<std::string>{"pause 0", "resume 0"}));
    // Cancelling stops the task, frees the slot and returns the row to the state it started in.
    queues.CancelDownload(1);
    EXPECT_EQ(rows[1].RowState, kRowUpdate);  // an update row goes back to "升级"
    EXPECT_EQ(tasks.calls.back(), "stop 0");
    EXPECT_EQ(queues.ActiveDownloads(), 0u);

    // 999 free bytes are fewer than the 1000-byte driver, so the row becomes disk-full and no task
    // is added; 5000 bytes are enough.
    free = 999;
    queues.StartDownload(0);
    EXPECT_EQ(rows[0].RowState, kRowDiskFull);
    EXPECT_EQ(tasks.added.size(), 1u);

    // A failed download keeps its task's place for a retry.
    free = 5000;
    queues.StartDownload(2);
    // The failed row no longer counts as an active download.
    queues.OnDownloadFinished(2, false);
    EXPECT_EQ(rows[2].RowState, kRowDownloadFailed);
    EXPECT_EQ(queues.ActiveDownloads(), 0u);
}

TEST(TDriverQueues, CancellingAWaitingInstallEmptiesTheQueuesAtTheNextTick) {
    auto rows = Rows(4);
    FakeTasks tasks;
    TDriverQueues queues(rows, tasks, {});
    for (std::size_t i = 0; i < 4; ++i) queues.StartDownload(i);
    queues.OnDownloadFinished(0, true);
    queues.OnDownloadFinished(1, true);
    // Cancelling a waiting install only sets the mark. The next Tick then clears both queues and
    // returns every queued row to its starting state, while the cancelled row stays cancelled.
    queues.CancelWaitingInstall(0);
    EXPECT_EQ(rows[0].RowState, kRowInstallCancelled);
    EXPECT_TRUE(queues.QueuesInvalid());
    EXPECT_EQ(queues.Tick(), std::nullopt);  // no install starts while the mark is set
    EXPECT_FALSE(queues.QueuesInvalid());
    EXPECT_EQ(rows[1].RowState, kRowUpdate);
    EXPECT_EQ(rows[2].RowState, kRowMissing);
    EXPECT_EQ(rows[0].RowState, kRowInstallCancelled);
    EXPECT_EQ(queues.ActiveDownloads(), 0u);
    EXPECT_EQ(queues.WaitingInstalls(), 0u);
    EXPECT_EQ(queues.Tick(), std::nullopt);
}

}  // namespace
}  // namespace tessel::drivers
