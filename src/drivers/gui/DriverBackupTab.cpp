/*
 * Builds the backup tab's widgets and keeps the candidate list, the check tree and the button
 * states consistent. The first Activate takes candidates from the handed-over inventory or starts
 * a refresh. Refresh and BackupSelected each create a TDriverBackupJob whose worker callbacks only
 * post queued calls back to this object. Those calls reach OnRefreshed or OnBackedUp, which close
 * the progress form through CloseProgress. While m_job is set, m_job doubles as the busy flag for
 * UpdateButtons and the guard against starting a second job.
 */
#include "drivers/gui/DriverBackupTab.h"

#include <algorithm>

#include <QDate>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/Log.h"
#include "drivers/DeviceTypes.h"
#include "drivers/gui/DriverProgressForm.h"
#include "drivers/gui/DriverTabParts.h"
#include "platform/Volumes.h"
#include "ui/QtText.h"

namespace tessel::drivers {
namespace {

// Stores on each device node its index into m_candidates, so a tick can be mapped back to the
// record.
constexpr int kCandidateRole = Qt::UserRole + 1;

}  // namespace

DriverBackupTab::DriverBackupTab(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    setObjectName("DriverBackupTab");
    // Without a supplied free-space function, the platform query is used, so HasRoomFor always has
    // one to call.
    if (!m_context.freeBytes) m_context.freeBytes = platform::AvailableBytesAt;

    auto* caption = TabCaption("请选择需要备份驱动的设备", this, "lblBackupCaption");
    m_refresh = TabLink("刷新", this, "lnkRefresh");
    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addStretch(1);
    top->addWidget(m_refresh);

    m_tree = CheckTree({{"驱动描述", 680}, {"类型", 100}}, this, "tvBackup");

    m_selectAll = TabButton("选择全部", this, "btnSelectAll");
    m_selectNone = TabButton("取消选择", this, "btnSelectNone");
    m_openFolder = TabLink("打开驱动备份目录", this, "lnkOpenBackupFolder");
    m_chooseFolder = TabLink("设置驱动备份目录", this, "lnkSetBackupFolder");
    m_backup = TabButton("备份已选的驱动", this, "btnBackup");
    // Stays disabled until UpdateButtons finds a ticked device and no job or installation running.
    m_backup->setEnabled(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_selectAll);
    bottom->addWidget(m_selectNone);
    bottom->addSpacing(12);
    bottom->addWidget(m_openFolder);
    bottom->addWidget(m_chooseFolder);
    bottom->addStretch(1);
    bottom->addWidget(m_backup);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addLayout(bottom);

    // Every tick change, including the tristate changes passed up to a type node, recomputes the
    // button states.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(m_refresh, &QPushButton::clicked, this, &DriverBackupTab::Refresh);
    connect(m_backup, &QPushButton::clicked, this, &DriverBackupTab::BackupSelected);
    // Does nothing unless both the folder query and the opener were supplied; the folder is asked
    // at click time.
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_context.openFolder && m_context.backupFolder) m_context.openFolder(m_context.backupFolder());
    });
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        if (m_context.chooseFolder) m_context.chooseFolder();
    });
}

// Resetting the job here, before the widgets go, stops and joins the worker while the members it
// may touch still exist.
DriverBackupTab::~DriverBackupTab() {
    // The worker may be between items: it stops after the current one, and its last queued calls
    // are dropped with this object.
    m_job.reset();
}

void DriverBackupTab::SetInventory(std::vector<THardwareData> devices) {
    m_inventory = std::move(devices);
}

// Only the first call builds the list, so later visits keep the user's ticks and do not enumerate
// again.
void DriverBackupTab::Activate() {
    if (m_activated) return;
    m_activated = true;
    if (m_inventory) {
        m_candidates.clear();
        // Only inventory records that pass IsBackupCandidate become candidates; the inventory
        // itself is kept unchanged.
        std::copy_if(m_inventory->begin(), m_inventory->end(), std::back_inserter(m_candidates), IsBackupCandidate);
        FillTree();
    } else {
        // Without an inventory, the list is filled later by OnRefreshed when the enumeration ends.
        Refresh();
    }
}

void DriverBackupTab::FillTree() {
    // Blocks itemChanged while nodes are built, so UpdateButtons runs once at the end instead of
    // once per node.
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    // One node per device type, in the order the types first occur among the candidates.
    std::vector<std::pair<int, QTreeWidgetItem*>> types;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const auto& device = m_candidates[i];
        const int type = device.DeviceType;
        auto found = std::find_if(types.begin(), types.end(), [type](const auto& pair) { return pair.first == type; });
        if (found == types.end()) {
            auto* typeItem = new QTreeWidgetItem(m_tree);
            typeItem->setText(0, Text(DeviceTypeName(type)));
            typeItem->setIcon(0, DeviceTypeIcon(type));
            // Auto-tristate makes the type node's check follow its devices: partly ticked children
            // show it partially checked, and ticking it ticks them all.
            typeItem->setFlags(typeItem->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            typeItem->setCheckState(0, Qt::Unchecked);
            typeItem->setExpanded(true);
            types.emplace_back(type, typeItem);
            found = types.end() - 1;
        }
        auto* deviceItem = new QTreeWidgetItem(found->second);
        deviceItem->setText(0, Text(device.DriverDes));
        deviceItem->setIcon(0, DeviceTypeIcon(type));
        // Device nodes are plain two-state boxes; their version and date rows get no check box at
        // all.
        deviceItem->setFlags((deviceItem->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        deviceItem->setCheckState(0, Qt::Unchecked);
        // The index is only valid for the m_candidates that filled this tree; FillTree must run
        // again whenever m_candidates is replaced.
        deviceItem->setData(0, kCandidateRole, static_cast<qulonglong>(i));
        // Adds two bold, read-only label/value rows under each device, its version and its release
        // date.
        for (const auto& [label, value] : {std::pair<const char*, const std::string*>{"版本", &device.Version},
                                           std::pair<const char*, const std::string*>{"发布日期", &device.Date}}) {
            auto* detail = new QTreeWidgetItem(deviceItem);
            detail->setText(0, QString::fromUtf8(label));
            detail->setText(1, Text(*value));
            QFont bold = detail->font(0);
            bold.setBold(true);
            detail->setFont(0, bold);
            detail->setFlags(Qt::ItemIsEnabled);
        }
        deviceItem->setExpanded(true);
    }
    UpdateButtons();
}

// Walks type nodes in tree order and then each node's devices. With candidates A, B, C of types 1,
// 2, 1, the tree holds 1: A, C and 2: B, so ticking all gives A, C, B.
std::vector<THardwareData> DriverBackupTab::TickedDevices() const {
    std::vector<THardwareData> ticked;
    for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
        const auto* typeItem = m_tree->topLevelItem(t);
        for (int d = 0; d < typeItem->childCount(); ++d) {
            const auto* deviceItem = typeItem->child(d);
            if (deviceItem->checkState(0) != Qt::Checked) continue;
            const auto index = deviceItem->data(0, kCandidateRole).toULongLong();
            // Skips a node whose stored index is past the end of m_candidates instead of reading
            // out of range.
            if (index < m_candidates.size()) ticked.push_back(m_candidates[index]);
        }
    }
    return ticked;
}

void DriverBackupTab::SelectAll(bool ticked) {
    {
        // Sets every type node and device explicitly with signals blocked; the single
        // UpdateButtons after the block replaces one update per item.
        const QSignalBlocker blocker(m_tree);
        const auto state = ticked ? Qt::Checked : Qt::Unchecked;
        for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
            auto* typeItem = m_tree->topLevelItem(t);
            typeItem->setCheckState(0, state);
            for (int d = 0; d < typeItem->childCount(); ++d) typeItem->child(d)->setCheckState(0, state);
        }
    }
    UpdateButtons();
}

void DriverBackupTab::SetInstallRunning(bool running) {
    m_installRunning = running;
    UpdateButtons();
}

void DriverBackupTab::UpdateButtons() {
    // Refresh needs only the absence of a job and an installation; backup also needs at least one
    // ticked device.
    const bool free = !m_installRunning && !m_job;
    m_refresh->setEnabled(free);
    m_backup->setEnabled(free && !TickedDevices().empty());
}

void DriverBackupTab::OpenProgress(const char* title, const char* text, const char* countFormat, int total) {
    // Called after m_job is set, so the UpdateButtons that follows already disables refresh and
    // backup.
    m_progress = DriverProgressForm::OpenOver(this, title, text, countFormat, total);
    UpdateButtons();
}

void DriverBackupTab::CloseProgress() {
    // Join must come before reset so the worker has fully returned before the job object is
    // destroyed.
    if (m_job) m_job->Join();  // it has reported its end: only its return is left
    m_job.reset();
    // The form deletes itself on close, so the QPointer may already be null.
    if (m_progress) m_progress->Finish();
    UpdateButtons();
}

void DriverBackupTab::Refresh() {
    // A refresh is ignored while any job runs or when no enumerator was supplied.
    if (m_job || !m_context.enumerator) return;
    // The worker fills m_refreshed; it must start empty and must not be read until OnRefreshed
    // runs.
    m_refreshed.clear();
    // The worker posts to this object, which is alive while it runs (the destructor joins it);
    // `self` drops a call that would arrive after all.
    QPointer<DriverBackupTab> self(this);
    // This callback runs on the worker thread and only posts; `this` as the invokeMethod context
    // also drops the call once the tab is gone.
    m_job = TDriverBackupJob::Refresh(*m_context.enumerator, m_refreshed, [this, self](const JobSummary&) {
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->OnRefreshed();
            },
            Qt::QueuedConnection);
    });
    // The empty count format and zero total give a form with no count line and a busy bar.
    OpenProgress("正在刷新设备驱动信息", "Tessel正在刷新设备驱动信息，请稍候...", "", 0);
}

void DriverBackupTab::OnRefreshed() {
    CloseProgress();
    // Converts the enumerated devices with makeRecord on the GUI thread, then empties the buffer
    // for the next refresh.
    m_candidates = BackupCandidates(m_refreshed, m_context.makeRecord);
    m_refreshed.clear();
    FillTree();
}

void DriverBackupTab::BackupSelected() {
    // Needs the folder query; a running job or installation also makes the click do nothing.
    if (m_job || m_installRunning || !m_context.backupFolder) return;
    auto devices = TickedDevices();
    if (devices.empty()) return;
    // Uses the injected date when given, otherwise the local date as eight digits, year then month
    // then day.
    const std::string date =
        m_context.today ? m_context.today() : QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    auto plan = PlanBackup(std::move(devices), m_context.backupFolder(), date, m_context.backup);
    // The space check runs before any worker starts; on refusal, nothing is written and only a
    // message is shown.
    if (!HasRoomFor(plan, m_context.freeBytes)) {
        TESSEL_TRACE("drivers",
                     "backup refused: " << plan.neededBytes << " bytes needed at " << plan.setFolder.string());
        if (m_context.inform) m_context.inform(kNoSpaceTitle, kNoSpaceText);
        return;
    }
    // The count is taken before plan.devices is moved into the job.
    const int total = static_cast<int>(plan.devices.size());
    QPointer<DriverBackupTab> self(this);
    m_job = TDriverBackupJob::Backup(
        std::move(plan.devices), plan.setFolder, m_context.backup,
        [this, self](std::size_t index, std::size_t) {
            QMetaObject::invokeMethod(
                this,
                [self, index] {
                    if (self && self->m_progress) self->m_progress->ItemDone(static_cast<int>(index));
                },
                Qt::QueuedConnection);
        },
        [this, self](const JobSummary& summary) {
            QMetaObject::invokeMethod(
                this,
                [self, summary] {
                    if (self) self->OnBackedUp(summary);
                },
                Qt::QueuedConnection);
        });
    OpenProgress("正在备份选中的驱动，请稍候...", "正在备份选中的驱动，请稍候...",
                 "共计%d个驱动需要备份，正在备份第%d个驱动。", total);
}

void DriverBackupTab::OnBackedUp(const JobSummary& summary) {
    // CloseProgress joins the finished worker and re-enables the buttons before the user is told
    // or listeners react.
    CloseProgress();
    for (const auto& note : summary.notes) TESSEL_TRACE("drivers", "backup: " << note);
    if (m_context.inform) m_context.inform(kBackupDoneTitle, kBackupDoneText);
    // Lets listeners reload the restore list after the backup ends.
    emit BackupFinished();
}

}  // namespace tessel::drivers
