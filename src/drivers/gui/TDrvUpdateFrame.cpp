/*
 * Hosts the driver page: a header with a status picture, summary labels, three tab buttons, a
 * rescan link and a fix-all button, above a stack of tabs whose first one lists driver rows. The
 * rows live in m_model, which drives downloads through m_tasks and m_manager. This widget turns
 * the model's list lines into group headers and TDriverPanel rows, and redraws them from the model
 * on each change. A 200 ms timer polls the model: it copies the device being scanned, starts the
 * install the model hands back in a TDriverInstallThread, asks about restarting, and stops itself
 * once the model reports all done. Scan start and finish, row replacement and install results
 * arrive through public calls or queued callbacks, and each of them restarts the timer.
 */
#include "drivers/gui/TDrvUpdateFrame.h"

#include <chrono>
#include <ctime>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Log.h"
#include "drivers/TDriverDownloadTasks.h"
#include "drivers/TDriverInstallThread.h"
#include "net/TCommManager2.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/SkinPictures.h"

namespace tessel::drivers {
namespace {

// Interval of TimerTick; each tick stops the timer and starts it again only while the model still
// has work.
constexpr int kTimerMilliseconds = 200;
constexpr int kHeaderHeight = 30;
// Five column titles; the first four widths come from m_columns.edges and the last takes what is
// left of m_columns.width.
const char* const kColumnTitles[] = {"硬件名称", "设备类型", "驱动大小", "可安装的驱动版本", "操作"};

// Local date as eight digits in the order year, month, day; it is stamped into the context of each
// install.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    (void)std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// Group header line: bold text in the line's own colour over a light grey band, at the fixed
// header height.
QLabel* GroupHeader(const DriverListLine& line, QWidget* parent) {
    auto* label = new QLabel(Text(line.text), parent);
    label->setObjectName("lblGroupHeader");
    label->setFixedHeight(kHeaderHeight);
    label->setContentsMargins(12, 0, 0, 0);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0xF9, 0xF9, 0xF9));
    palette.setColor(QPalette::WindowText, QColor::fromRgb(line.colour));
    label->setPalette(palette);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Looks like a link; clicks are wired separately through OnClick, and the disabled style greys it
// out while it is disabled.
QLabel* LinkLabel(const char* text, QWidget* parent, const char* name) {
    auto* label = PlainLabel(text, parent, name);
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet("QLabel { color: #0033cc; text-decoration: underline; } QLabel:disabled { color: #999999; }");
    return label;
}

}  // namespace

// m_tasks is built on *m_manager and m_model on *m_tasks, so these members rely on being declared
// in this order. The manager's callbacks are posted to this widget's thread with a queued
// invokeMethod.
TDrvUpdateFrame::TDrvUpdateFrame(Context context, QWidget* parent)
    : QWidget(parent),
      m_context(std::move(context)),
      m_manager(std::make_unique<TCommManager2>(
          CommManager2Context{m_context.programFolder,
                              [self = QPointer<TDrvUpdateFrame>(this)](std::function<void()> call) {
                                  // The QPointer drops a call that arrives after the frame is
                                  // destroyed, instead of invoking it on a dead object.
                                  if (self)
                                      QMetaObject::invokeMethod(self.data(), std::move(call), Qt::QueuedConnection);
                              },
                              m_context.loadLibrary})),
      m_tasks(std::make_unique<TDriverDownloadTasks>(
          *m_manager,
          [this](int task, bool success) {
              // Each download result or progress step updates the model first, then redraws every
              // row.
              m_model.OnDownloadFinished(task, success);
              RefreshRows();
          },
          [this](int task, double percent, double speed) {
              m_model.OnProgress(task, percent, speed);
              RefreshRows();
          })),
      m_model(*m_tasks, m_context.freeBytes, m_context.downloadStatus, {}, m_context.productName),
      m_scanningDevice(std::make_shared<ScanningDevice>()) {
    setObjectName("pnlDrvUpdate");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    BuildHeader(layout);

    m_tabs = new QStackedWidget(this);
    auto* install = new QWidget(m_tabs);
    BuildInstallTab(install);
    m_tabs->addWidget(install);
    // Backup and restore tabs exist only when the context gives their settings; otherwise a notice
    // label takes the slot, so each stack index still matches its DriverTab value.
    if (m_context.backupTab) {
        m_backupTab = new DriverBackupTab(*m_context.backupTab, m_tabs);
        m_tabs->addWidget(m_backupTab);
    } else {
        m_tabs->addWidget(PlainLabel("驱动备份在这个版本中不可用。", m_tabs, "lblNoTab"));
    }
    if (m_context.restoreTab) {
        m_restoreTab = new DriverRestoreTab(*m_context.restoreTab, m_tabs);
        m_tabs->addWidget(m_restoreTab);
    } else {
        m_tabs->addWidget(PlainLabel("驱动恢复在这个版本中不可用。", m_tabs, "lblNoTab"));
    }
    // A finished backup makes the restore tab reload, so the new set shows up there.
    if (m_backupTab != nullptr && m_restoreTab != nullptr) {
        connect(m_backupTab, &DriverBackupTab::BackupFinished, m_restoreTab, &DriverRestoreTab::Reload);
    }
    layout->addWidget(m_tabs, 1);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &TDrvUpdateFrame::TimerTick);
    // Shows the install tab, builds the list from the model's current state and starts polling.
    ShowTab(DriverTab::Install);
    RebuildList();
    m_timer->start();
}

// The timer is stopped first so no tick starts an install during teardown; downloads are paused
// before the reset joins the install thread.
TDrvUpdateFrame::~TDrvUpdateFrame() {
    m_timer->stop();
    m_model.PauseAllDownloads();
    m_install.reset();  // stops the re-check wait and joins
}

void TDrvUpdateFrame::BuildHeader(QVBoxLayout* layout) {
    auto* top = new QHBoxLayout();
    top->setSpacing(4);
    m_statusPicture = new QLabel(this);
    m_statusPicture->setObjectName("imgStatus");
    m_statusPicture->setFixedSize(48, 48);
    top->addWidget(m_statusPicture);
    top->addSpacing(6);
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("lblSummary%1").arg(i));
        m_summary.push_back(label);
        top->addWidget(label);
    }
    top->addStretch(1);
    layout->addLayout(top);

    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(2);
    for (const char* caption : {"驱动安装", "驱动备份", "驱动恢复"}) {
        auto* button = new QPushButton(Text(caption), this);
        button->setCheckable(true);
        // The button index equals the DriverTab value, so the captions must stay in the order of
        // the tab stack: install, backup, restore.
        button->setObjectName(QString("btnTab%1").arg(m_tabButtons.size()));
        const auto tab = static_cast<DriverTab>(m_tabButtons.size());
        connect(button, &QPushButton::clicked, this, [this, tab] { ShowTab(tab); });
        m_tabButtons.push_back(button);
        tabs->addWidget(button);
    }
    tabs->addStretch(1);
    m_rescan = LinkLabel("重新扫描", this, "lblRescan");
    // The handler checks isEnabled() itself, so a click while the link is disabled starts nothing.
    OnClick(m_rescan, [this] {
        if (m_rescan->isEnabled()) StartScan();
    });
    tabs->addWidget(m_rescan);
    tabs->addSpacing(10);
    m_fixAll = new QPushButton(Text("一键修复所有驱动问题"), this);
    m_fixAll->setObjectName("btnFixAll");
    connect(m_fixAll, &QPushButton::clicked, this, &TDrvUpdateFrame::FixAll);
    tabs->addWidget(m_fixAll);
    layout->addLayout(tabs);
}

void TDrvUpdateFrame::BuildInstallTab(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A header-only model: the QHeaderView draws column titles above the scroll area, with no
    // table view attached.
    auto* columns = new QStandardItemModel(0, 5, tab);
    for (int i = 0; i < 5; ++i) columns->setHorizontalHeaderItem(i, new QStandardItem(Text(kColumnTitles[i])));
    m_header = new QHeaderView(Qt::Horizontal, tab);
    m_header->setObjectName("hdrColumns");
    m_header->setModel(columns);
    m_header->setSectionsMovable(false);
    m_header->setStretchLastSection(true);
    m_header->setFixedHeight(26);
    // Section widths are the differences of consecutive edges. For example, edges 200, 300, 380
    // and 520 with width 600 give sections of 200, 100, 80, 140 and 80.
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        m_header->resizeSection(i, m_columns.edges[static_cast<std::size_t>(i)] - left);
        left = m_columns.edges[static_cast<std::size_t>(i)];
    }
    m_header->resizeSection(4, m_columns.width - left);
    // Dragging a header section rewrites m_columns and pushes the new columns to each panel.
    connect(m_header, &QHeaderView::sectionResized, this, [this] { SetColumnsFromHeader(); });
    layout->addWidget(m_header);

    auto* body = new QStackedWidget(tab);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName("sbDrivers");
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list = new QWidget(m_scroll);
    m_list->setObjectName("pnlDriverList");
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(1);
    m_scroll->setWidget(m_list);
    body->addWidget(m_scroll);
    // Scrolling the list sideways shifts the header by the same offset, so each title stays above
    // its column.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &QHeaderView::setOffset);

    m_empty = new QWidget(body);
    m_empty->setObjectName("pnlEmpty");
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    m_emptyTitle = PlainLabel("", m_empty, "lblEmptyTitle");
    QFont big = m_emptyTitle->font();
    // The font size may be set in points or in pixels; whichever is set is scaled by 1.4. In
    // integer pixels this is 7/5, so 12 px becomes 16.
    if (big.pointSizeF() > 0) {
        big.setPointSizeF(big.pointSizeF() * 1.4);
    } else {
        big.setPixelSize(big.pixelSize() * 7 / 5);
    }
    big.setBold(true);
    m_emptyTitle->setFont(big);
    m_emptyText = PlainLabel("", m_empty, "lblEmptyText");
    m_scanning = new QProgressBar(m_empty);
    m_scanning->setObjectName("pbScanning");
    // A range of 0..0 makes the bar an endless busy indicator; RefreshSummary shows it only while
    // a scan runs.
    m_scanning->setRange(0, 0);
    m_scanning->setFixedWidth(240);
    m_scanning->setTextVisible(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_emptyTitle, m_emptyText, m_scanning}) {
        empty->addWidget(widget, 0, Qt::AlignHCenter);
    }
    empty->addStretch(2);
    body->addWidget(m_empty);
    layout->addWidget(body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 6, 0, 0);
    m_saveFolder = new QPushButton(Text("设置驱动下载目录"), tab);
    m_saveFolder->setObjectName("btnSaveFolder");
    connect(m_saveFolder, &QPushButton::clicked, this, [this] {
        if (m_context.chooseSaveFolder) m_context.chooseSaveFolder();
    });
    bottom->addStretch(1);
    bottom->addWidget(m_saveFolder);
    layout->addLayout(bottom);
}

void TDrvUpdateFrame::ShowTab(DriverTab tab) {
    m_tabs->setCurrentIndex(static_cast<int>(tab));
    // The backup tab lists its devices at its first visit.
    if (tab == DriverTab::Backup && m_backupTab != nullptr) m_backupTab->Activate();
    for (std::size_t i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setChecked(i == static_cast<std::size_t>(tab));
}

// Relies on the stack order matching the DriverTab values.
DriverTab TDrvUpdateFrame::CurrentTab() const {
    return static_cast<DriverTab>(m_tabs->currentIndex());
}

QWidget* TDrvUpdateFrame::TabButton(DriverTab tab) const {
    return m_tabButtons.at(static_cast<std::size_t>(tab));
}

// Acts only when the model allows a rescan. The context's startScan does the work, and the scan
// reports back through ScanStarted, ScanningDeviceSink and ScanFinished.
void TDrvUpdateFrame::StartScan() {
    if (!m_model.CanRescan()) return;
    if (m_context.startScan) m_context.startScan();
}

// Clears the last scanned device under the shared lock, forgets the stored failure reasons, and
// disables the controls that change rows or leave the install tab. ScanFinished enables them
// again.
void TDrvUpdateFrame::ScanStarted() {
    m_model.ScanStarted();
    {
        std::lock_guard lock(m_scanningDevice->lock);
        m_scanningDevice->description.clear();
    }
    m_why.clear();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_rescan, m_fixAll, m_saveFolder, TabButton(DriverTab::Backup), TabButton(DriverTab::Restore)}) {
        widget->setEnabled(false);
    }
    ShowTab(DriverTab::Install);
    RebuildList();
    m_timer->start();
}

// The returned function holds the shared_ptr, not this widget, so it stays usable after the frame
// is gone; TimerTick reads the description under the same lock.
std::function<void(const std::string&)> TDrvUpdateFrame::ScanningDeviceSink() const {
    return [shared = m_scanningDevice](const std::string& description) {
        std::lock_guard lock(shared->lock);
        shared->description = description;
    };
}

// Also refreshes the model's maker before the rows are placed.
DriverRows TDrvUpdateFrame::InSaveDirectory(DriverRows rows) {
    if (m_context.maker) m_model.SetMaker(m_context.maker());
    if (!m_context.saveDirectory) return rows;
    // The download folder is the one set now, created when missing.
    const std::string folder = m_context.saveDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Only the file name of each package is kept and appended to the folder text as it stands. For
    // example, folder /d/ and package /old/x.exe give /d/x.exe.
    for (auto& row : rows.offers) {
        if (!row.LocalPackage.empty())
            row.LocalPackage = folder + std::filesystem::path(row.LocalPackage).filename().string();
    }
    return rows;
}

// The network message appears only while the frame is visible; the log line is written either way.
void TDrvUpdateFrame::ScanFinished(const DriverScanOutcome& outcome) {
    m_model.ScanFinished(InSaveDirectory(outcome.rows), outcome.networkFailed);
    if (outcome.networkFailed) {
        TESSEL_WARN("drivers", "driver scan could not reach the service");
        if (isVisible() && m_context.inform) {
            m_context.inform("检测驱动更新失败！", "因为网络故障无法从服务器获取驱动更新信息。");
        }
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_rescan, m_fixAll, m_saveFolder, TabButton(DriverTab::Backup), TabButton(DriverTab::Restore)}) {
        widget->setEnabled(true);
    }
    RebuildList();
    m_timer->start();
    // Listeners get the count of offers still open, as counted by OpenRows.
    emit RowsChanged(OpenRows());
}

void TDrvUpdateFrame::ReplaceRows(DriverRows rows) {
    m_model.ReplaceRows(InSaveDirectory(std::move(rows)));
    RebuildList();
    m_timer->start();
    emit RowsChanged(OpenRows());
}

// The timer restarts whether or not a row was found; the list is rebuilt only when one was
// removed.
void TDrvUpdateFrame::RemoveDeviceRow(const std::string& hardwareId) {
    m_timer->stop();
    if (m_model.RemoveDeviceRow(hardwareId)) RebuildList();
    m_timer->start();
}

// Counts offers whose Kind is 1 or 2; problem rows are never counted.
int TDrvUpdateFrame::OpenRows() const {
    int open = 0;
    for (const auto& row : m_model.Offers()) open += (row.Kind == 1 || row.Kind == 2) ? 1 : 0;
    return open;
}

std::vector<TDriverPanel*> TDrvUpdateFrame::Panels() const {
    return m_panels;
}

// Panels and headers go through deleteLater, so they are destroyed after control returns to the
// event loop; the layout items are then dropped so the list layout starts empty.
void TDrvUpdateFrame::RebuildList() {
    for (auto* panel : m_panels) panel->deleteLater();
    for (auto* header : m_headers) header->deleteLater();
    m_panels.clear();
    m_headers.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) delete item;

    for (const auto& line : m_model.ListLines()) {
        if (line.header) {
            auto* header = GroupHeader(line, m_list);
            m_headers.push_back(header);
            m_listLayout->addWidget(header);
            continue;
        }
        const bool problem = line.group == DriverGroup::Problem;
        // line.row indexes Problems or Offers, depending on the line's group.
        const auto& row = problem ? m_model.Problems()[line.row] : m_model.Offers()[line.row];
        auto* panel = new TDriverPanel(row, problem, m_list);
        panel->SetColumns(m_columns);
        connect(panel, &TDriverPanel::ButtonClicked, this, &TDrvUpdateFrame::OnButton);
        connect(panel, &TDriverPanel::LinkClicked, this, &TDrvUpdateFrame::OnLink);
        m_panels.push_back(panel);
        m_listLayout->addWidget(panel);
    }
    // The trailing stretch keeps the rows at the top. The minimum width makes the scroll area show
    // a horizontal bar when the columns are wider than the view.
    m_listLayout->addStretch(1);
    m_list->setMinimumWidth(m_columns.width);
    RefreshRows();
    emit ListRebuilt();
}

// Redraws each panel from the model without rebuilding the list. Problem panels are matched by row
// Index, offer panels through OfferByIndex, and offers also get any stored failure reason from
// m_why.
void TDrvUpdateFrame::RefreshRows() {
    for (auto* panel : m_panels) {
        if (panel->IsProblem()) {
            for (const auto& row : m_model.Problems()) {
                if (row.Index == panel->RowIndex()) panel->Show(row, m_model.LookOf(row), {});
            }
            continue;
        }
        if (const auto* row = m_model.OfferByIndex(panel->RowIndex())) {
            const auto why = m_why.find(row->Index);
            panel->Show(*row, m_model.LookOf(*row), why == m_why.end() ? std::string() : why->second);
        }
    }
    // Group headers count what is still open.
    const auto lines = m_model.ListLines();
    // Headers are paired with header lines by position, so this relies on the list's shape being
    // unchanged since RebuildList.
    std::size_t header = 0;
    for (const auto& line : lines) {
        if (line.header && header < m_headers.size()) m_headers[header++]->setText(Text(line.text));
    }
    RefreshSummary();
}

void TDrvUpdateFrame::RefreshSummary() {
    const auto summary = m_model.Summary();
    for (std::size_t i = 0; i < m_summary.size(); ++i) {
        const QString text = Text(summary.labels[i]);
        // The counts (" 2个 ") stand out in bold orange.
        const bool count = text.startsWith(' ') && text.endsWith(QString::fromUtf8("个 "));
        m_summary[i]->setText(text);
        m_summary[i]->setVisible(!text.isEmpty());
        SetColour(m_summary[i], count ? 0x1881E0 : 0x000000);
        QFont font = m_summary[i]->font();
        font.setBold(count);
        m_summary[i]->setFont(font);
    }
    // The all-ok picture is shown only when every row is installed and no scan runs.
    m_statusPicture->setPixmap(QPixmap::fromImage(
        SkinPicture(summary.allInstalled && !m_model.Scanning() ? "drv_icon_allok" : "drv_icon_installable")));
    // A non-empty emptyTitle from the model puts the empty page in place of the scroll area.
    const bool empty = !summary.emptyTitle.empty();
    m_emptyTitle->setText(Text(summary.emptyTitle));
    m_emptyText->setText(Text(summary.emptyText));
    m_scanning->setVisible(m_model.Scanning());
    auto* body = qobject_cast<QStackedWidget*>(m_empty->parentWidget());
    body->setCurrentWidget(empty ? m_empty : static_cast<QWidget*>(m_scroll));
}

// Pairs the list lines in order with the built headers and panels; a panel contributes its title's
// tooltip when set, otherwise the title's shown text.
QStringList TDrvUpdateFrame::ListTexts() const {
    QStringList texts;
    std::size_t panel = 0;
    std::size_t header = 0;
    for (const auto& line : m_model.ListLines()) {
        if (line.header) {
            if (header < m_headers.size()) texts << m_headers[header++]->text();
        } else if (panel < m_panels.size()) {
            const auto* title = m_panels[panel++]->findChild<QLabel*>("lblTitle");
            texts << (title->toolTip().isEmpty() ? title->text() : title->toolTip());
        }
    }
    return texts;
}

QString TDrvUpdateFrame::SummaryText() const {
    QString text;
    for (auto* label : m_summary) text += label->text();
    return text;
}

QString TDrvUpdateFrame::EmptyTitle() const {
    return m_empty->isVisibleTo(this) ? m_emptyTitle->text() : QString();
}

// Returns the offer's position, or Offers().size() when no offer has that Index; callers treat
// that value as not found.
std::size_t TDrvUpdateFrame::PositionOf(std::int32_t index) const {
    const auto& offers = m_model.Offers();
    for (std::size_t i = 0; i < offers.size(); ++i) {
        if (offers[i].Index == index) return i;
    }
    return offers.size();
}

void TDrvUpdateFrame::OnButton(std::int32_t index, RowButton button) {
    const auto row = PositionOf(index);
    // A click carrying an unknown index, such as one from a panel of a row that has since gone, is
    // ignored.
    if (row >= m_model.Offers().size()) return;
    // Install, Upgrade and Resume all go to the model's Install. Retry also forgets the stored
    // failure reason, so the row redraws without it.
    switch (button) {
        case RowButton::Install:
        case RowButton::Upgrade:
        case RowButton::Resume:
            m_model.Install(row);
            break;
        case RowButton::Pause:
            m_model.Pause(row);
            break;
        case RowButton::CancelDownload:
            m_model.CancelDownload(row);
            break;
        case RowButton::Cancel:
            m_model.Cancel(row);
            break;
        case RowButton::Retry:
            m_why.erase(index);
            m_model.Retry(row);
            break;
    }
    // The timer is restarted so the next tick can act on the change.
    m_timer->start();
    RefreshRows();
}

// Picks the action by the row: a row with no driver opens the forum page, and a row whose device
// carries install-failure advice shows that advice. Any other row opens the failure report, whose
// callback marks the offer reported.
void TDrvUpdateFrame::OnLink(std::int32_t index, bool problem) {
    const TDriverUpdateData* row = nullptr;
    if (problem) {
        for (const auto& candidate : m_model.Problems()) {
            if (candidate.Index == index) row = &candidate;
        }
    } else {
        row = m_model.OfferByIndex(index);
    }
    if (row == nullptr) return;
    if (row->RowState == kRowNoDriver) {
        if (m_context.openUrl) m_context.openUrl(m_context.forumUrl);
    } else if (!row->Device.InstallFailed.empty()) {
        if (m_context.showAdvice) m_context.showAdvice(*row);
    } else if (m_context.reportFailure) {
        QPointer<TDrvUpdateFrame> self(this);
        // The report may finish after the frame is gone, and the QPointer check drops the callback
        // then; the offer is looked up again by Index because its position can change.
        m_context.reportFailure(*row, [self, index] {
            if (!self) return;
            if (auto* reported = self->m_model.OfferByIndex(index)) reported->Reported = 1;
            self->RefreshRows();
        });
    }
}

// TimerTick enables the button again according to CanFixAll.
void TDrvUpdateFrame::FixAll() {
    m_fixAll->setEnabled(false);
    m_model.FixAll();
    m_timer->start();
    RefreshRows();
}

// Reverses the setup in BuildInstallTab by summing section sizes into right edges. For example,
// sizes 200, 100, 80, 140 and 80 give edges 200, 300, 380 and 520 and a width of 600.
void TDrvUpdateFrame::SetColumnsFromHeader() {
    int right = 0;
    for (int i = 0; i < 4; ++i) {
        right += m_header->sectionSize(i);
        m_columns.edges[static_cast<std::size_t>(i)] = right;
    }
    m_columns.width = right + m_header->sectionSize(4);
    m_list->setMinimumWidth(m_columns.width);
    for (auto* panel : m_panels) panel->SetColumns(m_columns);
}

// Stopped at entry and started again at the end only while the model has work, so the timer idles
// once all is done.
void TDrvUpdateFrame::TimerTick() {
    m_timer->stop();
    const bool installing = m_model.Queues().Installing();
    for (const auto tab : {DriverTab::Backup, DriverTab::Restore}) {
        // Backup and restore stay disabled while an install or a scan runs.
        TabButton(tab)->setEnabled(!installing && !m_model.Scanning());
    }
    if (m_backupTab != nullptr) m_backupTab->SetInstallRunning(installing);
    if (m_restoreTab != nullptr) m_restoreTab->SetInstallRunning(installing);
    // Copies the latest description written through ScanningDeviceSink, under the shared lock.
    if (m_model.Scanning()) {
        std::lock_guard lock(m_scanningDevice->lock);
        m_model.SetScanningDevice(m_scanningDevice->description);
    }
    // The tick may hand back one offer position to install and a restart question to ask.
    const auto tick = m_model.Tick();
    if (tick.install) StartInstall(*tick.install);
    m_busy = m_model.Busy();
    if (tick.restartQuestion) AskRestart(*tick.restartQuestion);
    m_fixAll->setEnabled(m_model.CanFixAll());
    m_rescan->setEnabled(m_model.CanRescan());
    RefreshRows();
    if (m_model.AllDone()) {
        m_busy = false;
        return;  // the timer stays stopped until something new happens
    }
    m_timer->start();
}

// Replaces any previous install thread, whose reset joins it, and starts a new one for the offer
// at this position. Without devices or a clock, the row fails at once with a reason.
void TDrvUpdateFrame::StartInstall(std::size_t position) {
    const auto& row = m_model.Offers()[position];
    if (m_context.devices == nullptr || m_context.clock == nullptr) {
        InstallFinished(row.Index, kInstallFailed, "无法读取设备，驱动管理不可用");
        return;
    }
    InstallRunContext context = m_context.installContext ? m_context.installContext() : InstallRunContext{};
    context.date = Today();
    QPointer<TDrvUpdateFrame> self(this);
    InstallThreadHooks hooks;
    // The thread hooks post back to the frame's thread with queued calls and check the QPointer
    // there, so a phase change or result that arrives after the frame is gone is dropped.
    hooks.phase = [self](std::int32_t index, std::int32_t state) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, index, state] {
                if (!self) return;
                if (auto* changed = self->m_model.OfferByIndex(index)) changed->RowState = state;
                self->RefreshRows();
            },
            Qt::QueuedConnection);
    };
    hooks.finished = [self](std::int32_t index, int result, const std::string& why) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, index, result, why] {
                if (self) self->InstallFinished(index, result, why);
            },
            Qt::QueuedConnection);
    };
    hooks.rememberDisplay = m_context.rememberDisplay;
    TESSEL_TRACE("drivers", "install of " << row.Title << " starts");
    m_install.reset();
    m_install = std::make_unique<TDriverInstallThread>(*m_context.devices, *m_context.clock, std::move(context),
                                                       m_context.unpackRoot, row, std::move(hooks));
}

void TDrvUpdateFrame::InstallFinished(std::int32_t index, int result, const std::string& why) {
    m_install.reset();  // its last act was to tell us
    // A reason is kept only for a failure that came with one; any other result clears the row's
    // old reason.
    if (!why.empty() && result == kInstallFailed) {
        m_why[index] = why;
    } else {
        m_why.erase(index);
    }
    m_model.OnInstallFinished(index, result);
    if (m_restoreTab != nullptr) m_restoreTab->Reload();  // the install's backup is a new set
    m_timer->start();
    RefreshRows();
    emit RowsChanged(OpenRows());
}

// Without an ask callback the question is skipped; restart runs only on a yes, and only while the
// frame still exists.
void TDrvUpdateFrame::AskRestart(const std::string& question) {
    if (!m_context.ask) return;
    QPointer<TDrvUpdateFrame> self(this);
    m_context.ask(question, [self](bool yes) {
        if (self && yes && self->m_context.restart) self->m_context.restart();
    });
}

}  // namespace tessel::drivers
