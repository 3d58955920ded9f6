#pragma once
// One row of the driver page's list: the device's icon and name, its type, the package size, the
// version or status text with its link, a progress bar while it downloads or installs, and the
// buttons its state offers. The panel draws what the page model says about the row and reports
// its buttons and link; it holds no state of its own beyond the row's index.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

#include "drivers/DriverRows.h"
#include "drivers/TDriverQueues.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessel::drivers {

inline constexpr int kDriverPanelHeight = 50;

/// The right edges of the columns "硬件名称", "设备类型", "驱动大小", "可安装的驱动版本", and the
/// whole width.
struct DriverColumns {
    std::array<int, 4> edges{353, 433, 505, 701};
    int width = 770;
};

/// The skin picture of a device's icon.
const char* DeviceIconName(const TDriverUpdateData& row);

class TDriverPanel : public QWidget {
    Q_OBJECT
public:
    TDriverPanel(const TDriverUpdateData& row, bool problem, QWidget* parent = nullptr);

    /// Shows the row as it is now; `why` is said under the status (an install's outcome).
    void Show(const TDriverUpdateData& row, const RowLook& look, const std::string& why);
    void SetColumns(const DriverColumns& columns);

    std::int32_t RowIndex() const { return m_index; }
    bool IsProblem() const { return m_problem; }
    QString StatusText() const;
    QString LinkText() const;
    /// The buttons shown now, by their captions.
    QStringList ButtonTexts() const;
    QPushButton* Button(RowButton button) const;
    QProgressBar* Bar() const { return m_bar; }

signals:
    void ButtonClicked(std::int32_t index, tessel::drivers::RowButton button);
    void LinkClicked(std::int32_t index, bool problem);

private:
    void Layout();

    std::int32_t m_index = 0;
    bool m_problem = false;
    DriverColumns m_columns;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_why = nullptr;
    QProgressBar* m_bar = nullptr;
    std::vector<std::pair<RowButton, QPushButton*>> m_buttons;
    std::vector<RowButton> m_shown;
    QString m_fullTitle;
    QString m_fullStatus;
    QString m_fullWhy;
};

}  // namespace tessel::drivers
