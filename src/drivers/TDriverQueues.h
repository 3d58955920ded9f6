#pragma once
// The driver page's rows from offered to installed, without widgets: each row's state with the
// buttons and text it shows, up to six downloads at once with the rest waiting, and one install
// at a time. The page calls in from its GUI thread (buttons, the download engine's callbacks
// once they reached that thread, its 200 ms timer) and draws what the rows say.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/DriverRows.h"

namespace tessel::drivers {

inline constexpr int kMaxActiveDownloads = 6;

enum RowStateValue : std::int32_t {
    kRowMissing = 0,
    kRowUpdate = 1,
    kRowDownloading = 2,
    kRowPaused = 3,
    kRowWaitingDownload = 4,
    kRowInstalling = 5,
    kRowWaitingInstall = 6,
    kRowInstalled = 7,
    kRowDownloadFailed = 8,
    kRowInstallFailed = 9,
    kRowNoDriver = 10,
    kRowDiskFull = 11,
    kRowInstallCancelled = 12,
    kRowRestartNeeded = 13,
    kRowBackingUp = 14,
    kRowPreparing = 15,
};

enum class RowButton { Install, Upgrade, Pause, Resume, CancelDownload, Cancel, Retry };

struct RowLook {
    std::vector<RowButton> buttons;
    bool progressBar = false;
    std::string text;
    std::string link;  ///< the link after the text ("查看其他解决办法", "告知工作人员此问题", "到论坛求助")
};

/// What a row shows in its state. `networkFailed`: the last scan could not reach the service.
RowLook LookOfRow(const TDriverUpdateData& row, bool networkFailed = false);

/// The download task manager as the rows use it.
class DriverDownloadTasks {
public:
    virtual ~DriverDownloadTasks() = default;
    virtual int AddTask(const std::string& url, const std::string& destination) = 0;
    virtual void PauseTask(int task) = 0;
    virtual void ResumeTask(int task) = 0;
    virtual void StopTask(int task) = 0;
};

class TDriverQueues {
public:
    /// `freeBytes` tells the free space of the drive that holds a path.
    TDriverQueues(std::vector<TDriverUpdateData>& rows, DriverDownloadTasks& tasks,
                  std::function<std::uint64_t(const std::string& path)> freeBytes);

    /// Install, upgrade, download, retry, and the one-key fix for each row.
    void StartDownload(std::size_t index);
    void OnProgress(std::size_t index, double percent, double kilobytesPerSecond);
    void OnDownloadFinished(std::size_t index, bool success);
    void Pause(std::size_t index);
    /// A rescan stops every download; the rows come back paused.
    void PauseAll();
    void CancelDownload(std::size_t index);
    /// "取消" on a row waiting for the installer: the queues are emptied at the next tick.
    void CancelWaitingInstall(std::size_t index);
    /// Retry of a failed install: the row goes back to the end of the install queue.
    void RetryInstall(std::size_t index);
    /// One timer tick: at most one waiting download starts and at most one install; the row to
    /// install now (its state is "准备安装"), if any.
    std::optional<std::size_t> Tick();
    /// The install thread's outcome (0 installed, 1 restart needed, 2 failed).
    void OnInstallFinished(std::size_t index, int result);

    /// A new row list replaces the old one: the queues and tasks are forgotten (stop the tasks
    /// first with PauseAll); the paused titles stay.
    void Clear();
    /// Row `index` leaves the list: its download stops, it leaves every queue, and the rows after it
    /// move up by one.
    void EraseRow(std::size_t index);
    bool WasPaused(const std::string& title) const { return m_pausedTitles.count(title) != 0; }
    void ClearRestartNeeded() { m_restartNeeded = false; }
    /// The install of a row no longer listed ended: the next one may start.
    void InstallEnded() { m_installing = false; }

    std::size_t ActiveDownloads() const { return m_active.size(); }
    std::size_t WaitingDownloads() const { return m_waiting.size(); }
    std::size_t WaitingInstalls() const { return m_installQueue.size(); }
    bool Installing() const { return m_installing; }
    bool RestartNeeded() const { return m_restartNeeded; }
    bool QueuesInvalid() const { return m_invalid; }
    std::optional<int> TaskOf(std::size_t row) const;

private:
    void StopDownload(std::size_t index);

    std::vector<TDriverUpdateData>& m_rows;
    DriverDownloadTasks& m_tasks;
    std::function<std::uint64_t(const std::string&)> m_freeBytes;
    std::deque<std::size_t> m_active;
    std::deque<std::size_t> m_waiting;
    std::deque<std::size_t> m_installQueue;
    std::set<std::string> m_pausedTitles;
    std::map<std::size_t, int> m_taskOf;
    bool m_installing = false;
    bool m_restartNeeded = false;
    bool m_invalid = false;
};

}  // namespace tessel::drivers
