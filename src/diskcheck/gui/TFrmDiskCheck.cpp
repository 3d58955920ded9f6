/*
 * A page that lists disks, scans the chosen one and shows what it found. Start copies the entry,
 * starts a TCheckThread, and receives its batches and its end through queued signals on the GUI
 * thread. Batches are added to m_scan, and two timers redraw the grid, bar and counts and the time
 * left. OnEnded builds the report, compares the scan map with the stored one and saves it, then
 * StartTrace looks up files over slow blocks on a second jthread, and OnTrace shows them. Busy and
 * navigation locks are held from Start until one of three places emits ScanFinished.
 */
#include "diskcheck/gui/TFrmDiskCheck.h"

#include <fstream>
#include <sstream>

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "diskcheck/CheckGrid.h"
#include "diskcheck/DeviceBlockReader.h"
#include "diskcheck/DiskCheckRules.h"
#include "diskcheck/gui/TDiskGrid.h"
#include "diskcheck/gui/TDiskProgress.h"
#include "ui/QtText.h"
#include "ui/SaveDocument.h"

namespace tessel {
namespace {

// How often the grid, bar and counts are redrawn while scanning.
constexpr std::chrono::milliseconds kRefreshInterval{100};
// How often the time left is recomputed.
constexpr std::chrono::milliseconds kLeftInterval{1000};
constexpr int kGridLeft = 20;
constexpr int kGridTop = 52;

const char* const kDeepText = "#234374";
const char* const kGreyText = "#4A5A6E";

// The mount table that ReadDiskList uses to match devices with mount points.
std::string ReadMountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces each '/' in the device name, so "/dev/sda" becomes "_dev_sda" in a suggested file name.
std::string FileSizeSuffix(const TDISKINFO& entry) {
    std::string name = entry.device;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

}  // namespace

TFrmDiskCheck::TFrmDiskCheck(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    setObjectName("TFrmDiskCheck");
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    m_disks = new QComboBox(this);
    m_disks->setObjectName("cbbDisk");
    m_disks->setGeometry(kGridLeft, 12, 340, 26);
    // Any change of disk clears the page's scan state. EntryChanged itself does nothing while a
    // scan runs.
    connect(m_disks, &QComboBox::currentIndexChanged, this, [this] { EntryChanged(); });

    m_check = new QPushButton(Text("开始测试"), this);
    m_check->setObjectName("btnCheck");
    m_check->setGeometry(370, 12, 96, 26);
    connect(m_check, &QPushButton::clicked, this, [this] { StartOrStop(); });

    m_smart = new QPushButton(Text("查看健康状况"), this);
    m_smart->setObjectName("BtnViewSmartInfo");
    m_smart->setGeometry(474, 12, 104, 26);
    // Enabled only when a health page can be opened.
    m_smart->setEnabled(static_cast<bool>(m_context.openDiskHealth));
    connect(m_smart, &QPushButton::clicked, this, [this] {
        if (m_context.ping) m_context.ping("p_smart");
        if (m_context.openDiskHealth) m_context.openDiskHealth();
    });

    m_exportCsv = new QPushButton(Text("导出CSV"), this);
    m_exportCsv->setObjectName("btnExportCsv");
    m_exportCsv->setGeometry(600, 12, 84, 26);
    connect(m_exportCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    m_exportPng = new QPushButton(Text("导出图片"), this);
    m_exportPng->setObjectName("btnExportPng");
    m_exportPng->setGeometry(692, 12, 84, 26);
    connect(m_exportPng, &QPushButton::clicked, this, [this] { ExportPng(); });

    m_grid = new TDiskGrid(this);
    m_grid->setObjectName("pnlGrid");
    m_grid->move(kGridLeft, kGridTop);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName("scrlbrPos");
    m_scroll->setGeometry(kGridLeft + m_grid->width() + 2, kGridTop, 16, m_grid->height());
    m_scroll->setRange(0, 0);
    // One page step moves the grid by one full window of rows.
    m_scroll->setPageStep(kGridRows);
    m_scroll->setEnabled(false);
    // While scanning, Refresh chooses the visible rows, so the scroll bar only moves the grid
    // afterwards.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scanning) m_grid->Show(&m_scan.Classes(), static_cast<std::uint64_t>(value));
    });
    m_progress = new TDiskProgress(this);
    m_progress->setGeometry(m_scroll->geometry().right() + 8, kGridTop, 40, m_grid->height());

    // The legend with the seven counts, then the scan's texts and the files over slow blocks.
    const int right = m_progress->geometry().right() + 18;
    const int rightWidth = 800 - 12 - right;
    constexpr int kRow = 20;
    for (int i = 0; i < kResponseClasses; ++i) {
        const int top = kGridTop + i * kRow;
        auto* swatch = new QLabel(this);
        swatch->setGeometry(right, top + 4, 12, 12);
        swatch->setStyleSheet(QString("background:%1").arg(DiskClassColour(i + 1).name()));
        const ResponseClassInfo& info = ResponseClass(i + 1);
        auto* title = new QLabel(QString("%1  %2").arg(Text(info.title), Text(info.legend)), this);
        title->setGeometry(right + 18, top, 150, kRow);
        title->setStyleSheet(QString("color:%1").arg(kDeepText));
        // Label i shows the count at index i, next to the swatch for class i + 1.
        m_counts[static_cast<std::size_t>(i)] = new QLabel("0", this);
        m_counts[static_cast<std::size_t>(i)]->setObjectName(QString("lblCount%1").arg(i + 1));
        m_counts[static_cast<std::size_t>(i)]->setGeometry(right + 170, top, rightWidth - 170, kRow);
        m_counts[static_cast<std::size_t>(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    int top = kGridTop + kResponseClasses * kRow + 2;
    m_left = new QLabel(this);
    m_left->setObjectName("lblLeft");
    m_left->setGeometry(right, top, rightWidth, 18);
    top += 18;
    m_status = new QLabel(this);
    m_status->setObjectName("lblStatus");
    m_status->setWordWrap(true);
    m_status->setGeometry(right, top, rightWidth, 34);
    m_status->setStyleSheet(QString("color:%1").arg(kGreyText));
    top += 34;
    m_compare = new QLabel(this);
    m_compare->setObjectName("lblCompare");
    m_compare->setGeometry(right, top, rightWidth, 18);
    m_compare->setStyleSheet(QString("color:%1").arg(kDeepText));
    top += 20;
    m_filesTitle = new QLabel(Text("慢块和坏块所在的文件："), this);
    m_filesTitle->setGeometry(right, top, rightWidth, 18);
    top += 18;
    m_files = new QListWidget(this);
    m_files->setObjectName("lstFiles");
    // The file list runs down to 40 pixels below the grid's bottom edge.
    m_files->setGeometry(right, top, rightWidth, kGridTop + m_grid->height() + 40 - top);

    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshInterval);
    connect(m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
    m_leftTimer = new QTimer(this);
    m_leftTimer->setInterval(kLeftInterval);
    connect(m_leftTimer, &QTimer::timeout, this, [this] { ShowRemaining(); });

    // The worker and the tracer emit these from their own threads. Queued connections run the
    // slots on this object's thread, so scan state is only touched there.
    connect(this, &TFrmDiskCheck::ResultsArrived, this, &TFrmDiskCheck::OnResults, Qt::QueuedConnection);
    connect(this, &TFrmDiskCheck::CheckEnded, this, &TFrmDiskCheck::OnEnded, Qt::QueuedConnection);
    connect(this, &TFrmDiskCheck::TraceFinished, this, &TFrmDiskCheck::OnTrace, Qt::QueuedConnection);

    // Shows the empty state before any scan, so the grid always has a list to paint from.
    m_grid->Show(&m_scan.Classes(), 0);
    FillList();
}

TFrmDiskCheck::~TFrmDiskCheck() {
    // The worker and the tracer signal this object; they end before it goes.
    m_worker.reset();
    if (m_tracer.joinable()) {
        // The stop request reaches TraceFiles through the callback that StartTrace passes in.
        m_tracer.request_stop();
        m_tracer.join();
    }
}

void TFrmDiskCheck::FillList() {
    if (m_context.listDisks) {
        // A list provider in the context takes the place of reading the system's disk list.
        m_list = m_context.listDisks();
    } else {
        DiskListOptions options;
        options.includeLoopDevices = m_context.includeLoopDevices;
        m_list = ReadDiskList("/", ReadMountInfo(), options);
    }
    // Blocks the combo box's signals so clearing and refilling it does not call EntryChanged once
    // per item. EntryChanged then runs once, explicitly.
    const QSignalBlocker quiet(m_disks);
    m_disks->clear();
    for (const TDISKINFO& entry : m_list) m_disks->addItem(Text(DiskEntryText(entry)));
    if (!m_list.empty()) m_disks->setCurrentIndex(0);
    EntryChanged();
}

void TFrmDiskCheck::FillListIfEmpty() {
    // A refill is skipped during a scan.
    if (m_list.empty() && !m_scanning) FillList();
}

const TDISKINFO* TFrmDiskCheck::Selected() const {
    const int index = m_disks->currentIndex();
    // Returns null when the box is empty (index -1) or out of step with m_list.
    if (index < 0 || static_cast<std::size_t>(index) >= m_list.size()) return nullptr;
    return &m_list[static_cast<std::size_t>(index)];
}

void TFrmDiskCheck::EntryChanged() {
    // A scan's state must not be wiped while the scan is still filling it.
    if (m_scanning) return;
    m_scan.Reset();
    m_report.reset();
    m_trace.reset();
    m_slower.clear();
    m_scroll->setRange(0, 0);
    m_scroll->setEnabled(false);
    m_grid->Show(&m_scan.Classes(), 0);
    m_progress->Show(ScanProgressView{});
    m_left->clear();
    m_compare->clear();
    m_files->clear();
    ShowCounts();
    const TDISKINFO* entry = Selected();
    // A permission test from the context replaces MayReadDisk. With no entry, the check button
    // stays disabled.
    const bool allowed = entry != nullptr && (m_context.mayRead ? m_context.mayRead(*entry) : MayReadDisk(*entry));
    if (entry == nullptr) {
        SetStatus("没有找到可以检测的硬盘。");
    } else if (!allowed) {
        SetStatus("没有读取这块硬盘的权限：请以 root 身份运行，或把当前用户加入 disk 组后重新登录。");
    } else {
        SetStatus("");
    }
    // The check button is enabled only when the disk may be read.
    m_check->setEnabled(allowed);
    // Exports stay off until a scan has read blocks.
    m_exportCsv->setEnabled(false);
    m_exportPng->setEnabled(false);
}

void TFrmDiskCheck::StartOrStop() {
    if (m_scanning) {
        Stop();
    } else {
        Start();
    }
}

void TFrmDiskCheck::Start() {
    const TDISKINFO* entry = Selected();
    // Refuses while a tracer from the last scan has not been joined. Its OnTrace would otherwise
    // arrive during the new scan.
    if (entry == nullptr || m_tracer.joinable()) return;
    if (m_context.ping) m_context.ping("p_disk1");
    if (m_context.setBusy) m_context.setBusy(true);
    if (m_context.lockNavigation) m_context.lockNavigation(true);
    // A copy, so refilling the list cannot change the range being scanned or reported.
    m_scanned = *entry;
    // Must run before m_scanning is set, because EntryChanged returns at once while scanning.
    EntryChanged();  // the scan state starts empty
    m_smart->setEnabled(false);
    m_scanning = true;
    m_stopping = false;
    m_disks->setEnabled(false);
    m_scroll->setEnabled(false);
    m_check->setText(Text("停止扫描"));
    m_check->setEnabled(true);
    SetStatus("正在扫描，扫描只读取硬盘，不会写入任何数据。");

    TCheckThread::Handlers handlers;
    // Both handlers run on the worker thread and only emit, so the work happens on the GUI thread
    // through the queued connections.
    handlers.results = [this](std::vector<BlockResult> results) { emit ResultsArrived(std::move(results)); };
    handlers.ended = [this](const CheckEnd& end) { emit CheckEnded(end); };
    OpenBlockReader open =
        m_context.openReader ? m_context.openReader : [](const TDISKINFO& disk) { return OpenDeviceBlockReader(disk); };
    m_worker =
        std::make_unique<TCheckThread>(m_scanned, kCheckBlockSize, std::move(open), TheClock(), std::move(handlers));
    m_worker->Start();
    m_leftTimer->start();
    m_refresh->start();
}

void TFrmDiskCheck::Stop() {
    // m_stopping stops a second click from pinging and requesting again before the end arrives.
    if (!m_worker || m_stopping) return;
    if (m_context.ping) m_context.ping("p_disk2");
    m_stopping = true;
    m_worker->RequestStop();
    // The worker ends after its current read; its end message finishes the stop.
    m_check->setEnabled(false);
    m_check->setText(Text("正在停止"));
}

void TFrmDiskCheck::OnResults(const std::vector<BlockResult>& results) {
    // Only the data is updated; the refresh timer draws it.
    m_scan.Add(results);
}

void TFrmDiskCheck::OnEnded(const CheckEnd& end) {
    // The worker emits CheckEnded before its last step of clearing its running flag. Resetting
    // joins it, so that step is done before anything else here.
    m_worker.reset();  // its thread has done its last step
    m_refresh->stop();
    m_leftTimer->stop();
    m_scanning = false;
    // Runs after m_scanning is cleared, so the grid keeps its rows and SetUpScrollBar places them.
    Refresh();
    m_check->setText(Text("开始扫描"));
    m_left->clear();
    m_disks->setEnabled(true);
    SetUpScrollBar();
    m_smart->setEnabled(static_cast<bool>(m_context.openDiskHealth));
    m_check->setEnabled(true);

    // Gives nothing when the disk could not be opened. The else branch then picks the permission
    // message or the open error, releases the locks and finishes without a trace.
    m_report = CheckScan::ReportOf(end, m_scan.Counts());
    if (!m_report) {
        SetStatus(end.permissionDenied
                      ? "没有读取这块硬盘的权限：请以 root 身份运行，或把当前用户加入 disk 组后重新登录。"
                      : "无法打开这块硬盘（" + end.error + "），没有进行扫描。");
        if (m_context.setBusy) m_context.setBusy(false);
        if (m_context.lockNavigation) m_context.lockNavigation(false);
        emit ScanFinished();
        return;
    }
    std::string status = end.stopped ? "扫描已停止。" : "扫描完成。";
    if (end.deviceEnded) status += "硬盘在范围结束之前就结束了。";
    status += "共读取 " + std::to_string(m_scan.Blocks()) + " 块。";
    SetStatus(status);
    m_exportCsv->setEnabled(m_scan.Blocks() > 0);
    m_exportPng->setEnabled(m_scan.Blocks() > 0);

    // The scan map: compared with the last full scan of the same range, then kept.
    if (!m_context.scanMapFolder.empty() && m_scan.Blocks() > 0) {
        const ScanMapStore store(m_context.scanMapFolder);
        const ScanMap map = CurrentMap();
        // Previous runs before Save, so the new map is never compared with itself. A stopped scan
        // is compared but never saved, so a partial map does not replace the stored one.
        if (const auto previous = store.Previous(map)) {
            // The saved map is the older side of the comparison.
            m_slower = SlowerSince(*previous, map);
            m_compare->setText(
                Text("与上次扫描（" + previous->date + "）相比变慢的块：" + std::to_string(m_slower.size())));
        } else {
            m_compare->setText(Text("这是这块硬盘这一范围的第一次扫描。"));
        }
        if (!end.stopped && !store.Save(map)) m_compare->setText(m_compare->text() + Text("（扫描图没能保存）"));
    }

    // The report is sent whether or not a map was kept.
    if (m_context.sendDiskReport) m_context.sendDiskReport(m_report->counts);
    if (m_report->backupAdvice && m_context.adviseBackup) {
        m_context.adviseBackup("检测到您的硬盘有较多响应很慢或无法读取的区域，硬盘可能已经损坏，请尽快备份重要数据！");
    }
    // The trace step now owns finishing the scan: StartTrace or OnTrace emits ScanFinished.
    StartTrace();
}

void TFrmDiskCheck::StartTrace() {
    const std::vector<std::uint64_t> slow = m_scan.SlowBlocks();
    std::vector<std::pair<std::vector<TraceRange>, std::filesystem::path>> work;
    for (const TDISKINFO& partition : m_list) {
        // Whole disks and unmounted partitions are skipped; files can only be found under a mount
        // point.
        if (partition.isPhysical || partition.mountPoint.empty()) continue;
        // Converts the slow block numbers of the scanned range into ranges that fall inside this
        // partition.
        auto ranges = TraceRangesIn(m_scanned, slow, kCheckBlockSize, partition);
        if (!ranges.empty()) work.emplace_back(std::move(ranges), partition.mountPoint);
    }
    // With nothing to look up, the scan finishes here with a message saying whether there were no
    // slow blocks or none inside a mounted partition.
    if (work.empty()) {
        m_files->clear();
        m_files->addItem(Text(slow.empty() ? "没有响应慢或无法读取的块。" : "这些块不在已挂载的分区里。"));
        if (m_context.setBusy) m_context.setBusy(false);
        if (m_context.lockNavigation) m_context.lockNavigation(false);
        emit ScanFinished();
        return;
    }
    m_files->clear();
    m_files->addItem(Text("正在查找这些块上的文件..."));
    // Kept disabled until OnTrace, so no new scan or disk change starts during the lookup.
    m_check->setEnabled(false);
    m_disks->setEnabled(false);
    // The work list is moved in and the context values are copied, so the thread reads no page
    // state other than through emit.
    m_tracer = std::jthread([this, work = std::move(work), facilities = m_context.traceFacilities,
                             limit = m_context.traceLimit](const std::stop_token& stop) {
        FileTraceResult all;
        all.complete = true;
        for (const auto& [ranges, mountPoint] : work) {
            FileTraceResult one = TraceFiles(ranges, mountPoint, TheClock(), limit, facilities,
                                             [&stop] { return stop.stop_requested(); });
            all.filesExamined += one.filesExamined;
            // Completeness and known extents are combined with AND, so one partition that falls
            // short marks the whole result.
            all.complete = all.complete && one.complete;
            all.extentsKnown = all.extentsKnown && one.extentsKnown;
            for (auto& file : one.files) all.files.push_back(std::move(file));
        }
        emit TraceFinished(std::move(all));
    });
}

void TFrmDiskCheck::OnTrace(const FileTraceResult& result) {
    // The thread emits as its last step, so the join returns promptly. It also clears joinable,
    // which Start checks.
    if (m_tracer.joinable()) m_tracer.join();
    m_trace = result;
    m_files->clear();
    for (const TracedFile& file : result.files) {
        std::string blocks;
        // Lists at most four block numbers: blocks {3, 4, 9, 12, 40} show as "3,4,9,12,…".
        for (std::size_t i = 0; i < file.blocks.size() && i < 4; ++i) {
            blocks += (i ? "," : "") + std::to_string(file.blocks[i]);
        }
        if (file.blocks.size() > 4) blocks += ",…";
        auto* item = new QListWidgetItem(Text(file.path.string() + "  [块 " + blocks + "]"), m_files);
        // The full path is kept on the item separately from its display text.
        item->setData(Qt::UserRole, QString::fromStdString(file.path.string()));
        item->setToolTip(Text(file.path.string()));
    }
    if (!result.extentsKnown) {
        m_files->addItem(Text("这个文件系统不提供文件位置，无法列出文件。"));
    } else if (result.files.empty()) {
        m_files->addItem(Text("这些块上没有文件（空闲空间或文件系统自己的数据）。"));
    }
    if (!result.complete) m_files->addItem(Text("查找超时，列表可能不完整。"));
    m_check->setEnabled(true);
    m_disks->setEnabled(true);
    if (m_context.setBusy) m_context.setBusy(false);
    if (m_context.lockNavigation) m_context.lockNavigation(false);
    emit ScanFinished();
}

void TFrmDiskCheck::Refresh() {
    const std::uint64_t blocks = m_scan.Blocks();
    // During a scan the grid follows the rows LiveFirstRow picks for the current block count.
    if (m_scanning) m_grid->Show(&m_scan.Classes(), LiveFirstRow(blocks));
    m_progress->Show(ProgressOf(m_scanned.totalBytes, blocks));
    ShowCounts();
}

void TFrmDiskCheck::ShowRemaining() {
    // Needs the worker for its start time and at least one block to estimate from.
    if (!m_worker || m_scan.Blocks() == 0) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(TheClock().Now() - m_worker->StartTime());
    m_left->setText(
        Text("剩余: " + RemainingTimeText(RemainingSeconds(m_scanned.totalBytes, m_scan.Blocks(), elapsed))));
}

void TFrmDiskCheck::ShowCounts() {
    for (std::size_t i = 0; i < m_counts.size(); ++i) m_counts[i]->setText(QString::number(m_scan.Counts()[i]));
}

void TFrmDiskCheck::SetStatus(const std::string& text) {
    m_status->setText(Text(text));
}

void TFrmDiskCheck::SetUpScrollBar() {
    // After the scan, the scroll range and the starting position come from GridScrollAfterScan.
    // The grid is shown at that same position.
    const GridScroll scroll = GridScrollAfterScan(m_scan.Blocks());
    m_scroll->setRange(0, static_cast<int>(scroll.maximum));
    m_scroll->setEnabled(scroll.maximum > 0);
    m_scroll->setValue(static_cast<int>(scroll.position));
    m_grid->Show(&m_scan.Classes(), scroll.position);
}

ScanMap TFrmDiskCheck::CurrentMap() const {
    ScanMap map;
    map.model = m_scanned.model;
    map.serial = m_scanned.serial;
    map.device = m_scanned.device;
    // A time source in the context replaces the local clock; the format matches ScanMap's date
    // field.
    map.date =
        m_context.now ? m_context.now() : QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    map.startOffset = m_scanned.startOffset;
    map.endOffset = m_scanned.endOffset;
    // Must be the block size Start gave the worker, or offsets in the map and comparisons with
    // saved maps would not match the blocks read.
    map.blockSize = kCheckBlockSize;
    map.classes = m_scan.Classes();
    map.latencies = m_scan.Latencies();
    return map;
}

QImage TFrmDiskCheck::GridImage() const {
    return TDiskGrid::WholeScan(m_scan.Classes());
}

void TFrmDiskCheck::ChooseSaveFile(const std::string& suggested, const std::string& filter,
                                   std::function<void(const std::string& path)> chosen) {
    if (m_context.chooseSaveFile) {
        m_context.chooseSaveFile(suggested, filter, std::move(chosen));
        return;
    }
    // Takes the text after the last dot: "x.csv" gives "csv". With no dot, rfind's npos plus one
    // is 0 and the whole name is used.
    const std::string suffix = suggested.substr(suggested.rfind('.') + 1);
    AskWhereToSave(this, QStandardPaths::DesktopLocation, "保存扫描结果", suggested, filter, suffix, std::move(chosen));
}

void TFrmDiskCheck::ExportCsv() {
    if (m_scan.Blocks() == 0) return;
    // The CSV is built now and captured by value, so the file holds this scan even if the choice
    // completes later.
    const std::string csv = ScanMapCsv(CurrentMap());
    ChooseSaveFile("磁盘扫描_" + FileSizeSuffix(m_scanned) + ".csv", "CSV 文件 (*.csv)",
                   [this, csv](const std::string& path) {
                       if (!SaveDocument(path, csv)) SetStatus("无法保存文件：" + path);
                   });
}

void TFrmDiskCheck::ExportPng() {
    if (m_scan.Blocks() == 0) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is encoded into memory and passed on as bytes for SaveDocument.
    buffer.open(QIODevice::WriteOnly);
    GridImage().save(&buffer, "PNG");
    const std::string png(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ChooseSaveFile("磁盘扫描_" + FileSizeSuffix(m_scanned) + ".png", "PNG 图片 (*.png)",
                   [this, png](const std::string& path) {
                       if (!SaveDocument(path, png)) SetStatus("无法保存文件：" + path);
                   });
}

}  // namespace tessel
