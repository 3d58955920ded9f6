#pragma once
// The new-device notice: a small modal window listing newly attached devices with the driver the
// service offers, with "安装驱动" (accept: the main window opens the driver page) and "取消".
// Further devices are appended while it is open; unplugged ones are taken out, and when the last
// row goes the window closes with the cancel result.
#include <string_view>
#include <vector>

#include <QDialog>

#include "drivers/NewDeviceList.h"

class QTreeWidget;

namespace tessel::drivers {

class TNewDeviceForm : public QDialog {
    Q_OBJECT
public:
    TNewDeviceForm(std::vector<THardwareData> devices, QWidget* parent = nullptr);

    /// A further list of devices (message 0x4A4).
    void AddDevices(std::vector<THardwareData> devices);
    /// A device was unplugged (message 0x4A5).
    void RemoveDevice(std::string_view hardwareId);

    const NewDeviceList& Rows() const { return m_rows; }

private:
    void Rebuild();

    NewDeviceList m_rows;
    QTreeWidget* m_grid = nullptr;
};

}  // namespace tessel::drivers
