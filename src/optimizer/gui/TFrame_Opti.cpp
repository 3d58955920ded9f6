/*
 * Builds the optimizer page and drives its detection, one-click pass and privileged follow-up
 * without blocking the GUI thread. Each job runs through StartWork on the page's worker thread,
 * which calls the model and then queues a lambda back to the page. A QPointer guard in that lambda
 * drops the result if the page is gone, and otherwise re-enables the buttons, renders the rows and
 * emits RowsShown. The tree items carry each row's state, id, status and "optimised by us" flag in
 * item data roles, so Rows() can rebuild the selection from the tree alone. m_running refuses
 * overlapping jobs, and m_rendering mutes itemChanged while the code itself edits items.
 */
#include "optimizer/gui/TFrame_Opti.h"

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace tessel {
namespace {

// The same height feeds the style sheet and each item's size hint, so the rows keep one height
// either way.
constexpr int kRowHeight = 31;
// State, id and the "optimised by us" flag live in column 0; the status lives in column 1 under
// kStatusRole.
constexpr int kStateRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kOptimizedByUsRole = Qt::UserRole + 2;
constexpr int kStatusRole = Qt::UserRole + 3;

// The "#" anchor only exists so that QLabel emits linkActivated; the target is never followed, and
// only the mouse can activate it.
QLabel* LinkLabel(const char* caption, const char* name, QWidget* parent) {
    auto* label = new QLabel(QString("<a href=\"#\">%1</a>").arg(QString::fromUtf8(caption)), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return label;
}

}  // namespace

TFrame_Opti::TFrame_Opti(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    setObjectName("TFrame_Opti");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_status = new QLabel(this);
    m_status->setObjectName("lblStatus");
    m_status->setTextFormat(Qt::RichText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("VTOptimizer");
    m_tree->setColumnCount(3);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(0);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_tree->setColumnWidth(1, 150);
    m_tree->setColumnWidth(2, 190);
    m_tree->setStyleSheet(QString("QTreeView::item { height: %1px; }").arg(kRowHeight));
    layout->addWidget(m_tree, 1);
    // Every check-box toggle, whether from the user or from SetAllTicked, reaches OnItemChanged
    // and asks the model for a preview status.
    connect(m_tree, &QTreeWidget::itemChanged, this, &TFrame_Opti::OnItemChanged);

    auto* buttons = new QHBoxLayout();
    m_selectAll = LinkLabel("选择全部", "lblSelectAll", this);
    m_unselectAll = LinkLabel("取消全选", "lblUnSelectAll", this);
    auto* refresh = LinkLabel("刷新", "RefreshLabel", this);
    connect(m_selectAll, &QLabel::linkActivated, this, [this] { lblSelectAllClick(); });
    connect(m_unselectAll, &QLabel::linkActivated, this, [this] { lblUnSelectAllClick(); });
    connect(refresh, &QLabel::linkActivated, this, [this] { RefreshLabelClick(); });
    m_refresh = new QPushButton(QString::fromUtf8("刷新"), this);
    m_refresh->setObjectName("imgRefresh");
    m_refresh->setFlat(true);
    connect(m_refresh, &QPushButton::clicked, this, [this] { RefreshLabelClick(); });
    m_optimize = new QPushButton(QString::fromUtf8("立即优化"), this);
    m_optimize->setObjectName("btnOneClickOpti");
    m_optimize->setMinimumSize(110, 30);
    connect(m_optimize, &QPushButton::clicked, this, [this] { btnOneClickOptiClick(); });
    buttons->addWidget(m_selectAll);
    buttons->addWidget(m_unselectAll);
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(refresh);
    buttons->addWidget(m_optimize);
    layout->addLayout(buttons);
    // Hidden after it is laid out, the label still receives the enable and disable calls in
    // SetButtonsEnabled.
    refresh->hide();  // the picture button carries the caption; the label is its keyboard-free twin
}

TFrame_Opti::~TFrame_Opti() = default;

QString TFrame_Opti::StatusText() const {
    // The status line may hold rich text from ShowCount, so it is parsed as HTML and flattened
    // before being returned.
    return QTextDocumentFragment::fromHtml(m_status->text()).toPlainText();
}

void TFrame_Opti::SetButtonsEnabled(bool enabled) {
    m_optimize->setEnabled(enabled);
    m_refresh->setEnabled(enabled);
    // Looked up by object name because the hidden refresh label is not kept in a member.
    if (auto* label = findChild<QLabel*>("RefreshLabel")) label->setEnabled(enabled);
    m_selectAll->setEnabled(enabled);
    m_unselectAll->setEnabled(enabled);
}

void TFrame_Opti::StartWork(std::function<void()> work) {
    // Set on the GUI thread before the thread starts, so a second click that arrives before the
    // worker finishes is refused by the m_running checks.
    m_running = true;
    SetButtonsEnabled(false);
    if (m_worker.joinable()) m_worker.join();  // the last one has handed back its result already
    m_worker = std::jthread([work = std::move(work)] { work(); });
}

void TFrame_Opti::RequestDetection() {
    // A non-empty tree means rows are already shown, so activating the tab again does not detect
    // again; "刷新" clears the tree first to get past this check.
    if (m_running || m_tree->topLevelItemCount() > 0) return;
    m_status->setText(Text(kOptiDetectingText));
    QPointer<TFrame_Opti> self(this);
    OptimizerModel* model = m_context.model;
    // Only the QPointer and the model pointer are captured; the model must outlive the page, as
    // Context requires.
    StartWork([self, model] {
        std::optional<std::vector<OptiRow>> rows = model->Detect();
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows = std::move(rows)] {
                // The page may have been destroyed while the worker ran; in that case the result
                // is dropped.
                if (!self) return;
                self->m_running = false;
                self->SetButtonsEnabled(true);
                // An empty optional means the model was already busy, so the tree stays as it is,
                // but RowsShown is still emitted.
                if (rows) {
                    self->ShowRows(*rows);
                    self->ShowCount(*rows);
                }
                emit self->RowsShown();
            },
            Qt::QueuedConnection);
    });
}

void TFrame_Opti::RefreshLabelClick() {
    if (m_running) return;
    // Emptying the tree is what lets RequestDetection run.
    m_tree->clear();
    RequestDetection();
}

void TFrame_Opti::SetAllTicked(bool ticked) {
    if (m_running) return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        // Heading rows carry state -1 and have no check box.
        if (item->data(0, kStateRole).toInt() < 0) continue;
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);  // previews through OnItemChanged
    }
}

void TFrame_Opti::lblSelectAllClick() {
    SetAllTicked(true);
}
void TFrame_Opti::lblUnSelectAllClick() {
    SetAllTicked(false);
}

void TFrame_Opti::btnOneClickOptiClick() {
    if (m_running) return;
    QPointer<TFrame_Opti> self(this);
    // The question may be answered long after the click, so the page is checked again before the
    // pass starts.
    auto answered = [self](bool yes) {
        if (self && yes) self->RunPass();
    };
    if (m_context.ask) {
        m_context.ask(kOptiPassQuestion, answered);
    } else {
        // Without a way to ask, the pass runs as if the user had agreed.
        answered(true);
    }
}

// Rebuilds the rows from the item data roles and the title text; linuxNote is not stored in the
// tree, so it comes back empty.
std::vector<OptiRow> TFrame_Opti::Rows() const {
    std::vector<OptiRow> rows;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_tree->topLevelItem(i);
        OptiRow row;
        row.state = item->data(0, kStateRole).toInt();
        row.heading = row.state < 0;
        row.id = item->data(0, kIdRole).toString().toStdString();
        row.title = item->text(0).toStdString();
        row.status = static_cast<OptiStatus>(item->data(1, kStatusRole).toInt());
        row.optimizedByUs = item->data(0, kOptimizedByUsRole).toBool();
        rows.push_back(std::move(row));
    }
    return rows;
}

void TFrame_Opti::RunPass() {
    if (m_running) return;
    std::vector<TOptiItemsForAdvanced> selection;
    for (const OptiRow& row : Rows()) {
        // Only item rows that carry a status go into the selection, and an item counts as ticked
        // exactly when its state is 0.
        if (!row.heading && row.status != OptiStatus::None) selection.push_back({row.title, row.state == 0});
    }
    m_status->setText(Text(kOptiPassText));
    // The tree is emptied while the pass runs, so rows from before the pass are not shown as
    // current.
    m_tree->clear();
    QPointer<TFrame_Opti> self(this);
    OptimizerModel* model = m_context.model;
    StartWork([self, model, selection = std::move(selection)] {
        std::optional<OptiPassResult> result = model->Pass(selection);
        QMetaObject::invokeMethod(
            self.data(),
            [self, result = std::move(result)] {
                if (!self) return;
                self->m_running = false;
                self->SetButtonsEnabled(true);
                if (!result) return;
                self->ShowRows(result->rows);
                // The memory clean-up runs after the new rows are shown and before the count line
                // is written.
                if (self->m_context.optimizeMemory) self->m_context.optimizeMemory();
                self->ShowCount(result->rows);
                emit self->RowsShown();
                // The superuser question is asked only when the pass left privileged writes and
                // both the helper and a way to ask are available.
                if (result->privileged.empty() || !self->m_context.applyPrivileged || !self->m_context.ask) return;
                self->m_context.ask("部分网络设置需要管理员权限才能修改，现在授权修改吗？",
                                    [self, writes = result->privileged](bool yes) {
                                        if (self && yes) self->ApplyPrivileged(writes);
                                    });
            },
            Qt::QueuedConnection);
    });
}

void TFrame_Opti::ApplyPrivileged(std::vector<OptiPrivilegedWrite> writes) {
    if (m_running) return;
    QPointer<TFrame_Opti> self(this);
    auto apply = m_context.applyPrivileged;
    // apply is called on the worker thread, as Context.applyPrivileged states.
    StartWork([self, apply, writes = std::move(writes)] {
        const std::string failure = apply(writes);
        QMetaObject::invokeMethod(
            self.data(),
            [self, failure] {
                if (!self) return;
                self->m_running = false;
                self->SetButtonsEnabled(true);
                // An empty answer means success, and the status line then keeps the count from the
                // pass; a failure text is escaped because the label renders rich text.
                if (!failure.empty()) self->m_status->setText(Text(failure).toHtmlEscaped());
                emit self->RowsShown();
            },
            Qt::QueuedConnection);
    });
}

void TFrame_Opti::ShowRows(const std::vector<OptiRow>& rows) {
    // While this flag is set, setCheckState and setData do not trigger previews through
    // OnItemChanged.
    m_rendering = true;
    m_tree->clear();
    QFont bold = m_tree->font();
    bold.setBold(true);
    for (const OptiRow& row : rows) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, Text(row.title));
        item->setData(0, kStateRole, row.state);
        item->setData(0, kIdRole, QString::fromStdString(row.id));
        item->setData(0, kOptimizedByUsRole, row.optimizedByUs);
        item->setData(1, kStatusRole, static_cast<int>(row.status));
        item->setSizeHint(0, QSize(0, kRowHeight));
        if (row.heading) {
            item->setFont(0, bold);
            // Headings are enabled but not checkable, so they never get a check state.
            item->setFlags(Qt::ItemIsEnabled);
            continue;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.state == 0 ? Qt::Checked : Qt::Unchecked);
        item->setText(1, Text(OptiStatusText(row.status)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Items that are "未优化" show their status in the palette's disabled text colour.
        if (row.status == OptiStatus::NotOptimized)
            item->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
        item->setText(2, Text(row.linuxNote));
        item->setToolTip(2, Text(row.linuxNote));
        item->setForeground(2, QBrush(QColor(0x80, 0x80, 0x80)));
    }
    m_rendering = false;
}

void TFrame_Opti::ShowCount(const std::vector<OptiRow>& rows) {
    const OptiCountLine line = CountOptiRows(rows);
    // With nothing left, the single allDone text replaces the three-part line.
    if (line.count <= 0) {
        m_status->setText(Text(line.allDone).toHtmlEscaped());
        return;
    }
    // The number part is black and bold between grey text; each part is HTML-escaped before it is
    // placed in the markup.
    m_status->setText(QString("<span style=\"color:#555555\">%1</span><b style=\"color:#000000\">%2</b>"
                              "<span style=\"color:#555555\">%3</span>")
                          .arg(Text(line.before).toHtmlEscaped(), Text(line.number).toHtmlEscaped(),
                               Text(line.after).toHtmlEscaped()));
}

void TFrame_Opti::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Ignores changes made by ShowRows or by this handler itself, changes outside the check
    // column, and headings.
    if (m_rendering || column != 0 || item->data(0, kStateRole).toInt() < 0) return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    const OptiStatus status = m_context.model->Preview(item->data(0, kIdRole).toString().toStdString(), ticked);
    // The setData and setText calls below raise itemChanged again, and this flag turns those calls
    // back at the first check.
    m_rendering = true;
    // Keeping the state role in step means that Rows() and RunPass see the new tick.
    item->setData(0, kStateRole, ticked ? 0 : 1);
    item->setData(1, kStatusRole, static_cast<int>(status));
    item->setText(1, Text(OptiStatusText(status)));
    item->setForeground(1, status == OptiStatus::NotOptimized ? palette().brush(QPalette::Disabled, QPalette::Text)
                                                              : palette().brush(QPalette::Text));
    m_rendering = false;
}

}  // namespace tessel
