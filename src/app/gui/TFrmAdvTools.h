#pragma once
// "高级工具": the security suite's tools, one button each.
#include <functional>
#include <string>

#include <QDialog>

class QPushButton;

namespace tessel {

class TFrmAdvTools : public QDialog {
    Q_OBJECT
public:
    /// `function`: a suite function by name; `softwareManager`: the suite's software manager.
    TFrmAdvTools(std::function<void(const std::string& name)> function, std::function<void()> softwareManager,
                 QWidget* parent = nullptr);

    /// The button captioned `caption`; null when there is none.
    QPushButton* Button(const QString& caption) const;
};

}  // namespace tessel
