/*
 * Builds a frameless modal notice listing newly attached devices: a caption bar, a bold
 * description strip, a two-column tree of devices and a row with an accept and a cancel button.
 * The NewDeviceList member holds the rows. Every change to it goes through Rebuild, whether it is
 * the constructor's first list, AddDevices or RemoveDevice. Rebuild clears the tree and creates
 * one item per row from the list's cell texts, picture choice and row colour. When the last row is
 * removed the dialog closes with the reject result, so the caller sees it as cancelled.
 */
#include "drivers/gui/TNewDeviceForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "drivers/gui/DriverTabParts.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/WindowsColour.h"

namespace tessel::drivers {
namespace {

// Each item asks for this height in column 0, which leaves room around the 32-pixel icons the tree
// is given.
constexpr int kRowHeight = 50;
constexpr std::uint32_t kKindColour = 10066329;  // grey

}  // namespace

TNewDeviceForm::TNewDeviceForm(std::vector<THardwareData> devices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("TNewDeviceForm");
    setWindowTitle(QString::fromUtf8("检测到新设备"));
    setModal(true);
    setFixedSize(480, 320);
    // The selectors go by object name, so renaming the dialog ("TNewDeviceForm") or the strip
    // ("pnlDescription") would silently drop their colours.
    setStyleSheet(
        "#TNewDeviceForm { background: #F4F8FC; border: 1px solid #2F6DB5; }"
        "#pnlCaption { background: #234374; }"
        "#pnlCaption QLabel, #pnlCaption QPushButton { color: white; }"
        "#pnlDescription { background: white; }");

    auto* caption = DialogCaptionBar(this, true, {{"检测到新设备", "lblTitle"}});

    auto* strip = new QWidget(this);
    strip->setObjectName("pnlDescription");
    // A plain QWidget paints no stylesheet background without this attribute, so the strip's white
    // fill depends on it.
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(12, 8, 12, 8);
    auto* description = PlainLabel("您的电脑刚刚接入了新设备，已经为您找到驱动程序：", strip, "lblDescription");
    QFont bold = description->font();
    // Two points above the default size (fonts given in pixels grow by the same three pixels).
    if (bold.pointSizeF() > 0) {
        bold.setPointSizeF(bold.pointSizeF() + 2);
    } else {
        bold.setPixelSize(bold.pixelSize() + 3);
    }
    bold.setBold(true);
    description->setFont(bold);
    stripRow->addWidget(description);

    m_grid = new QTreeWidget(this);
    m_grid->setObjectName("vtDevices");
    m_grid->setColumnCount(2);
    m_grid->setHeaderHidden(true);
    m_grid->setRootIsDecorated(false);
    m_grid->setIconSize(QSize(32, 32));
    m_grid->setColumnWidth(0, 350);
    m_grid->setColumnWidth(1, 80);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setStyleSheet("QTreeWidget { background: white; }");

    auto* install = new QPushButton(QString::fromUtf8("安装驱动"), this);
    install->setObjectName("btnInstall");
    install->setFixedSize(67, 27);
    // "安装驱动" ends the dialog with the accept result and "取消" with reject; the caller tells the two
    // apart by the result.
    connect(install, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("btnCancel");
    cancel->setFixedSize(67, 27);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 8);
    buttons->addStretch(1);
    buttons->addWidget(install);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(strip);
    // The tree has stretch factor 1, so it takes all spare height inside the fixed 480x320 window,
    // and the other parts keep their natural height.
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    DragWindowBy(this);

    AddDevices(std::move(devices));
}

void TNewDeviceForm::AddDevices(std::vector<THardwareData> devices) {
    m_rows.Add(std::move(devices));
    Rebuild();
}

void TNewDeviceForm::RemoveDevice(std::string_view hardwareId) {
    // An id that is not in the list returns here, so it causes no rebuild and never closes the
    // dialog.
    if (!m_rows.RemoveByHardwareId(hardwareId)) return;
    Rebuild();
    // The check comes after Rebuild, so the tree is already empty when the dialog rejects.
    if (m_rows.Empty()) reject();
}

void TNewDeviceForm::Rebuild() {
    // The tree is refilled from scratch rather than patched. Colours come from the row's position,
    // so after a removal the rows below it take the colour of their new position.
    m_grid->clear();
    for (std::size_t i = 0; i < m_rows.Count(); ++i) {
        auto* item = new QTreeWidgetItem(m_grid);
        item->setText(0, Text(m_rows.CellText(i, 0)));
        item->setText(1, Text(m_rows.CellText(i, 1)));
        // The list's image index picks one of the two DevicePicture pictures: 1 gives one picture
        // and any other value gives the other.
        item->setIcon(0, QIcon(DevicePicture(m_rows.ImageIndex(i) == 1)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setSizeHint(0, QSize(350, kRowHeight));
        const QColor background = FromWindowsColour(NewDeviceList::RowColour(i));
        item->setBackground(0, background);
        item->setBackground(1, background);
        item->setForeground(0, Qt::black);
        item->setForeground(1, FromWindowsColour(kKindColour));
    }
}

}  // namespace tessel::drivers
