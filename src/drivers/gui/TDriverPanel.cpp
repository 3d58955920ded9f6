/*
 * Builds and places one row widget of the driver list. The constructor creates every label, the
 * progress bar and one hidden button per RowButton, filling the fixed parts from the row. Show
 * sets the status, link, reason and bar and picks the visible buttons from the RowLook. Layout
 * then positions everything by absolute geometry from the DriverColumns edges, which is why both
 * SetColumns and Show end by calling it. Clicks leave as ButtonClicked and LinkClicked, carrying
 * the index and problem flag fixed at construction.
 */
#include "drivers/gui/TDriverPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "drivers/DeviceTypes.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/gui/DriverTabParts.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/SkinPictures.h"

namespace tessel::drivers {
namespace {

// A row button is never narrower than this; the height is fixed.
constexpr int kButtonWidth = 48;
constexpr int kButtonHeight = 22;

// Resume shows "下载". A value outside the listed cases gets an empty caption.
const char* Caption(RowButton button) {
    switch (button) {
        case RowButton::Install:
            return "安装";
        case RowButton::Upgrade:
            return "升级";
        case RowButton::Pause:
            return "暂停";
        case RowButton::Resume:
            return "下载";
        case RowButton::CancelDownload:
            return "取消下载";
        case RowButton::Cancel:
            return "取消";
        case RowButton::Retry:
            return "重试";
    }
    return "";
}

// The text cut to `width` pixels with "..." when it does not fit.
void SetElided(QLabel* label, const QString& text, int width) {
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    // The tooltip carries the full text only when it was cut; a text that fits leaves the tooltip
    // empty.
    label->setToolTip(label->text() == text ? QString() : text);
}

}  // namespace

const char* DeviceIconName(const TDriverUpdateData& row) {
    // Checked in this order: a phone by its server type first, then hardware ids starting with
    // "USB\" in any case, then the generic picture for the device type. A USB phone therefore gets
    // the phone picture.
    if (row.Device.ServerDevType == "手机设备") return "drv_phone_device";
    if (StartsWithNoCase(row.HardwareId, "USB\\")) return "drv_usb_device2";
    return DeviceTypePictureName(row.DeviceType);
}

TDriverPanel::TDriverPanel(const TDriverUpdateData& row, bool problem, QWidget* parent)
    : QWidget(parent), m_index(row.Index), m_problem(problem) {
    setObjectName("DriverPanel");
    // Layout centres the buttons within this fixed height of 50.
    setFixedHeight(kDriverPanelHeight);
    // The palette's window colour is set to white and filled, so every row is drawn on white.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_icon = new QLabel(this);
    m_icon->setPixmap(QPixmap::fromImage(SkinPicture(QString::fromLatin1(DeviceIconName(row)))));
    m_icon->setGeometry(6, 1, 48, 48);
    m_title = new QLabel(this);
    m_title->setObjectName("lblTitle");
    // The full title is kept here; the label receives a copy cut to the title width in Layout.
    m_fullTitle = Text(row.Title);
    m_label = new QLabel(this);
    m_label->setObjectName("lblPackage");
    SetColour(m_label, 0x808080);
    m_label->setText(Text(row.PackageLabel));
    m_type = new QLabel(this);
    m_type->setText(
        Text(!row.Device.ServerDevType.empty() ? row.Device.ServerDevType : DeviceTypeName(row.DeviceType)));
    m_size = new QLabel(this);
    // Problem rows, and sizes of zero or less, leave the size column blank.
    if (!problem && row.DriverSize > 0)
        m_size->setText(Text(ShortSizeText(static_cast<std::uint64_t>(row.DriverSize))));
    m_status = new QLabel(this);
    m_status->setObjectName("lblStatus");
    m_link = new QLabel(this);
    m_link->setObjectName("lblLink");
    m_link->setCursor(Qt::PointingHandCursor);
    SetColour(m_link, 0xCC6600);  // blue, as a Windows colour
    QFont underlined = m_link->font();
    underlined.setUnderline(true);
    m_link->setFont(underlined);
    // The problem flag travels with the index, so the receiver can tell which list the row belongs
    // to.
    OnClick(m_link, [this] { emit LinkClicked(m_index, m_problem); });
    m_why = new QLabel(this);
    m_why->setObjectName("lblWhy");
    SetColour(m_why, 0x0000C0);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->hide();
    // Every possible button is made once and hidden; Show only toggles visibility and never
    // creates or deletes buttons.
    for (const auto button : {RowButton::Install, RowButton::Upgrade, RowButton::Pause, RowButton::Resume,
                              RowButton::CancelDownload, RowButton::Cancel, RowButton::Retry}) {
        auto* push = new QPushButton(Text(Caption(button)), this);
        push->hide();
        connect(push, &QPushButton::clicked, this, [this, button] { emit ButtonClicked(m_index, button); });
        m_buttons.emplace_back(button, push);
    }
    Layout();
}

QPushButton* TDriverPanel::Button(RowButton button) const {
    for (const auto& [which, push] : m_buttons) {
        // Returns null for a value that has no button.
        if (which == button) return push;
    }
    return nullptr;
}

QString TDriverPanel::StatusText() const {
    // The full status, not the cut text the label shows.
    return m_fullStatus;
}
QString TDriverPanel::LinkText() const {
    // isVisibleTo checks the link's own visibility relative to the panel, so the result does not
    // depend on whether the panel is on screen.
    return m_link->isVisibleTo(this) ? m_link->text() : QString();
}

QStringList TDriverPanel::ButtonTexts() const {
    QStringList texts;
    // In `m_shown` order, which is also the left-to-right order Layout gives the buttons.
    for (const auto button : m_shown) texts << Text(Caption(button));
    return texts;
}

void TDriverPanel::SetColumns(const DriverColumns& columns) {
    m_columns = columns;
    Layout();
}

void TDriverPanel::Show(const TDriverUpdateData& row, const RowLook& look, const std::string& why) {
    m_fullStatus = Text(look.text);
    m_link->setText(Text(look.link));
    m_link->setVisible(!look.link.empty());
    m_fullWhy = Text(why);
    m_why->setVisible(!why.empty());
    m_bar->setVisible(look.progressBar);
    // Installing and waiting keep the bar where the download left it.
    if (row.RowState == kRowDownloading || row.RowState == kRowPaused) m_bar->setValue(row.Progress);
    // Visibility is recomputed only when the button list changes.
    if (m_shown != look.buttons) {
        m_shown = look.buttons;
        for (const auto& [which, push] : m_buttons) {
            push->setVisible(std::find(m_shown.begin(), m_shown.end(), which) != m_shown.end());
        }
    }
    Layout();
}

void TDriverPanel::Layout() {
    const auto& edges = m_columns.edges;
    const int titleLeft = 60;
    // The title ends 8 pixels before the first edge. With the default edges it is 353 − 60 − 8 =
    // 285 pixels wide.
    SetElided(m_title, m_fullTitle, edges[0] - titleLeft - 8);
    m_title->setGeometry(titleLeft, 6, edges[0] - titleLeft - 8, 18);
    m_label->setGeometry(titleLeft, 26, edges[0] - titleLeft - 8, 18);
    m_type->setGeometry(edges[0] + 4, 16, edges[1] - edges[0] - 8, 18);
    m_size->setGeometry(edges[1] + 4, 16, edges[2] - edges[1] - 8, 18);
    // The buttons sit side by side at the right end of the row, reaching into the version column
    // when the last one is too narrow for them.
    int right = std::max(m_columns.width, edges[3] + kButtonWidth) - 6;
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
        QPushButton* push = Button(*it);
        // A button is as wide as its caption plus 16, but never less than 48.
        const int width = std::max(kButtonWidth, push->fontMetrics().horizontalAdvance(push->text()) + 16);
        // Vertically centred: (50 − 22) / 2 = 14.
        push->setGeometry(right - width, (kDriverPanelHeight - kButtonHeight) / 2, width, kButtonHeight);
        // Four pixels separate neighbouring buttons.
        right -= width + 4;
    }
    // A problem row's text runs from the size column to the end of the version column.
    const int statusLeft = (m_problem ? edges[1] : edges[2]) + 4;
    // The status area ends at the version column's edge or before the leftmost button, whichever
    // comes first, and is never negative. For example, a normal row with one 48-pixel button
    // leaves right = 712, so width = min(701, 712) − 509 − 4 = 188.
    const int statusWidth = std::max(0, std::min(edges[3], right) - statusLeft - 4);
    const bool bar = m_bar->isVisibleTo(this);
    // The top is 4 with a bar; without a bar it is 16, centred, when there is no reason line, or 6
    // when a reason follows underneath.
    const int textTop = bar ? 4 : (m_fullWhy.isEmpty() ? 16 : 6);
    const int linkWidth = m_link->text().isEmpty() ? 0 : m_link->fontMetrics().horizontalAdvance(m_link->text()) + 2;
    const int textWidth =
        std::min(m_status->fontMetrics().horizontalAdvance(m_fullStatus) + 2, std::max(0, statusWidth - linkWidth));
    SetElided(m_status, m_fullStatus, textWidth);
    m_status->setGeometry(statusLeft, textTop, textWidth, 18);
    m_link->setGeometry(statusLeft + textWidth, textTop, std::max(0, statusWidth - textWidth), 18);
    // The bar is at most 100 pixels wide.
    m_bar->setGeometry(statusLeft, 26, std::min(100, statusWidth), 11);
    // The reason sits under the bar when it shows, otherwise under the status line.
    m_why->setGeometry(statusLeft, bar ? 38 : 26, statusWidth, 14);
    SetElided(m_why, m_fullWhy, statusWidth);
}

}  // namespace tessel::drivers
