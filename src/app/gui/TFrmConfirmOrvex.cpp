/*
 * Builds a fixed-width dialog whose texts and buttons depend on `installing`. When it is false,
 * the dialog asks whether to install the suite: OK accepts and Cancel rejects. When it is true,
 * the dialog says the installation is under way, OK is hidden and the other button reads "确定". In
 * that case every button press ends the dialog as rejected, so a caller sees Accepted only after
 * the install offer was taken.
 */
#include "app/gui/TFrmConfirmOrvex.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/DialogParts.h"

namespace tessel {

TFrmConfirmOrvex::TFrmConfirmOrvex(bool installing, QWidget* parent) : QDialog(parent) {
    setObjectName("TFrmConfirmOrvex");
    setWindowTitle(QString::fromUtf8("Tessel"));
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);

    m_heading = PlainLabel(
        installing ? "正在下载安装Orvex安全卫士，请耐心等待..." : "本功能依赖Orvex安全卫士，是否立刻进行安装？", this,
        "lblHeading");
    // The label's own font is copied and changed, so everything but weight and size stays as the
    // style gives it.
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    m_heading->setFont(bold);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    auto* description =
        PlainLabel(installing ? "本功能依赖Orvex安全卫士，您可以点击任务栏中的安装向导来查看当前的安装进度。"
                              : "本功能依赖Orvex安全卫士，您需要安装Orvex安全卫士才能继续，是否立刻进行安装？",
                   this, "lblDescription");
    description->setWordWrap(true);
    layout->addWidget(description);
    auto* footnote =
        PlainLabel("* 成功安装Orvex安全卫士后，再次点击高级工具中的图标即可正常打开。", this, "lblFootnote");
    footnote->setWordWrap(true);
    footnote->setStyleSheet("color: #808080;");
    layout->addWidget(footnote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QString::fromUtf8("我知道了，立刻进行安装"), this);
    m_ok->setObjectName("btnOK");
    // Only the install offer shows OK; while installing, no visible button reaches accept.
    m_ok->setVisible(!installing);
    m_cancel = new QPushButton(QString::fromUtf8(installing ? "确定" : "取消"), this);
    m_cancel->setObjectName("btnCancel");
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // OK maps to accept and the other button to reject, so the result code tells the caller which
    // was pressed.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tessel
