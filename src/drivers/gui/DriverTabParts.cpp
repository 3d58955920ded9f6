/*
 * Builds the pictures and small widgets that the driver tabs share. DevicePicture paints a 32 × 32
 * picture with QPainter. DeviceTypeIcon asks the skin for the picture named by
 * DeviceTypePictureName and falls back to the painted circuit board when the skin returns a null
 * image. Each widget helper creates a child of the given parent, sets its object name and look,
 * and returns it for the caller to place in a layout.
 */
#include "drivers/gui/DriverTabParts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "drivers/DeviceTypes.h"
#include "ui/SkinPictures.h"

namespace tessel::drivers {
// The picture starts transparent, so only the drawn shapes cover what lies behind it. The phone
// branch draws a rounded body, a light screen and a small dot. The other branch draws a board with
// a dark square in its middle and five short lines above and below it, at x = 8, 12, 16, 20 and
// 24.
QPixmap DevicePicture(bool phone) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (phone) {
        painter.setBrush(QColor(0x35, 0x6F, 0xB5));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(8, 2, 16, 28), 3, 3);
        painter.setBrush(QColor(0xDD, 0xEE, 0xFF));
        painter.drawRect(QRectF(10, 6, 12, 18));
        painter.drawEllipse(QPointF(16, 27), 1.5, 1.5);
    } else {
        painter.setBrush(QColor(0x3C, 0x9A, 0x5F));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(3, 7, 26, 18), 2, 2);
        painter.setBrush(QColor(0x22, 0x22, 0x22));
        painter.drawRect(QRectF(11, 11, 10, 10));
        painter.setPen(QPen(QColor(0xC8, 0xA0, 0x3C), 1.5));
        for (int x = 8; x <= 24; x += 4) {
            painter.drawLine(QPointF(x, 3), QPointF(x, 7));
            painter.drawLine(QPointF(x, 25), QPointF(x, 29));
        }
    }
    return picture;
}

const char* DeviceTypePictureName(int deviceType) {
    // Types not listed here, including unknown values, fall to "drv_other_device".
    switch (deviceType) {
        case DT_DISPLAY:
            return "drv_video_device";
        case DT_MODEM:
            return "drv_modem_device";
        case DT_NET:
            return "drv_network_device";
        case DT_SYSTEM:
            return "drv_system_device";
        case DT_USB:
            return "drv_usb_device";
        case DT_SOUND:
            return "drv_audio_device";
        default:
            return "drv_other_device";
    }
}

QIcon DeviceTypeIcon(int deviceType) {
    const QImage skin = SkinPicture(QString::fromLatin1(DeviceTypePictureName(deviceType)));
    // A skin without the named picture yields the painted circuit board, never the handset,
    // whatever the device type.
    if (!skin.isNull()) return {QPixmap::fromImage(skin)};
    return {DevicePicture(false)};
}

QLabel* TabCaption(const char* text, QWidget* parent, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    // Plain text keeps the caption from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* TabLink(const char* text, QWidget* parent, const char* name) {
    auto* link = new QPushButton(QString::fromUtf8(text), parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // Besides the link look, the stylesheet greys the text while the button is disabled.
    link->setStyleSheet(
        "QPushButton { color: #1A5FB4; border: none; padding: 0 2px; text-decoration: underline; }"
        "QPushButton:disabled { color: #9A9A9A; }");
    return link;
}

QPushButton* TabButton(const char* text, QWidget* parent, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setMinimumHeight(27);
    return button;
}

// Each pair gives a column's caption and its width in pixels, and the column count comes from the
// list's size.
QTreeWidget* CheckTree(std::initializer_list<std::pair<const char*, int>> columns, QWidget* parent, const char* name) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const auto& column : columns) captions << QString::fromUtf8(column.first);
    tree->setHeaderLabels(captions);
    int index = 0;
    // Widths are set in the same order as the captions, so the n-th pair sizes the n-th column.
    for (const auto& column : columns) tree->setColumnWidth(index++, column.second);
    // The last column keeps its given width instead of growing; any surplus width of the tree
    // stays empty.
    tree->header()->setStretchLastSection(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setUniformRowHeights(true);
    return tree;
}

}  // namespace tessel::drivers
