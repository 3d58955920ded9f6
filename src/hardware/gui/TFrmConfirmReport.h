#pragma once
// "生成报告": the three documents the hardware page makes of the detection (the detailed report,
// the purchase list, the configuration picture), each with its description; hovering a
// description highlights its button. The dialog only says which was chosen.
#include <array>

#include <QDialog>

class QPushButton;

namespace tessel {

enum class ReportChoice { DetailReport = 0, PurchaseList = 1, ConfigurationPicture = 2 };

class TFrmConfirmReport : public QDialog {
    Q_OBJECT
public:
    /// `pictureAvailable`: whether the configuration picture can be made in this build.
    explicit TFrmConfirmReport(bool pictureAvailable, QWidget* parent = nullptr);
    QPushButton* Button(ReportChoice choice) const { return m_buttons[static_cast<std::size_t>(choice)]; }

signals:
    /// A document was chosen; the dialog has closed.
    void Chosen(tessel::ReportChoice choice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QPushButton*, 3> m_buttons{};
};

}  // namespace tessel
