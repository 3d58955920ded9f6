/*
 * Builds the restore tab's widgets, reads the backup sets from disk into m_sets, and shows them as
 * a two-level check tree or an empty panel. Each node stores set and entry indices into m_sets.
 * Restoring ticked entries or one display entry runs a TDriverBackupJob whose worker callbacks
 * post queued calls back here. OnRestored joins the job, reloads the list and reports the outcome.
 * Deleting asks through the context, then removes the ticked entries set by set and reloads.
 */
#include "drivers/gui/DriverRestoreTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/Log.h"
#include "drivers/DeviceTypes.h"
#include "drivers/gui/DriverProgressForm.h"
#include "drivers/gui/DriverTabParts.h"
#include "ui/QtText.h"

namespace tessel::drivers {
namespace {

// Which set and which entry of it a node stands for; -1 as the entry marks a set's node.
constexpr int kSetRole = Qt::UserRole + 1;
// A set node's entry data is -1, which never equals a valid entry index, so set nodes are never
// taken as entries.
constexpr int kEntryRole = Qt::UserRole + 2;

}  // namespace

DriverRestoreTab::DriverRestoreTab(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    setObjectName("DriverRestoreTab");
    // Falls back to the tab's own flag, so the restore job can always be given a flag to set.
    if (!m_context.restoring) m_context.restoring = &m_ownRestoring;

    auto* caption = TabCaption("请选择需要恢复的驱动备份", this, "lblRestoreCaption");
    m_tree = CheckTree({{"备份说明", 500}, {"备份日期", 80}, {"类型", 120}, {"大小", 80}}, this, "tvRestore");

    m_empty = new QWidget(this);
    m_empty->setObjectName("pnlNoBackup");
    m_empty->setAttribute(Qt::WA_StyledBackground);
    m_empty->setStyleSheet("#pnlNoBackup { background: white; border: 1px solid #C8D3E0; }");
    auto* emptyTitle = TabCaption("没有可以恢复的驱动备份", m_empty, "lblNoBackupTitle");
    auto* emptyText =
        new QLabel(QString::fromUtf8("如果需要备份设备驱动，请切换到“驱动备份”页面然后进行驱动备份。"), m_empty);
    emptyText->setObjectName("lblNoBackupText");
    emptyText->setTextFormat(Qt::PlainText);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);

    auto* stackHolder = new QWidget(this);
    m_stack = new QStackedLayout(stackHolder);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_tree);
    m_stack->addWidget(m_empty);

    m_restore = TabButton("恢复已选的驱动备份", this, "btnRestore");
    m_delete = TabButton("删除已选的驱动备份", this, "btnDelete");
    m_restore->setEnabled(false);
    m_delete->setEnabled(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_delete);
    bottom->addWidget(m_restore);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(caption);
    layout->addWidget(stackHolder, 1);
    layout->addLayout(bottom);

    connect(m_tree, &QTreeWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(m_restore, &QPushButton::clicked, this, &DriverRestoreTab::RestoreSelected);
    connect(m_delete, &QPushButton::clicked, this, &DriverRestoreTab::DeleteSelected);
    // The empty panel shows until the first Reload finds sets.
    m_stack->setCurrentWidget(m_empty);
}

DriverRestoreTab::~DriverRestoreTab() {
    // Stops after the current entry and joins; its last queued calls are dropped with this object.
    m_job.reset();
}

void DriverRestoreTab::Reload() {
    // Without a folder query, the list is empty and the tree shows the empty panel.
    m_sets = m_context.backupFolder ? LoadBackupSets(m_context.backupFolder(), m_context.is64Bit)
                                    : std::vector<TBackupHeader>{};
    FillTree();
}

void DriverRestoreTab::FillTree() {
    {
        const QSignalBlocker blocker(m_tree);
        m_tree->clear();
        for (std::size_t s = 0; s < m_sets.size(); ++s) {
            const auto& set = m_sets[s];
            auto* setItem = new QTreeWidgetItem(m_tree);
            setItem->setText(0, Text(set.Name));
            setItem->setText(1, Text(set.DateText));
            setItem->setText(2, Text(set.OS + " " + set.Platform));
            setItem->setText(3, Text(set.SizeText));
            // Set nodes are auto-tristate, so ticking a set ticks all its entries and a partial
            // selection shows as partial.
            setItem->setFlags(setItem->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            setItem->setCheckState(0, Qt::Unchecked);
            setItem->setData(0, kSetRole, static_cast<qulonglong>(s));
            setItem->setData(0, kEntryRole, -1);
            for (std::size_t e = 0; e < set.Entries.size(); ++e) {
                const auto& entry = set.Entries[e];
                auto* entryItem = new QTreeWidgetItem(setItem);
                entryItem->setText(0, Text(entry.DriverDes));
                entryItem->setText(2, Text(DeviceTypeName(entry.DeviceType)));
                entryItem->setText(3, Text(entry.SizeText));
                entryItem->setIcon(0, DeviceTypeIcon(entry.DeviceType));
                entryItem->setFlags((entryItem->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
                entryItem->setCheckState(0, Qt::Unchecked);
                entryItem->setData(0, kSetRole, static_cast<qulonglong>(s));
                entryItem->setData(0, kEntryRole, static_cast<qulonglong>(e));
            }
            setItem->setExpanded(true);
        }
    }
    // The tree is shown only when at least one set exists; otherwise the empty panel replaces it.
    m_stack->setCurrentWidget(m_sets.empty() ? m_empty : static_cast<QWidget*>(m_tree));
    UpdateButtons();
}

std::vector<TBackupData> DriverRestoreTab::TickedEntries() const {
    std::vector<TBackupData> ticked;
    for (int s = 0; s < m_tree->topLevelItemCount(); ++s) {
        const auto* setItem = m_tree->topLevelItem(s);
        const auto setIndex = setItem->data(0, kSetRole).toULongLong();
        // Set and entry indices are checked against m_sets, so a tree left from an older list
        // never reads out of range.
        if (setIndex >= m_sets.size()) continue;
        for (int e = 0; e < setItem->childCount(); ++e) {
            const auto* entryItem = setItem->child(e);
            const auto entryIndex = entryItem->data(0, kEntryRole).toULongLong();
            if (entryItem->checkState(0) == Qt::Checked && entryIndex < m_sets[setIndex].Entries.size()) {
                ticked.push_back(m_sets[setIndex].Entries[entryIndex]);
            }
        }
    }
    return ticked;
}

void DriverRestoreTab::SetInstallRunning(bool running) {
    m_installRunning = running;
    UpdateButtons();
}

void DriverRestoreTab::UpdateButtons() {
    // Restore and delete share one condition: no installation, no job and at least one ticked
    // entry.
    const bool enabled = !m_installRunning && !m_job && !TickedEntries().empty();
    m_restore->setEnabled(enabled);
    m_delete->setEnabled(enabled);
}

void DriverRestoreTab::RestoreSelected() {
    if (m_job || m_installRunning) return;
    auto entries = TickedEntries();
    if (entries.empty()) return;
    StartRestore(std::move(entries), false);
}

void DriverRestoreTab::RestoreDisplayEntry(const TBackupData& entry) {
    // Only a running job blocks this restore; the installation state and the tree's ticks are not
    // consulted.
    if (m_job) return;
    StartRestore({entry}, true);
}

void DriverRestoreTab::StartRestore(std::vector<TBackupData> entries, bool display) {
    const int total = static_cast<int>(entries.size());
    // The worker posts to this object, which is alive while it runs (the destructor joins it);
    // `self` drops a call that would arrive after all.
    QPointer<DriverRestoreTab> self(this);
    // The job receives the restoring flag by reference; the tab or the context keeps the flag
    // alive longer than the joined job.
    m_job = TDriverBackupJob::Restore(
        std::move(entries), m_context.locations, *m_context.restoring,
        [this, self](std::size_t index, std::size_t) {
            QMetaObject::invokeMethod(
                this,
                [self, index] {
                    if (self && self->m_progress) self->m_progress->ItemDone(static_cast<int>(index));
                },
                Qt::QueuedConnection);
        },
        [this, self, display](const JobSummary& summary) {
            QMetaObject::invokeMethod(
                this,
                [self, summary, display] {
                    if (self) self->OnRestored(summary, display);
                },
                Qt::QueuedConnection);
        });
    // The same text serves as both the title and the line below it.
    const char* text = display ? "正在恢复已备份的显卡驱动，请稍候..." : "正在恢复选中的驱动，请稍候...";
    m_progress = DriverProgressForm::OpenOver(this, text, text, "共计%d个驱动需要恢复，正在恢复第%d个驱动。", total);
    UpdateButtons();
}

void DriverRestoreTab::OnRestored(const JobSummary& summary, bool display) {
    // Ends the job the way the backup tab's CloseProgress does, before the list is reloaded from
    // disk.
    if (m_job) m_job->Join();  // it has reported its end: only its return is left
    m_job.reset();
    if (m_progress) m_progress->Finish();
    // The list is read again even after failures, since part of the entries may have changed.
    Reload();
    // A display restore that fully succeeded triggers displayRestored instead of the generic
    // success message.
    if (summary.failed == 0) {
        if (display) {
            if (m_context.displayRestored) m_context.displayRestored();
        } else if (m_context.inform) {
            m_context.inform(kRestoreDoneTitle, kRestoreDoneText);
        }
        return;
    }
    if (!m_context.inform) return;
    // What could not be put back is said, not covered by the success message.
    std::string text;
    // Each note ends with a newline, so notes "a" and "b" give "a\nb\n".
    for (const auto& note : summary.notes) text += note + "\n";
    m_context.inform(kRestoreFailedTitle, text);
}

void DriverRestoreTab::DeleteSelected() {
    if (m_job || m_installRunning || TickedEntries().empty()) return;
    QPointer<DriverRestoreTab> self(this);
    // The answer may come after the tab is gone; the QPointer drops it then. Ticks are read again
    // when the answer arrives, not when the question is asked.
    const auto answered = [self](bool yes) {
        if (self && yes) self->DeleteTicked();
    };
    if (m_context.ask) {
        m_context.ask(kDeleteQuestion, answered);
    } else {
        // Without an ask function, deletion goes ahead without a question.
        answered(true);
    }
}

void DriverRestoreTab::DeleteTicked() {
    // Checked again because a restore may have started between the question and the answer.
    if (m_job) return;
    for (int s = 0; s < m_tree->topLevelItemCount(); ++s) {
        const auto* setItem = m_tree->topLevelItem(s);
        const auto setIndex = setItem->data(0, kSetRole).toULongLong();
        if (setIndex >= m_sets.size()) continue;
        auto& set = m_sets[setIndex];
        std::vector<std::string> numbers;
        for (int e = 0; e < setItem->childCount(); ++e) {
            const auto* entryItem = setItem->child(e);
            const auto entryIndex = entryItem->data(0, kEntryRole).toULongLong();
            if (entryItem->checkState(0) == Qt::Checked && entryIndex < set.Entries.size()) {
                // Collects the Number of each ticked entry, so each set gets one
                // DeleteBackupEntries call with all its ticked entries.
                numbers.push_back(set.Entries[entryIndex].Number);
            }
        }
        if (numbers.empty()) continue;
        // A set that could not be rewritten is only logged; the other sets are still processed and
        // the success message still follows.
        if (!DeleteBackupEntries(set, numbers)) {
            TESSEL_WARN("drivers", "the description of " << set.DatPath.string() << " could not be rewritten");
        }
    }
    // The reload rebuilds m_sets and the tree, so the indices stored on the nodes stay valid.
    Reload();
    if (m_context.inform) m_context.inform("", kDeleteDoneText);
}

}  // namespace tessel::drivers
