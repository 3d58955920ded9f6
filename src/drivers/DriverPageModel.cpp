/*
 * Holds the state of the driver page apart from its widgets. This covers the offer and problem
 * rows of a scan, the TDriverQueues that run downloads and installs over the offer rows, and a
 * DownloadStatusStore that keeps paused download percentages by package path. A scan runs
 * ScanStarted, which pauses downloads and clears everything, then ScanFinished, which rebuilds the
 * rows and marks those with a stored percentage or a paused title as paused. Button handlers and
 * task callbacks find their row by position, task id or Index and hand the work to the queues,
 * writing or erasing stored percentages as they go. Tick reports the next row to install, a
 * restart question, and the moment all offers are done.
 */
#include "drivers/DriverPageModel.h"

#include <algorithm>

#include "base/Log.h"
#include "drivers/DeviceTypes.h"

namespace tessel::drivers {
namespace {

constexpr const char* kAllInstalledSummary =
    "您已经安装完成硬件所需要的驱动程序！如果您新增了硬件，可以点击重新扫描按钮进行扫描。";
constexpr const char* kRescanHint = "如果您刚刚又为电脑新增加了硬件，请点击右上角的＂重新扫描＂！";
constexpr const char* kAdvice = "安装驱动程序可以让硬件正常工作，建议您立刻进行安装！";

// A count padded with spaces for the summary, e.g. 3 gives " 3个 ".
std::string Count(int count) {
    return " " + std::to_string(count) + "个 ";
}

// States in which a download is running or can be resumed; a removed row in one of these has its
// stored percentage erased.
bool IsOpenDownload(std::int32_t state) {
    return state == kRowDownloading || state == kRowPaused || state == kRowWaitingDownload;
}

}  // namespace

// E.g. 150 gives 0, -7 gives -1, and the values 0 through 100 and -1 pass unchanged.
std::int32_t ClampDownloadStatus(std::int32_t stored) {
    if (stored > 100) return 0;
    if (stored < kNoDownloadStatus) return kNoDownloadStatus;
    return stored;
}

// The checks run in order, so a driver without WHQL gets the test label even when it is AMR. Only
// a driver that is both WHQL and AMR is compared with the maker, by a lower-cased substring search
// in the provider: maker "abc" with provider "ABC Corp" gives the official label.
std::string PackageLabelOf(const THardwareData& device, bool problem, const std::string& maker) {
    if (problem) return {};
    if (!device.IsWhql) return "测试版驱动，仅供参考";
    if (!device.IsAmr) return "兼容驱动，有一定风险";
    const std::string provider = LowerAscii(device.ServerProvider);
    const std::string name = LowerAscii(maker);
    return !name.empty() && provider.find(name) != std::string::npos ? "官方驱动包" : "公版驱动";
}

// m_queues is built over m_offers, which is declared before it and so exists first; the queues and
// the model then work on the same vector.
DriverPageModel::DriverPageModel(DriverDownloadTasks& tasks,
                                 std::function<std::uint64_t(const std::string& path)> freeBytes,
                                 DownloadStatusStore status, std::string maker, std::string productName)
    : m_queues(m_offers, tasks, std::move(freeBytes)),
      m_status(std::move(status)),
      m_maker(std::move(maker)),
      m_productName(std::move(productName)) {}

void DriverPageModel::PauseAllDownloads() {
    // Rows that have a task are noted before PauseAll is called, and only those have their
    // progress written to the store afterwards.
    std::vector<std::size_t> running;
    for (std::size_t i = 0; i < m_offers.size(); ++i) {
        if (m_queues.TaskOf(i)) running.push_back(i);
    }
    m_queues.PauseAll();
    for (const auto i : running) {
        if (m_status.write) m_status.write(m_offers[i].LocalPackage, m_offers[i].Progress);
    }
}

// Downloads are paused while m_offers still holds their rows, so their percentages can be written;
// only then are the queues and the rows cleared.
void DriverPageModel::ScanStarted() {
    PauseAllDownloads();
    m_queues.Clear();
    m_queues.ClearRestartNeeded();
    m_restartBeforeContinue = false;
    m_offers.clear();
    m_problems.clear();
    m_scanning = true;
    m_allDone = false;
    m_scanningDevice.clear();
}

void DriverPageModel::ScanFinished(DriverRows rows, bool networkFailed) {
    m_scanning = false;
    m_networkFailed = networkFailed;
    Rebuild(std::move(rows));
}

// Unlike ScanStarted, this neither calls ClearRestartNeeded nor resets m_restartBeforeContinue,
// and it leaves the scanning flag alone.
void DriverPageModel::ReplaceRows(DriverRows rows) {
    PauseAllDownloads();
    m_queues.Clear();
    Rebuild(std::move(rows));
}

void DriverPageModel::Rebuild(DriverRows rows) {
    TESSEL_TRACE("drivers", "AddDrivers");
    m_offers = std::move(rows.offers);
    m_problems = std::move(rows.problems);
    for (auto& row : m_offers) {
        row.PackageLabel = PackageLabelOf(row.Device, false, m_maker);
        // Kind 2 starts as an update row; any other Kind starts as a missing row.
        row.RowState = row.Kind == 2 ? kRowUpdate : kRowMissing;
        const auto stored = m_status.read ? ClampDownloadStatus(m_status.read(row.LocalPackage)) : kNoDownloadStatus;
        // A row comes back paused when the store holds a percentage for its package or the queues
        // remember its title as paused; a paused title with no stored percentage shows 0, because
        // -1 is raised to 0.
        if (stored != kNoDownloadStatus || m_queues.WasPaused(row.Title)) {
            row.RowState = kRowPaused;
            row.Progress = std::max(stored, 0);
            row.SpeedText = "已暂停";
        }
    }
    // Problem rows never carry a package label.
    for (auto& row : m_problems) row.PackageLabel.clear();
    m_allDone = false;
}

bool DriverPageModel::Busy() const {
    return m_queues.ActiveDownloads() > 0 || m_queues.WaitingDownloads() > 0 || m_queues.Installing();
}

// A rescan is allowed while downloads wait, but not while one runs or while an install is running.
bool DriverPageModel::CanRescan() const {
    return !m_scanning && !m_queues.Installing() && m_queues.ActiveDownloads() == 0;
}

// Fix-all is offered when any offer is missing, needs an update, is paused, or failed to download
// or install.
bool DriverPageModel::CanFixAll() const {
    if (m_scanning) return false;
    return std::any_of(m_offers.begin(), m_offers.end(), [](const TDriverUpdateData& row) {
        const auto s = row.RowState;
        return s == kRowMissing || s == kRowUpdate || s == kRowPaused || s == kRowDownloadFailed ||
               s == kRowInstallFailed;
    });
}

TDriverUpdateData* DriverPageModel::OfferByIndex(std::int32_t index) {
    const auto found = std::find_if(m_offers.begin(), m_offers.end(),
                                    [index](const TDriverUpdateData& row) { return row.Index == index; });
    return found == m_offers.end() ? nullptr : &*found;
}

// Gives the indices into m_offers of rows whose ScanKind equals kind.
std::vector<std::size_t> DriverPageModel::GroupRows(int kind) const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < m_offers.size(); ++i) {
        if (m_offers[i].ScanKind == kind) rows.push_back(i);
    }
    // The newest row of a group is drawn at its top.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Counts the group's rows whose Kind is still 1 or 2; rows of Kind 0 are listed but not counted,
// and a count of zero switches the header to its done label.
int DriverPageModel::OpenCount(int kind) const {
    return static_cast<int>(std::count_if(m_offers.begin(), m_offers.end(), [kind](const TDriverUpdateData& row) {
        return row.ScanKind == kind && (row.Kind == 1 || row.Kind == 2);
    }));
}

std::vector<DriverListLine> DriverPageModel::ListLines() const {
    std::vector<DriverListLine> lines;
    // Adds a group's header and then its rows; an empty group adds nothing, e.g. 2 open rows give
    // the counted label followed by "（ 2个 ）".
    const auto group = [&](DriverGroup which, int kind, const char* counted, const char* done, std::uint32_t colour) {
        const auto rows = GroupRows(kind);
        if (rows.empty()) return;
        const int open = OpenCount(kind);
        const std::string prefix = counted;
        lines.push_back(
            {true, which, open > 0 ? prefix + "（ " + std::to_string(open) + "个 ）" : std::string(done), colour, 0});
        for (const auto row : rows) lines.push_back({false, which, {}, 0, row});
    };
    group(DriverGroup::Install, 1, "未安装驱动的硬件", "未安装驱动的硬件（已全部安装）", 0xE08118);
    group(DriverGroup::Upgrade, 2, "可升级驱动的硬件", "可升级驱动的硬件（已全部安装）", 0x008000);
    if (!m_problems.empty()) {
        lines.push_back(
            {true, DriverGroup::Problem, "有问题的硬件（ " + std::to_string(m_problems.size()) + "个 ）", 0x808080, 0});
        // Problem rows are also listed last one first; counting down from size means a size of 0
        // adds none and i never wraps.
        for (std::size_t i = m_problems.size(); i-- > 0;) lines.push_back({false, DriverGroup::Problem, {}, 0, i});
    }
    return lines;
}

DriverSummary DriverPageModel::Summary() const {
    DriverSummary summary;
    // While scanning, only the first label and the empty panel are set.
    if (m_scanning) {
        summary.labels[0] = "正在扫描：" + m_scanningDevice;
        summary.emptyTitle = "正在扫描需要安装驱动的硬件";
        summary.emptyText = "正在扫描您的硬件设备以获取可以安装的驱动信息，请稍等。";
        return summary;
    }
    const int installs = OpenCount(1);
    const int upgrades = OpenCount(2);
    // The five labels fill from the left; unused slots stay empty strings.
    if (installs > 0 && upgrades > 0) {
        summary.labels = {"您共有", Count(installs), "硬件未安装驱动程序，", Count(upgrades),
                          std::string("硬件需要升级，") + kAdvice};
    } else if (installs > 0) {
        summary.labels = {"您共有", Count(installs), "硬件未安装驱动程序，", kAdvice, ""};
    } else if (upgrades > 0) {
        summary.labels = {"您共有", Count(upgrades), std::string("硬件需要升级，") + kAdvice, "", ""};
    } else {
        summary.labels[0] = kAllInstalledSummary;
        summary.allInstalled = true;
        // The empty panel appears only when there are no problem rows to list; its title depends
        // on whether any offer rows exist.
        if (m_problems.empty()) {
            summary.emptyTitle = m_offers.empty() ? "没有硬件设备需要安装驱动！" : "没有需要安装的驱动！";
            summary.emptyText = kRescanHint;
        }
    }
    return summary;
}

void DriverPageModel::Install(std::size_t row) {
    // Ignored during a scan or for a row past the end; a cancelled install goes back to its update
    // or missing state before the download starts again.
    if (m_scanning || row >= m_offers.size()) return;
    const auto state = m_offers[row].RowState;
    if (state == kRowInstallCancelled) {
        m_offers[row].RowState = m_offers[row].Kind == 2 ? kRowUpdate : kRowMissing;
    }
    m_queues.StartDownload(row);
}

void DriverPageModel::Pause(std::size_t row) {
    if (row >= m_offers.size()) return;
    m_queues.Pause(row);
}

void DriverPageModel::CancelDownload(std::size_t row) {
    if (row >= m_offers.size()) return;
    // The stored percentage is erased first, so a cancelled download is not brought back as paused
    // by the next Rebuild.
    if (m_status.erase) m_status.erase(m_offers[row].LocalPackage);
    m_queues.CancelDownload(row);
}

void DriverPageModel::Cancel(std::size_t row) {
    if (row >= m_offers.size()) return;
    // Only waiting rows are cancelled here; a row in any other state is left as it is.
    if (m_offers[row].RowState == kRowWaitingInstall) {
        m_queues.CancelWaitingInstall(row);
    } else if (m_offers[row].RowState == kRowWaitingDownload) {
        CancelDownload(row);
    }
}

void DriverPageModel::Retry(std::size_t row) {
    if (row >= m_offers.size()) return;
    // A failed install retries only the install; any other state, such as a failed download,
    // starts the download again.
    if (m_offers[row].RowState == kRowInstallFailed) {
        m_queues.RetryInstall(row);
    } else {
        m_queues.StartDownload(row);
    }
}

void DriverPageModel::FixAll() {
    if (m_scanning) return;
    // Install rows come before upgrade rows, each group from its top. Rows already downloading,
    // waiting, installing or finished are skipped, and Install itself turns a cancelled install
    // back into a row that can start.
    for (const int kind : {1, 2}) {
        for (const auto row : GroupRows(kind)) {
            const auto s = m_offers[row].RowState;
            const bool busy = s == kRowDownloading || s == kRowWaitingDownload || s == kRowInstalling ||
                              s == kRowWaitingInstall || s == kRowInstalled || s == kRowRestartNeeded ||
                              s == kRowBackingUp || s == kRowPreparing;
            if (!busy) Install(row);
        }
    }
}

std::optional<std::size_t> DriverPageModel::RowOfTask(int task) const {
    // A linear search for the row whose current task id is task; a task that no row owns gives
    // nothing.
    for (std::size_t i = 0; i < m_offers.size(); ++i) {
        if (m_queues.TaskOf(i) == task) return i;
    }
    return std::nullopt;
}

void DriverPageModel::OnProgress(int task, double percent, double kilobytesPerSecond) {
    const auto row = RowOfTask(task);
    // Progress counts only while the row is downloading, so reports that arrive after a pause or a
    // cancel are dropped.
    if (row && m_offers[*row].RowState == kRowDownloading) m_queues.OnProgress(*row, percent, kilobytesPerSecond);
}

void DriverPageModel::OnDownloadFinished(int task, bool success) {
    const auto row = RowOfTask(task);
    if (!row) return;  // a task stopped by a rescan or a cancel
    auto& data = m_offers[*row];
    // The queues see the result first; then a success erases the stored percentage, and a failure
    // stores the row's Progress so the download can come back paused.
    m_queues.OnDownloadFinished(*row, success);
    if (success) {
        if (m_status.erase) m_status.erase(data.LocalPackage);
    } else if (m_status.write) {
        m_status.write(data.LocalPackage, data.Progress);
    }
}

void DriverPageModel::OnInstallFinished(std::int32_t index, int result) {
    // Rows are found by the Index the install thread reports, and the first match is handed to the
    // queues.
    for (std::size_t i = 0; i < m_offers.size(); ++i) {
        if (m_offers[i].Index == index) {
            m_queues.OnInstallFinished(i, result);
            return;
        }
    }
    // The row went (a rescan); the queue is free again all the same.
    m_queues.InstallEnded();
}

DriverPageTick DriverPageModel::Tick() {
    DriverPageTick tick;
    tick.install = m_queues.Tick();
    const bool queuesEmpty =
        m_queues.ActiveDownloads() == 0 && m_queues.WaitingDownloads() == 0 && m_queues.WaitingInstalls() == 0;
    // The restart question is asked only when no install started this tick, every queue is empty,
    // nothing is installing and some install needs a restart; clearing the flag keeps later ticks
    // from asking again.
    if (!tick.install && queuesEmpty && !m_queues.Installing() && m_queues.RestartNeeded()) {
        m_queues.ClearRestartNeeded();
        tick.restartQuestion =
            m_restartBeforeContinue
                ? "设备驱动需要重启电脑后才能完成安装，请重启后再次运行" + m_productName + "后继续安装扫描到的驱动。"
                : "所选驱动都已安装完毕，部分驱动需要重新启动电脑后才能生效。需要立即重新启动吗？";
    }
    // All done is reported once until Rebuild or ScanStarted resets m_allDone. It needs at least
    // one offer, no problem rows, and every offer with Kind 0.
    if (!m_scanning && !m_allDone && !m_offers.empty() && m_problems.empty() &&
        std::all_of(m_offers.begin(), m_offers.end(), [](const TDriverUpdateData& row) { return row.Kind == 0; })) {
        m_allDone = true;
        tick.allDoneReached = true;
    }
    return tick;
}

bool DriverPageModel::RemoveDeviceRow(const std::string& hardwareId) {
    // Hardware ids are compared without regard to case.
    const auto same = [&](const TDriverUpdateData& row) { return EqualsNoCase(row.HardwareId, hardwareId); };
    const bool inOffers = std::any_of(m_offers.begin(), m_offers.end(), same);
    const bool inProblems = std::any_of(m_problems.begin(), m_problems.end(), same);
    if (!inOffers && !inProblems) return false;
    m_problems.erase(std::remove_if(m_problems.begin(), m_problems.end(), same), m_problems.end());
    // Searched from the end, so only the last offer row of the device is looked at. A row that is
    // being installed, or is installed, keeps its place; otherwise a stored percentage for an open
    // download is erased and the queues drop the row.
    for (std::size_t i = m_offers.size(); i-- > 0;) {
        if (!same(m_offers[i])) continue;
        const auto s = m_offers[i].RowState;
        const bool stays = s == kRowInstalling || s == kRowInstalled || s == kRowRestartNeeded || s == kRowBackingUp ||
                           s == kRowPreparing;
        if (!stays) {
            if (IsOpenDownload(s) && m_status.erase) m_status.erase(m_offers[i].LocalPackage);
            m_queues.EraseRow(i);
        }
        break;  // the last row of the device decides
    }
    return true;
}

}  // namespace tessel::drivers
