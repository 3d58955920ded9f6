/*
 * Builds the report dialog: one grid row per entry, a button beside its wrapped description, and a
 * close button below the descriptions. A click closes the dialog with accept before emitting
 * Chosen, so listeners see it already closed. Each description keeps its row in a "choice"
 * property and is watched by the dialog's event filter, which moves focus to that row's button
 * when the mouse enters.
 */
#include "hardware/gui/TFrmConfirmReport.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace tessel {
namespace {

struct Entry {
    const char* button;
    const char* description;
};

// The row index becomes the ReportChoice value, so these entries must stay in the enum's order (0,
// 1, 2) and number three to fit m_buttons.
constexpr Entry kEntries[] = {
    {"生成详细报表", "将电脑中各硬件的详细信息和参数，创建并保存一份详细报表。"},
    {"生成电脑装机单", "根据电脑的主要配件信息，创建并保存一份电脑装机配置清单。"},
    {"生成电脑配置图", "将电脑主要配件信息，创建一幅配置图，可用做论坛签名图片。"},
};

}  // namespace

TFrmConfirmReport::TFrmConfirmReport(bool pictureAvailable, QWidget* parent) : QDialog(parent) {
    setObjectName("TFrmConfirmReport");
    setWindowTitle(QString::fromUtf8("生成报告"));
    setWindowModality(Qt::WindowModal);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 18, 18, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kEntries[i].button), this);
        button->setObjectName(QString("btnReport%1").arg(i));
        button->setMinimumWidth(130);
        auto* description = new QLabel(QString::fromUtf8(kEntries[i].description), this);
        description->setWordWrap(true);
        description->setMinimumWidth(300);
        description->setProperty("choice", static_cast<int>(i));
        description->installEventFilter(this);
        const int row = static_cast<int>(i);
        grid->addWidget(button, row, 0);
        grid->addWidget(description, row, 1);
        m_buttons[i] = button;
        const auto choice = static_cast<ReportChoice>(i);
        connect(button, &QPushButton::clicked, this, [this, choice] {
            accept();
            emit Chosen(choice);
        });
    }
    // Button reads m_buttons, so this has to come after the loop has filled it.
    if (!pictureAvailable) {
        QPushButton* picture = Button(ReportChoice::ConfigurationPicture);
        picture->setEnabled(false);
        picture->setToolTip(QString::fromUtf8("配置图由综合评分页面制作，本版本尚未提供该页面"));
    }
    auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Row 3, the one after the last entry, in the description column.
    grid->addWidget(close, static_cast<int>(std::size(kEntries)), 1, Qt::AlignRight);
}

bool TFrmConfirmReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        const QVariant choice = watched->property("choice");
        // Objects without the property are left alone; a disabled button does not take focus.
        if (choice.isValid()) {
            QPushButton* button = m_buttons[static_cast<std::size_t>(choice.toInt())];
            if (button->isEnabled()) button->setFocus(Qt::MouseFocusReason);
        }
    }
    // The event is never consumed here.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessel
