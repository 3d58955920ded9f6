#pragma once
// The window the program opens until its main window exists: the hardware report as text.
#include <string>
#include <vector>

#include <QWidget>

namespace tessel {

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(const std::vector<std::string>& lines, QWidget* parent = nullptr);
};

}  // namespace tessel
