#pragma once
// The driver page's "驱动备份" tab: the devices whose drivers can be backed up, grouped by device
// type in a tree with check boxes, and the actions around it ("选择全部", "取消选择", "刷新",
// "备份已选的驱动", "打开驱动备份目录", "设置驱动备份目录").
//
// The candidates are read at the first visit (Activate) from the inventory the page handed over,
// or by enumerating the devices when there is none yet; "刷新" enumerates them again. Enumeration
// and backup run on a worker behind a progress form; the tab gets back to the GUI thread through
// queued calls. Destroying the tab stops and joins its worker.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "drivers/BackupPlan.h"
#include "drivers/DeviceEnumerator.h"
#include "drivers/TDriverBackupJob.h"
#include "drivers/gui/DriverProgressForm.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessel::drivers {

inline constexpr const char* kBackupDoneTitle = "选择的硬件驱动备份完毕！";
inline constexpr const char* kBackupDoneText =
    "您选择的硬件驱动文件已经备份完成。你可以通过恢复驱动功能来恢复已备份的驱动。";

class DriverBackupTab : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The backup directory; asked at each use, the options may have changed it.
        std::function<std::filesystem::path()> backupFolder;
        BackupContext backup;
        /// Reads the devices (required); it outlives the tab.
        DeviceEnumerator* enumerator = nullptr;
        /// Makes the devices it reads into inventory records (called on the GUI thread).
        MakeRecordFunction makeRecord;
        /// The free bytes at a folder; empty: the file system's (platform/Volumes.h).
        FreeBytesFunction freeBytes;
        /// Today as "yyyymmdd"; empty: the local date.
        std::function<std::string()> today;
        std::function<void(std::string_view title, std::string_view text)> inform;
        std::function<void(const std::filesystem::path& folder)> openFolder;
        /// "设置驱动备份目录": the page opens the options on its driver page.
        std::function<void()> chooseFolder;
    };

    explicit DriverBackupTab(Context context, QWidget* parent = nullptr);
    ~DriverBackupTab() override;

    /// The inventory records of the driver scan; used by the first visit instead of enumerating
    /// again.
    void SetInventory(std::vector<THardwareData> devices);
    /// The first visit builds the candidate list and fills the tree (later calls do nothing).
    void Activate();
    /// "刷新": enumerates the devices again and rebuilds the tree.
    void Refresh();
    /// "选择全部" / "取消选择".
    void SelectAll(bool ticked);
    /// "备份已选的驱动".
    void BackupSelected();
    /// While an installation runs, "刷新" and "备份已选的驱动" are disabled.
    void SetInstallRunning(bool running);

    const std::vector<THardwareData>& Candidates() const { return m_candidates; }
    /// The candidates whose nodes are ticked, in candidate order.
    std::vector<THardwareData> TickedDevices() const;
    QTreeWidget* Tree() const { return m_tree; }
    /// A worker runs (its progress form is open).
    bool Busy() const { return m_job != nullptr; }
    DriverProgressForm* ProgressForm() const { return m_progress.data(); }

signals:
    /// A backup has ended; the restore list should be read again.
    void BackupFinished();

private:
    void FillTree();
    void UpdateButtons();
    void OpenProgress(const char* title, const char* text, const char* countFormat, int total);
    void CloseProgress();
    void OnRefreshed();
    void OnBackedUp(const JobSummary& summary);

    Context m_context;
    std::optional<std::vector<THardwareData>> m_inventory;
    std::vector<THardwareData> m_candidates;
    /// Filled by the refresh worker; read once its end has reached the GUI thread.
    std::vector<THardwareData> m_refreshed;
    bool m_activated = false;
    bool m_installRunning = false;
    std::unique_ptr<TDriverBackupJob> m_job;
    QPointer<DriverProgressForm> m_progress;

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_selectNone = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_chooseFolder = nullptr;
};

}  // namespace tessel::drivers
