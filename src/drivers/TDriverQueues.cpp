/*
 * Tracks each driver row from offered through download to install, and turns a row's state into
 * the buttons and text the page draws. Rows are held by reference and addressed by index. Three
 * deques of indexes hold the running downloads (at most kMaxActiveDownloads), the downloads
 * waiting for a slot, and the rows waiting for the installer, while m_taskOf maps a row to its
 * download-engine task. StartDownload starts, resumes or queues a row, and OnDownloadFinished
 * moves a finished row to the install queue. Tick, run on the timer, starts one waiting download
 * and hands out at most one row to install; OnInstallFinished must follow before Tick hands out
 * another.
 */
#include "drivers/TDriverQueues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/Log.h"

namespace tessel::drivers {
namespace {

// Rounds to whole kilobytes with %.0f, so 12.6 gives "13k/s"; snprintf truncates to the buffer
// rather than writing past it.
std::string SpeedText(double kilobytesPerSecond) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.0fk/s", kilobytesPerSecond);
    return text;
}

// Erase-remove drops every copy of the row; a row not in the queue leaves it unchanged. Callers
// run it before push_back so a row is never queued twice.
void Leave(std::deque<std::size_t>& queue, std::size_t row) {
    queue.erase(std::remove(queue.begin(), queue.end(), row), queue.end());
}

// Progress 42 with SpeedText "13k/s" gives "42% 13k/s".
std::string ProgressText(const TDriverUpdateData& row) {
    return std::to_string(row.Progress) + "% " + row.SpeedText;
}

}  // namespace

// States without a case fall to default and give an empty look: no buttons, no bar, no text.
RowLook LookOfRow(const TDriverUpdateData& row, bool networkFailed) {
    RowLook look;
    // Advice is present when the service's reply filled InstallFailed for the device.
    const bool advice = !row.Device.InstallFailed.empty();
    switch (row.RowState) {
        case kRowMissing:
        case kRowInstallCancelled:
            look.buttons = {RowButton::Install};
            look.text = row.ServerVersion;
            break;
        case kRowUpdate:
            look.buttons = {RowButton::Upgrade};
            look.text = row.ServerVersion;
            break;
        case kRowDownloading:
            look.buttons = {RowButton::Pause, RowButton::CancelDownload};
            look.progressBar = true;
            look.text = ProgressText(row);
            break;
        case kRowPaused:
            look.buttons = {RowButton::Resume, RowButton::CancelDownload};
            look.progressBar = true;
            look.text = std::to_string(row.Progress) + "% 已暂停";
            break;
        case kRowWaitingDownload:
            look.buttons = {RowButton::Cancel};
            look.text = "等待下载";
            break;
        case kRowInstalling:
            look.progressBar = true;
            look.text = "正在安装";
            break;
        case kRowWaitingInstall:
            look.buttons = {RowButton::Cancel};
            look.progressBar = true;
            look.text = "等待安装";
            break;
        case kRowInstalled:
            look.text = "已安装";
            break;
        case kRowDownloadFailed:
            look.buttons = {RowButton::Retry};
            look.text = "下载失败，请检查您的网络连接";
            break;
        case kRowInstallFailed:
            look.buttons = {RowButton::Retry};
            look.text = "安装失败，";
            // Priority order: the service's advice link first, then the already-reported text, and
            // only otherwise the link to report.
            if (advice) {
                look.link = "查看其他解决办法";
            } else if (row.Reported != 0) {
                look.text += "已经将情况汇报给工作人员";
            } else {
                look.link = "告知工作人员此问题";
            }
            break;
        case kRowNoDriver:
            // SkipReason 1 and 2 are set by TDriverUpdate::QueryAndFilter for the dual-display
            // case and the CPU-feature case.
            if (row.Device.SkipReason == 1) {
                look.text = "您的系统不支持双显卡，无法安装此显卡的驱动";
            } else if (row.Device.SkipReason == 2) {
                look.text = "您的CPU不支持该设备，不需要安装驱动";
            } else if (networkFailed) {
                look.text = "网络故障，请稍后重新扫描";
            } else {
                look.text = "我们会尽快完善对此硬件的支持";
                // QueryCheck is filled while the query URL is built, so the code is shown only for
                // devices that were queried.
                if (!row.Device.QueryCheck.empty()) look.text += "，错误代码：" + row.Device.QueryCheck;
            }
            look.link = "到论坛求助";
            break;
        case kRowDiskFull:
            look.buttons = {RowButton::Retry};
            look.text = "下载失败，请检查您的磁盘可用空间";
            break;
        case kRowRestartNeeded:
            look.text = "重启后生效";
            break;
        case kRowBackingUp:
            look.progressBar = true;
            look.text = "正在备份";
            break;
        case kRowPreparing:
            look.progressBar = true;
            look.text = "准备安装";
            break;
        default:
            break;
    }
    return look;
}

// Rows and tasks are referenced, not owned, and must outlive the queues; an empty freeBytes turns
// the disk check off.
TDriverQueues::TDriverQueues(std::vector<TDriverUpdateData>& rows, DriverDownloadTasks& tasks,
                             std::function<std::uint64_t(const std::string& path)> freeBytes)
    : m_rows(rows), m_tasks(tasks), m_freeBytes(std::move(freeBytes)) {}

std::optional<int> TDriverQueues::TaskOf(std::size_t row) const {
    const auto found = m_taskOf.find(row);
    if (found == m_taskOf.end()) return std::nullopt;
    return found->second;
}

// Order matters: disk space first, then a free slot, and only then a running download.
void TDriverQueues::StartDownload(std::size_t index) {
    auto& row = m_rows.at(index);
    if (row.LocalPackage.empty()) return;  // no plain package name: nothing to download to
    // Compared as signed: with 50 MB free and a DriverSize of 80 MB the row becomes kRowDiskFull
    // and no queue changes.
    if (m_freeBytes && static_cast<std::int64_t>(m_freeBytes(row.LocalPackage)) < row.DriverSize) {
        row.RowState = kRowDiskFull;
        return;
    }
    // With six downloads running, the row goes to the back of the waiting queue; Tick starts it
    // once a slot frees.
    if (m_active.size() >= kMaxActiveDownloads) {
        row.RowState = kRowWaitingDownload;
        Leave(m_waiting, index);
        m_waiting.push_back(index);
        TESSEL_TRACE("drivers", "同时下载达到上限,进入下载队列:" << row.Title << " 排队下载数量:" << m_waiting.size());
        return;
    }
    row.RowState = kRowDownloading;
    // The row leaves both queues before it joins m_active, so a repeated start never counts it
    // twice against the limit.
    Leave(m_waiting, index);
    Leave(m_active, index);
    m_active.push_back(index);
    // A paused row keeps its task in m_taskOf and is resumed; any other row gets a new task.
    if (const auto task = TaskOf(index)) {
        m_tasks.ResumeTask(*task);
    } else {
        m_taskOf[index] = m_tasks.AddTask(row.DownloadUrl, row.LocalPackage);
    }
}

void TDriverQueues::OnProgress(std::size_t index, double percent, double kilobytesPerSecond) {
    auto& row = m_rows.at(index);
    // Clamped, then rounded: 99.6 gives 100, -3 gives 0, 150 gives 100. The row's state is not
    // touched.
    row.Progress = static_cast<std::int32_t>(std::lround(std::clamp(percent, 0.0, 100.0)));
    row.SpeedText = SpeedText(kilobytesPerSecond);
}

void TDriverQueues::OnDownloadFinished(std::size_t index, bool success) {
    auto& row = m_rows.at(index);
    // The slot frees on success and on failure alike, so Tick can start a waiting download.
    Leave(m_active, index);
    if (success) {
        TESSEL_TRACE("drivers", "下载完成:" << row.Title);
        row.RowState = kRowWaitingInstall;
        TESSEL_TRACE("drivers", "开始安装:" << row.Title);
        Leave(m_installQueue, index);
        m_installQueue.push_back(index);
        // Once downloaded, the title no longer counts as paused, and the task mapping is dropped
        // so a later start adds a new task.
        m_pausedTitles.erase(row.Title);
        m_taskOf.erase(index);
    } else {
        // On failure the task mapping stays, so a retry through StartDownload resumes that task.
        row.RowState = kRowDownloadFailed;
    }
}

void TDriverQueues::Pause(std::size_t index) {
    auto& row = m_rows.at(index);
    // Only a downloading row pauses. Its task mapping is kept for the resume, its slot is freed,
    // and its title is recorded for WasPaused.
    if (row.RowState != kRowDownloading) return;
    row.RowState = kRowPaused;
    if (const auto task = TaskOf(index)) m_tasks.PauseTask(*task);
    Leave(m_active, index);
    m_pausedTitles.insert(row.Title);
    row.SpeedText = "已暂停";
}

// Every row with a task mapping becomes paused, whatever its state, and its task is stopped, not
// paused. With the mappings cleared, the next StartDownload adds a fresh task.
void TDriverQueues::PauseAll() {
    for (auto& [index, task] : m_taskOf) {
        m_tasks.StopTask(task);
        auto& row = m_rows.at(index);
        m_pausedTitles.insert(row.Title);
        row.RowState = kRowPaused;
        row.SpeedText = "已暂停";
    }
    m_taskOf.clear();
    m_active.clear();
}

// The row leaves the running and waiting downloads only; its state and any install-queue place are
// left as they are.
void TDriverQueues::StopDownload(std::size_t index) {
    if (const auto task = TaskOf(index)) m_tasks.StopTask(*task);
    m_taskOf.erase(index);
    Leave(m_active, index);
    Leave(m_waiting, index);
}

void TDriverQueues::CancelDownload(std::size_t index) {
    auto& row = m_rows.at(index);
    // A Kind 2 row goes back to offering an upgrade; every other Kind goes back to offering an
    // install.
    row.RowState = row.Kind == 2 ? kRowUpdate : kRowMissing;
    StopDownload(index);
    m_pausedTitles.erase(row.Title);
}

void TDriverQueues::CancelWaitingInstall(std::size_t index) {
    auto& row = m_rows.at(index);
    // Only the state changes here; the queues are emptied by the next Tick, which sees m_invalid.
    if (row.RowState != kRowWaitingInstall) return;
    row.RowState = kRowInstallCancelled;
    m_invalid = true;
}

void TDriverQueues::RetryInstall(std::size_t index) {
    auto& row = m_rows.at(index);
    if (row.RowState != kRowInstallFailed) return;
    // Reported is reset, so a repeated failure offers the report link again.
    row.Reported = 0;
    row.RowState = kRowWaitingInstall;
    Leave(m_installQueue, index);
    m_installQueue.push_back(index);
}

std::optional<std::size_t> TDriverQueues::Tick() {
    // An invalid tick does only the reset and hands out nothing; downloads and installs resume
    // from the next tick.
    if (m_invalid) {
        // Every open download and waiting install is cancelled, then the queues start afresh.
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const auto state = m_rows[i].RowState;
            const bool open = state == kRowDownloading || state == kRowPaused || state == kRowWaitingDownload ||
                              state == kRowWaitingInstall;
            // Only rows of Kind 1 or 2 are cancelled; CancelDownload also stops their tasks. Rows
            // of any other Kind keep their state.
            if ((m_rows[i].Kind == 1 || m_rows[i].Kind == 2) && open) CancelDownload(i);
        }
        m_waiting.clear();
        m_active.clear();
        m_installQueue.clear();
        m_invalid = false;
        return std::nullopt;
    }
    // At most one waiting download starts per tick.
    if (m_active.size() < kMaxActiveDownloads && !m_waiting.empty()) {
        const auto next = m_waiting.front();
        m_waiting.pop_front();
        TESSEL_TRACE("drivers", "定时检测到可以开始下载:" << m_rows.at(next).Title);
        // StartDownload may still mark the row disk-full instead of starting it.
        StartDownload(next);
    }
    // m_installing stays set until OnInstallFinished or InstallEnded, so only one row is handed
    // out for install at a time.
    if (!m_installQueue.empty() && !m_installing) {
        const auto next = m_installQueue.front();
        m_installQueue.pop_front();
        m_installing = true;
        m_rows.at(next).RowState = kRowPreparing;
        return next;
    }
    return std::nullopt;
}

void TDriverQueues::OnInstallFinished(std::size_t index, int result) {
    auto& row = m_rows.at(index);
    // Results 0 and 1 both count as installed: Kind becomes 0 and InstalledVersion takes the
    // server version. Result 1 also sets m_restartNeeded until ClearRestartNeeded. Any other value
    // is a failure.
    if (result == 0 || result == 1) {
        row.RowState = result == 0 ? kRowInstalled : kRowRestartNeeded;
        if (result == 1) m_restartNeeded = true;
        row.Kind = 0;
        row.InstalledVersion = row.ServerVersion;
    } else {
        row.RowState = kRowInstallFailed;
    }
    m_installing = false;
}

// Tasks are not stopped here. m_installing, m_restartNeeded and the paused titles survive.
void TDriverQueues::Clear() {
    m_taskOf.clear();
    m_active.clear();
    m_waiting.clear();
    m_installQueue.clear();
    m_invalid = false;
}

void TDriverQueues::EraseRow(std::size_t index) {
    // The row leaves every queue while the indexes still name it; only then is it erased and the
    // later indexes shifted.
    StopDownload(index);
    Leave(m_installQueue, index);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto* queue : {&m_active, &m_waiting, &m_installQueue}) {
        for (auto& row : *queue) {
            // Erasing row 2 turns a queue {1, 3, 5} into {1, 2, 4}.
            if (row > index) --row;
        }
    }
    std::map<std::size_t, int> moved;
    // Map keys cannot be changed in place, so the map is rebuilt. The erased row's own key is
    // already gone, so no two keys collide.
    for (const auto& [row, task] : m_taskOf) moved[row > index ? row - 1 : row] = task;
    m_taskOf = std::move(moved);
}

}  // namespace tessel::drivers
