#pragma once
// The disk-check tab of the benchmark page: a disk or partition chosen from the list is read
// block by block; the grid paints each block's class while the scan runs (the last 23 rows) and
// can be scrolled after it; the progress bar, the remaining time and the seven counts follow the
// scan. At the end the counts are reported, a backup is advised for a damaged disk, the scan map
// is kept (and compared with the last scan of the same disk), and the files over slow or failed
// blocks are listed. The worker hands its results over in batches by queued signal; stopping asks
// the worker to stop and returns at once.
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "core/Clock.h"
#include "diskcheck/BlockReader.h"
#include "diskcheck/CheckScan.h"
#include "diskcheck/DiskList.h"
#include "diskcheck/FileTrace.h"
#include "diskcheck/ScanMap.h"
#include "diskcheck/TCheckThread.h"

class QComboBox;
class QImage;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTimer;

namespace tessel {

class TDiskGrid;
class TDiskProgress;

class TFrmDiskCheck : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The list of disks and partitions; empty: this machine's (sysfs and mountinfo).
        std::function<std::vector<TDISKINFO>()> listDisks;
        /// Loop devices are listed too (disk images, tests).
        bool includeLoopDevices = false;
        /// Opens an entry's disk for reading; empty: the device node under /dev.
        OpenBlockReader openReader;
        /// Whether this user may read an entry's disk; empty: access(2) on the device node.
        std::function<bool(const TDISKINFO&)> mayRead;
        /// Times the reads and the remaining time; empty: the steady clock.
        Clock* clock = nullptr;
        /// Where the scan maps are kept; empty: none are kept or compared.
        std::filesystem::path scanMapFolder;
        /// The file extents and devices the trace asks for (the platform's by default) and how
        /// long it may walk a file system.
        FileTraceFacilities traceFacilities;
        std::chrono::milliseconds traceLimit{10000};
        /// The date written into a scan map ("yyyy-MM-dd HH:mm:ss"); empty: the local time.
        std::function<std::string()> now;
        /// The statistics ping of type "open" with this action ("p_disk1", "p_disk2", "p_smart").
        std::function<void(const std::string& action)> ping;
        /// The disk report at a scan's end: p0 … p6 = the counts of classes 1 … 7.
        std::function<void(const ClassCounts& counts)> sendDiskReport;
        /// The backup advice for a disk that looks damaged (a modal message in the program).
        std::function<void(const std::string& text)> adviseBackup;
        /// The disk health (SMART) window; empty: its button stays disabled.
        std::function<void()> openDiskHealth;
        /// The busy flag and the navigation lock while a scan runs.
        std::function<void(bool busy)> setBusy;
        std::function<void(bool locked)> lockNavigation;
        /// Asks where to save an export; `chosen` gets the path. Empty: a save dialog.
        std::function<void(const std::string& suggested, const std::string& filter,
                           std::function<void(const std::string& path)> chosen)>
            chooseSaveFile;
    };

    explicit TFrmDiskCheck(Context context, QWidget* parent = nullptr);
    /// Stops a running scan or trace and waits for it.
    ~TFrmDiskCheck() override;

    /// Reads the list again if it is still empty (the tab was opened).
    void FillListIfEmpty();
    bool Scanning() const { return m_scanning; }
    const CheckScan& Scan() const { return m_scan; }
    /// The report of the last scan that ended; nothing before one, or when the disk could not be
    /// opened.
    const std::optional<DiskReport>& LastReport() const { return m_report; }
    /// The files the last trace found; nothing while it runs or before one.
    const std::optional<FileTraceResult>& LastTrace() const { return m_trace; }
    /// Blocks slower than in the previous scan of the same range.
    const std::vector<SlowerBlock>& SlowerBlocks() const { return m_slower; }

    /// The whole scan as a picture: every row of the grid.
    QImage GridImage() const;

signals:
    /// Emitted on the worker's thread; received queued on the page's.
    void ResultsArrived(std::vector<tessel::BlockResult> results);
    void CheckEnded(tessel::CheckEnd end);
    void TraceFinished(tessel::FileTraceResult result);
    /// The scan (and the trace after it) is over: the page may be used again.
    void ScanFinished();

private:
    void FillList();
    void EntryChanged();
    void StartOrStop();
    void Start();
    void Stop();
    void OnResults(const std::vector<BlockResult>& results);
    void OnEnded(const CheckEnd& end);
    void OnTrace(const FileTraceResult& result);
    void StartTrace();
    void Refresh();
    void ShowRemaining();
    void ShowCounts();
    void SetStatus(const std::string& text);
    void SetUpScrollBar();
    void ExportCsv();
    void ExportPng();
    void ChooseSaveFile(const std::string& suggested, const std::string& filter,
                        std::function<void(const std::string& path)> chosen);
    ScanMap CurrentMap() const;
    const TDISKINFO* Selected() const;
    Clock& TheClock() const { return m_context.clock ? *m_context.clock : DefaultClock(); }

    Context m_context;
    std::vector<TDISKINFO> m_list;
    CheckScan m_scan;
    TDISKINFO m_scanned;
    bool m_scanning = false;
    bool m_stopping = false;
    std::unique_ptr<TCheckThread> m_worker;
    std::optional<DiskReport> m_report;
    std::optional<FileTraceResult> m_trace;
    std::vector<SlowerBlock> m_slower;
    std::jthread m_tracer;

    QComboBox* m_disks = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_smart = nullptr;
    QPushButton* m_exportCsv = nullptr;
    QPushButton* m_exportPng = nullptr;
    TDiskGrid* m_grid = nullptr;
    TDiskProgress* m_progress = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::array<QLabel*, 7> m_counts{};
    QLabel* m_left = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_compare = nullptr;
    QLabel* m_filesTitle = nullptr;
    QListWidget* m_files = nullptr;
    QTimer* m_refresh = nullptr;
    QTimer* m_leftTimer = nullptr;
};

}  // namespace tessel
