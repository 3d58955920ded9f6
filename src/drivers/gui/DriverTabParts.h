#pragma once
// What the driver windows share: the device pictures drawn here (a circuit board, a handset), the
// small pictures of the backup and restore trees chosen by device type (the skin's driver pictures
// when it has them, else the circuit board), and the tabs' captions, links and buttons.
#include <initializer_list>
#include <utility>

#include <QIcon>

class QLabel;
class QPixmap;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tessel::drivers {

/// A 32 × 32 picture of a device: a circuit board, or a handset for a phone.
QPixmap DevicePicture(bool phone);

/// The skin picture name for a device type ("drv_video_device", ..., "drv_other_device").
const char* DeviceTypePictureName(int deviceType);

QIcon DeviceTypeIcon(int deviceType);

/// The bold line above a tree.
QLabel* TabCaption(const char* text, QWidget* parent, const char* name);
/// A flat blue text that acts as a link ("刷新", "打开驱动备份目录").
QPushButton* TabLink(const char* text, QWidget* parent, const char* name);
/// An action button under a tree.
QPushButton* TabButton(const char* text, QWidget* parent, const char* name);
/// A tree with check boxes and the given column captions and widths.
QTreeWidget* CheckTree(std::initializer_list<std::pair<const char*, int>> columns, QWidget* parent, const char* name);

}  // namespace tessel::drivers
