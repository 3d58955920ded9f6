#pragma once
// The driver management page ("驱动管理"): the tabs "驱动安装", "驱动备份" and "驱动恢复". The
// install tab lists the last driver scan in three groups (drivers missing, upgrades, problems)
// under a summary line, one panel per device with the buttons of its state; a 200 ms timer drives
// the downloads (up to six at once) and the installs (one at a time, each on its own thread with a
// backup first and a check of the device after it). The main window starts the scans and hands
// their outcome over; everything reaches the page on the GUI thread, which never waits.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "core/Clock.h"
#include "drivers/DriverPageModel.h"
#include "drivers/TDriverInstallRun.h"
#include "drivers/TDriverUpdateThread.h"
#include "drivers/gui/DriverBackupTab.h"
#include "drivers/gui/DriverRestoreTab.h"
#include "drivers/gui/TDriverPanel.h"
#include "net/TPDownWrapper.h"

class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tessel {
class TCommManager2;
}

namespace tessel::drivers {

class DeviceEnumerator;
class TDriverDownloadTasks;
class TDriverInstallThread;

enum class DriverTab { Install = 0, Backup = 1, Restore = 2 };

class TDrvUpdateFrame : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The devices as the driver library reads them (outlives the page).
        DeviceEnumerator* devices = nullptr;
        /// Where the download engine's library is and how it is opened (the page's own task manager).
        std::filesystem::path programFolder;
        CompanionLoader loadLibrary;
        Clock* clock = nullptr;
        /// Starts a driver scan (the main window's); false when one runs.
        std::function<bool()> startScan;
        /// The download folder with its trailing separator, and where packages are unpacked.
        std::function<std::string()> saveDirectory;
        std::filesystem::path unpackRoot;
        /// The install root, rights, backups of the install thread (the date is filled per install).
        std::function<InstallRunContext()> installContext;
        std::function<std::uint64_t(const std::string& path)> freeBytes;
        DownloadStatusStore downloadStatus;
        /// The computer maker's name (the "官方驱动包" label), asked at each scan.
        std::function<std::string()> maker;
        std::string productName;
        std::string forumUrl;
        /// The display adapter's instance id before its driver is replaced ("Driver"/"InstanceID").
        std::function<void(const std::string& instanceId)> rememberDisplay;
        /// Non-blocking message and question of the program.
        std::function<void(const std::string& title, const std::string& text)> inform;
        std::function<void(const std::string& question, std::function<void(bool yes)> answered)> ask;
        std::function<void(const std::string& url)> openUrl;
        /// "设置驱动下载目录": the options dialog on its driver page.
        std::function<void()> chooseSaveFolder;
        /// Restarts the computer (a failure is the caller's to tell).
        std::function<void()> restart;
        /// A failed row's "告知工作人员此问题" / "查看其他解决办法"; `reported` marks the row.
        std::function<void(const TDriverUpdateData& row, std::function<void()> reported)> reportFailure;
        std::function<void(const TDriverUpdateData& row)> showAdvice;
        /// The backup and restore tabs' facilities; a tab without them says it is not available.
        std::optional<DriverBackupTab::Context> backupTab;
        std::optional<DriverRestoreTab::Context> restoreTab;
    };

    explicit TDrvUpdateFrame(Context context, QWidget* parent = nullptr);
    ~TDrvUpdateFrame() override;

    /// "重新扫描": asks the main window to scan unless something downloads or installs.
    void StartScan();
    /// The main window's scan started / finished (the message 0x49F).
    void ScanStarted();
    void ScanFinished(const DriverScanOutcome& outcome);
    /// Where the scan tells the device it is asking about (callable on any thread, also after the
    /// page has gone); the summary shows it while the scan runs.
    std::function<void(const std::string& description)> ScanningDeviceSink() const;
    /// A device went away: its rows leave unless it is being installed.
    void RemoveDeviceRow(const std::string& hardwareId);
    /// New devices: the rows built again from the scan engine's candidates.
    void ReplaceRows(DriverRows rows);

    void ShowTab(DriverTab tab);
    DriverTab CurrentTab() const;
    /// "一键修复所有驱动问题".
    void FixAll();
    /// Downloads, waiting downloads or an install.
    bool Busy() const { return m_busy; }
    /// Rows still offering a driver.
    int OpenRows() const;

    DriverPageModel& Model() { return m_model; }
    std::vector<TDriverPanel*> Panels() const;
    QStringList ListTexts() const;
    QString SummaryText() const;
    QString EmptyTitle() const;
    QPushButton* FixAllButton() const { return m_fixAll; }
    QLabel* RescanLink() const { return m_rescan; }
    QWidget* TabButton(DriverTab tab) const;
    DriverBackupTab* BackupTab() const { return m_backupTab; }
    DriverRestoreTab* RestoreTab() const { return m_restoreTab; }
    /// One timer step, for tests that do not wait for the timer.
    void TimerTick();

signals:
    /// An install ended or the rows changed: the main window refreshes its driver badge.
    void RowsChanged(int openRows);
    /// The install tab's list was laid out again.
    void ListRebuilt();

private:
    DriverRows InSaveDirectory(DriverRows rows);
    void BuildHeader(QVBoxLayout* layout);
    void BuildInstallTab(QWidget* tab);
    void RebuildList();
    void RefreshRows();
    void RefreshSummary();
    void OnButton(std::int32_t index, RowButton button);
    void OnLink(std::int32_t index, bool problem);
    void StartInstall(std::size_t row);
    void InstallFinished(std::int32_t index, int result, const std::string& why);
    void SetColumnsFromHeader();
    std::size_t PositionOf(std::int32_t index) const;
    void AskRestart(const std::string& question);

    Context m_context;
    std::unique_ptr<TCommManager2> m_manager;
    std::unique_ptr<TDriverDownloadTasks> m_tasks;
    DriverPageModel m_model;
    std::unique_ptr<TDriverInstallThread> m_install;
    std::map<std::int32_t, std::string> m_why;
    DriverColumns m_columns;
    bool m_busy = false;
    struct ScanningDevice {
        std::mutex lock;
        std::string description;
    };
    std::shared_ptr<ScanningDevice> m_scanningDevice;

    QLabel* m_statusPicture = nullptr;
    std::vector<QLabel*> m_summary;
    QLabel* m_rescan = nullptr;
    QPushButton* m_fixAll = nullptr;
    std::vector<QPushButton*> m_tabButtons;
    QStackedWidget* m_tabs = nullptr;
    QHeaderView* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QProgressBar* m_scanning = nullptr;
    QPushButton* m_saveFolder = nullptr;
    DriverBackupTab* m_backupTab = nullptr;
    DriverRestoreTab* m_restoreTab = nullptr;
    std::vector<TDriverPanel*> m_panels;
    std::vector<QLabel*> m_headers;
    QTimer* m_timer = nullptr;
};

}  // namespace tessel::drivers
