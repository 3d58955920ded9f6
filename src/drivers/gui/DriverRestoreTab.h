#pragma once
// The driver page's "驱动恢复" tab: the backup sets below the backup directory in a tree with
// check boxes (sets, then their entries), "恢复已选的驱动备份" and "删除已选的驱动备份", and the
// restore of a display driver that the display-driver recovery asks for.
//
// The list is read from disk when the tab is created by the page (Reload) and again after every
// change. A restore runs on a worker behind a progress form; the tab gets back to the GUI thread
// through queued calls. Destroying the tab stops and joins its worker.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "drivers/DriverBackupSets.h"
#include "drivers/TDriverBackupJob.h"
#include "drivers/gui/DriverProgressForm.h"

class QPushButton;
class QStackedLayout;
class QTreeWidget;

namespace tessel::drivers {

inline constexpr const char* kRestoreDoneTitle = "选择的硬件驱动备份已经恢复！";
inline constexpr const char* kRestoreDoneText =
    "您选择的硬件驱动备份已经恢复，如果系统出现驱动安装确认对话框，请按照提示操作。";
inline constexpr const char* kRestoreFailedTitle = "部分驱动备份未能恢复";
inline constexpr const char* kDeleteQuestion = "确定删除选择的驱动备份吗？";
inline constexpr const char* kDeleteDoneText = "选择的驱动备份已经删除完成！";

class DriverRestoreTab : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The backup directory; asked at each use, the options may have changed it.
        std::function<std::filesystem::path()> backupFolder;
        InfLocations locations;
        /// Fills an empty Platform of a set.
        bool is64Bit = true;
        /// Set while a restore runs (the new-device watch waits); may be null.
        std::atomic<bool>* restoring = nullptr;
        std::function<void(std::string_view title, std::string_view text)> inform;
        /// Asks a question; the answer arrives later, never in a nested loop.
        std::function<void(std::string_view text, std::function<void(bool yes)> answered)> ask;
        /// The display driver was put back: the page asks whether to restart.
        std::function<void()> displayRestored;
    };

    explicit DriverRestoreTab(Context context, QWidget* parent = nullptr);
    ~DriverRestoreTab() override;

    /// Reads the sets again and rebuilds the tree.
    void Reload();
    /// "恢复已选的驱动备份".
    void RestoreSelected();
    /// "删除已选的驱动备份": asks first.
    void DeleteSelected();
    /// Restores one display entry (display-driver recovery); `displayRestored` follows when it
    /// was put back (a restart question about a driver that is not back would mislead).
    void RestoreDisplayEntry(const TBackupData& entry);
    /// While an installation runs, the two action buttons are disabled.
    void SetInstallRunning(bool running);

    const std::vector<TBackupHeader>& Sets() const { return m_sets; }
    /// The ticked entries, set by set in list order.
    std::vector<TBackupData> TickedEntries() const;
    QTreeWidget* Tree() const { return m_tree; }
    /// The panel shown instead of the tree when there are no sets.
    QWidget* EmptyPanel() const { return m_empty; }
    bool Busy() const { return m_job != nullptr; }
    DriverProgressForm* ProgressForm() const { return m_progress.data(); }

private:
    void FillTree();
    void UpdateButtons();
    void StartRestore(std::vector<TBackupData> entries, bool display);
    void OnRestored(const JobSummary& summary, bool display);
    void DeleteTicked();

    Context m_context;
    std::atomic<bool> m_ownRestoring{false};
    std::vector<TBackupHeader> m_sets;
    bool m_installRunning = false;
    std::unique_ptr<TDriverBackupJob> m_job;
    QPointer<DriverProgressForm> m_progress;

    QStackedLayout* m_stack = nullptr;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_delete = nullptr;
};

}  // namespace tessel::drivers
