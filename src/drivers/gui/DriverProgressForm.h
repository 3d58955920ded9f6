#pragma once
// The small window that covers the driver page while a backup, restore or refresh runs: a title,
// a line saying what is being done, the count line ("共计%d个驱动需要备份，正在备份第%d个驱动。")
// and a bar. It is window-modal over the page, opened without waiting, cannot be closed by the
// user, and is closed by its owner when the work ends.
#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

namespace tessel::drivers {

class DriverProgressForm : public QDialog {
    Q_OBJECT
public:
    /// `countFormat` holds two %d (the total, then the item being worked on); empty: no count line
    /// and a busy bar.
    DriverProgressForm(const QString& title, const QString& text, const QString& countFormat, int total,
                       QWidget* parent);

    /// A form over `page`, deleted when it closes, opened without waiting (texts in UTF-8).
    static DriverProgressForm* OpenOver(QWidget* page, const char* title, const char* text, const char* countFormat,
                                        int total);

    /// Item `index` (0-based) is done: the count line moves to the next one.
    void ItemDone(int index);
    /// Closes the form; the user's attempts to close it before are ignored.
    void Finish();

    QString CountText() const;

    void reject() override;

private:
    void ShowItem(int number);

    QString m_countFormat;
    int m_total = 0;
    bool m_finished = false;
    QLabel* m_count = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace tessel::drivers
