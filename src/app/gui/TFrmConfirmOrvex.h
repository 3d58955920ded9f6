#pragma once
// The window that asks to install the security suite before one of its tools can run, or says
// that its installation is under way.
#include <QDialog>

class QLabel;
class QPushButton;

namespace tessel {

class TFrmConfirmOrvex : public QDialog {
    Q_OBJECT
public:
    /// `installing`: the installer already runs; only "确定" is offered.
    explicit TFrmConfirmOrvex(bool installing, QWidget* parent = nullptr);

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* Heading() const { return m_heading; }

private:
    QLabel* m_heading = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tessel
