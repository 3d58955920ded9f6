#pragma once
// The driver page without widgets: the rows of the last scan in their three groups, the summary
// line above them, the download and install queues the page's 200 ms timer drives, the one-key
// fix, the rows of a device that went away, and the downloads paused across scans and program
// runs (their percentages kept in the settings). The page calls in from its GUI thread and draws
// what the model says; tests drive it with fake tasks.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/DriverRows.h"
#include "drivers/TDriverQueues.h"

namespace tessel::drivers {

inline constexpr std::int32_t kNoDownloadStatus = -1;

/// Where each paused download's percentage survives the program (key: the row's package path).
struct DownloadStatusStore {
    std::function<std::int32_t(const std::string& package)> read;
    std::function<void(const std::string& package, std::int32_t percent)> write;
    std::function<void(const std::string& package)> erase;
};

/// A stored percentage as the rows take it: above 100 counts as 0, below -1 as absent.
std::int32_t ClampDownloadStatus(std::int32_t stored);

/// What a row's package label says: nothing for a problem row, else test, official, generic or
/// compatible driver. `maker` is the computer maker's name; an empty one matches no provider.
std::string PackageLabelOf(const THardwareData& device, bool problem, const std::string& maker);

enum class DriverGroup { Install, Upgrade, Problem };

/// One line of the install tab's list, from the top.
struct DriverListLine {
    bool header = false;
    DriverGroup group = DriverGroup::Install;
    std::string text;          ///< a header's label
    std::uint32_t colour = 0;  ///< a header's label colour, 0xRRGGBB
    std::size_t row = 0;       ///< a row's position in its list (offers, or problems for the problem group)
};

struct DriverSummary {
    std::array<std::string, 5> labels;
    bool allInstalled = false;  ///< the status picture shows "all fine"
    /// The panel shown in place of the list, when there is nothing to list (else empty).
    std::string emptyTitle;
    std::string emptyText;
};

struct DriverPageTick {
    std::optional<std::size_t> install;  ///< the offer row to install now ("准备安装")
    std::optional<std::string> restartQuestion;
    bool allDoneReached = false;
};

class DriverPageModel {
public:
    DriverPageModel(DriverDownloadTasks& tasks, std::function<std::uint64_t(const std::string& path)> freeBytes,
                    DownloadStatusStore status, std::string maker, std::string productName);

    /// A scan starts: downloads pause (their percentages kept), every row goes.
    void ScanStarted();
    /// The scan's rows arrive: rows of a paused download come back paused at their percentage.
    void ScanFinished(DriverRows rows, bool networkFailed);
    /// The rows built again for new devices, keeping the paused downloads.
    void ReplaceRows(DriverRows rows);
    /// The page goes: every download pauses and keeps its percentage.
    void PauseAllDownloads();

    bool Scanning() const { return m_scanning; }
    void SetScanningDevice(std::string description) { m_scanningDevice = std::move(description); }
    bool NetworkFailed() const { return m_networkFailed; }
    bool AllDone() const { return m_allDone; }
    /// Downloads active or waiting, or an installation running.
    bool Busy() const;
    bool CanRescan() const;
    bool CanFixAll() const;

    std::vector<TDriverUpdateData>& Offers() { return m_offers; }
    const std::vector<TDriverUpdateData>& Offers() const { return m_offers; }
    const std::vector<TDriverUpdateData>& Problems() const { return m_problems; }
    TDriverUpdateData* OfferByIndex(std::int32_t index);
    TDriverQueues& Queues() { return m_queues; }

    std::vector<DriverListLine> ListLines() const;
    DriverSummary Summary() const;
    RowLook LookOf(const TDriverUpdateData& row) const { return LookOfRow(row, m_networkFailed); }

    // The buttons of an offer row (its position in Offers()).
    void Install(std::size_t row);  ///< "安装", "升级", resume, and "重试" after a failed download
    void Pause(std::size_t row);
    void CancelDownload(std::size_t row);
    /// "取消": a waiting download is cancelled, a waiting install marks the queues invalid.
    void Cancel(std::size_t row);
    void Retry(std::size_t row);
    /// "一键修复所有驱动问题": every install row, then every upgrade row, from the top of the list.
    void FixAll();

    void OnProgress(int task, double percent, double kilobytesPerSecond);
    void OnDownloadFinished(int task, bool success);
    /// The install thread's verdict for the row with `index` (its Index field).
    void OnInstallFinished(std::int32_t index, int result);

    /// The 200 ms timer's work.
    DriverPageTick Tick();
    void SetMaker(std::string maker) { m_maker = std::move(maker); }
    /// Set when an install said the program must restart before it can go on.
    void SetRestartBeforeContinue() { m_restartBeforeContinue = true; }

    /// The device with this hardware id went away; false when it has no row. A row that is being
    /// installed, or was installed, stays.
    bool RemoveDeviceRow(const std::string& hardwareId);

private:
    void Rebuild(DriverRows rows);
    std::optional<std::size_t> RowOfTask(int task) const;
    std::vector<std::size_t> GroupRows(int kind) const;
    int OpenCount(int kind) const;

    std::vector<TDriverUpdateData> m_offers;
    std::vector<TDriverUpdateData> m_problems;
    TDriverQueues m_queues;
    DownloadStatusStore m_status;
    std::string m_maker;
    std::string m_productName;
    std::string m_scanningDevice;
    bool m_scanning = false;
    bool m_networkFailed = false;
    bool m_allDone = false;
    bool m_restartBeforeContinue = false;
};

}  // namespace tessel::drivers
