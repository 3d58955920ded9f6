/*
 * Shows the SMART table and a health verdict for one disk at a time. The constructor builds the
 * widgets, registers a message-loop window whose only handled message is the worker's reply, lists
 * the disks from the hardware stores and asks for the first one; each selector change queues
 * another request on the shared worker. Replies reach WndProc as a SmartTableResult, ShowTable
 * fills the grid, and ShowVerdict rates it against the values acknowledged for that disk.
 * Acknowledge stores the current warnings and rates again, and the destructor withdraws queued
 * requests before destroying the window handle.
 */
#include "hardware/gui/TDiskSmartForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/WindowsColour.h"

namespace tessel {

namespace {

constexpr const char* kGuidePath = "/thread-440828-1-1.html";
constexpr int kColumnWidths[kSmartColumnCount] = {200, 70, 70, 70, 100, 80};
constexpr const char* kColumnHeaders[kSmartColumnCount] = {"名称", "当前", "最差", "门限值", "数据", "状态"};
// The verdict line's colours: good, warning, bad (Windows colours).
constexpr std::uint32_t kHealthColours[] = {0x00339900, 0x0000A5FF, 0x000000CC};

}  // namespace

TDiskSmartForm::TDiskSmartForm(Context context, QWidget* parent) : QDialog(parent), m_context(std::move(context)) {
    setWindowTitle(QString::fromUtf8("Tessel"));
    // Deleted when closed, so the destructor and its Withdraw run as soon as the dialog closes.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(624, 420);
    auto* layout = new QVBoxLayout(this);

    auto* selectorRow = new QHBoxLayout();
    selectorRow->addWidget(new QLabel(QString::fromUtf8("请选择您要查看的磁盘："), this));
    m_selector = new QComboBox(this);
    m_selector->setObjectName("cbDisks");
    selectorRow->addWidget(m_selector, 1);
    layout->addLayout(selectorRow);

    auto* verdictRow = new QHBoxLayout();
    m_verdict = new QLabel(this);
    m_verdict->setObjectName("lblHealth");
    m_verdict->setWordWrap(true);
    m_acknowledge = new QPushButton(QString::fromUtf8("知道了"), this);
    m_acknowledge->setObjectName("btnAcknowledge");
    m_acknowledge->setToolTip(QString::fromUtf8("记住现在的数值，只在它们继续增加时再提醒"));
    m_acknowledge->hide();
    verdictRow->addWidget(m_verdict, 1);
    verdictRow->addWidget(m_acknowledge);
    layout->addLayout(verdictRow);

    m_grid = new QTableWidget(0, kSmartColumnCount, this);
    m_grid->setObjectName("gridSmart");
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(30);
    for (int column = 0; column < kSmartColumnCount; ++column) {
        m_grid->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromUtf8(kColumnHeaders[column])));
        m_grid->setColumnWidth(column, kColumnWidths[column]);
    }
    layout->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    auto* link = new QLabel(QString::fromUtf8("<a href=\"guide\">了解更多关于SMART信息，请点击这里</a>"), this);
    link->setObjectName("lblGuide");
    connect(link, &QLabel::linkActivated, this, [this] {
        if (m_context.openUrl) m_context.openUrl(m_context.forumSite + kGuidePath);
    });
    bottom->addWidget(link);
    auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // The handle is where replies are posted; it exists before the first request is queued below.
    m_handle = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });

    m_disks =
        SmartDisksOf(m_context.stores->HarddiskParams(), m_context.stores->HarddiskParams2(), m_context.driveCapacity);
    // Items are added before the selector's signal is connected, because the first addItem on an
    // empty combo box makes index 0 current and would otherwise already queue a request.
    for (const SmartDisk& disk : m_disks) m_selector->addItem(Text(disk.SelectorLine()));
    connect(m_acknowledge, &QPushButton::clicked, this, &TDiskSmartForm::Acknowledge);
    // Every choice asks again, also for the disk asked for last.
    connect(m_selector, &QComboBox::currentIndexChanged, this, [this] { RequestSelected(); });
    if (m_disks.empty()) {
        m_verdict->setText(QString::fromUtf8("没有找到可以查看的硬盘"));
    } else {
        // Index 0 is already current after the items were added, so no signal fires here and the
        // first request is made directly.
        m_selector->setCurrentIndex(0);
        RequestSelected();
    }
}

TDiskSmartForm::~TDiskSmartForm() {
    // Withdrawn while the handle still exists, so no queued request is served for this window
    // afterwards.
    if (TSmartInfoHelper* helper = m_context.helper ? m_context.helper() : nullptr) helper->Withdraw(m_handle);
    // An answer still on its way is posted to a window that is gone, and dropped with its table.
    m_context.loop->DestroyWindow(m_handle);
}

void TDiskSmartForm::RequestSelected() {
    const int index = m_selector->currentIndex();
    TSmartInfoHelper* helper = m_context.helper ? m_context.helper() : nullptr;
    // Nothing is asked while no worker runs or no disk is chosen; the previous verdict then stays.
    if (index < 0 || index >= static_cast<int>(m_disks.size()) || !helper) return;
    m_verdict->setText(QString::fromUtf8("正在读取SMART信息..."));
    SetColour(m_verdict, 0);
    m_acknowledge->hide();
    helper->Request(m_disks[static_cast<std::size_t>(index)].driveNumber, m_handle);
}

std::int64_t TDiskSmartForm::WndProc(platform::WindowMessage& message) {
    // Every other message is ignored and answered with 0.
    if (message.message != kSmartReplyMessage) return 0;
    // A reply message without a SmartTableResult parameter is ignored.
    if (const auto* result = message.Parameter<SmartTableResult>()) ShowTable(*result);
    return 0;
}

void TDiskSmartForm::ShowTable(const SmartTableResult& result) {
    // The answer belongs to the disk of its drive number, whichever line is chosen meanwhile:
    // the answer to the last choice comes last.
    m_shownDisk = -1;
    for (std::size_t i = 0; i < m_disks.size(); ++i) {
        // No break: if two disks share a drive number the last one wins; a drive not in the list
        // leaves -1, and ShowVerdict then leaves the verdict line as it was.
        if (m_disks[i].driveNumber == result.driveNumber) m_shownDisk = static_cast<int>(i);
    }
    m_answered = result.answered;
    // A table that did not come in time is not parsed at all; m_answered then tells a silent
    // service apart from a disk with no attributes.
    m_attributes = result.answered ? SmartAttributesOf(*result.reply) : std::vector<SmartAttribute>{};

    // Cleared to zero rows first so the items of the previous table are dropped, not reused.
    m_grid->setRowCount(0);
    m_grid->setRowCount(static_cast<int>(m_attributes.size()));
    for (int row = 0; row < static_cast<int>(m_attributes.size()); ++row) {
        const SmartAttribute& attribute = m_attributes[static_cast<std::size_t>(row)];
        for (int column = 0; column < kSmartColumnCount; ++column) {
            auto* item = new QTableWidgetItem(Text(SmartCellText(attribute, column)));
            item->setForeground(FromWindowsColour(SmartCellColour(attribute, column)));
            m_grid->setItem(row, column, item);
        }
    }
    ShowVerdict();
}

void TDiskSmartForm::ShowVerdict() {
    m_acknowledge->hide();
    // Reset first so that after an early return below, Acknowledge cannot store the warnings of an
    // earlier assessment.
    m_health = {};
    if (m_shownDisk < 0) return;
    const SmartDisk& disk = m_disks[static_cast<std::size_t>(m_shownDisk)];
    if (!m_answered) {
        m_verdict->setText(QString::fromUtf8("硬盘检测服务没有应答，未能读取该硬盘的SMART信息"));
        SetColour(m_verdict, kHealthColours[1]);
        return;
    }
    if (m_attributes.empty()) {
        m_verdict->setText(QString::fromUtf8("该硬盘没有提供SMART信息，无法判断健康状况"));
        SetColour(m_verdict, 0);
        return;
    }
    const AcknowledgedValues acknowledged =
        m_context.acknowledgements ? m_context.acknowledgements->For(disk.SelectorLine()) : AcknowledgedValues{};
    m_health = AssessDiskHealth(m_attributes, disk.kind, acknowledged);
    std::string text = std::string("健康状况：") + DiskHealthText(m_health.level);
    if (!m_health.reasons.empty()) text += "。" + m_health.ReasonText();
    m_verdict->setText(Text(text));
    // The level's integer value picks the colour, in the order good, warning, bad.
    SetColour(m_verdict, kHealthColours[static_cast<int>(m_health.level)]);
    // Shown only when some warning can be acknowledged and there is somewhere to keep it.
    m_acknowledge->setVisible(!m_health.acknowledgeable.empty() && m_context.acknowledgements != nullptr);
}

void TDiskSmartForm::Acknowledge() {
    if (m_shownDisk < 0 || !m_context.acknowledgements) return;
    // Stores the values behind the current warnings; rating again then counts them as
    // acknowledged, and the button stays hidden unless something is still acknowledgeable.
    m_context.acknowledgements->Acknowledge(m_disks[static_cast<std::size_t>(m_shownDisk)].SelectorLine(),
                                            m_health.acknowledgeable);
    ShowVerdict();
}

}  // namespace tessel
