#pragma once
// The program's own message window: a question with "确定" and "取消", or a notice with "确定" only.
#include <string_view>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tessel {

class TMessageForm : public QDialog {
    Q_OBJECT
public:
    /// `text` in UTF-8, lines broken with "\r". A notice (`informationOnly`) shows the exclamation
    /// icon and only "确定"; a question shows the question icon, "确定" and "取消". The dialog is
    /// accepted by "确定" and rejected by "取消" or closing.
    TMessageForm(std::string_view text, bool informationOnly, QWidget* parent = nullptr);

    /// The name of the icon picture shown.
    QString IconResource() const { return m_iconResource; }

private:
    QString m_iconResource;
    QLabel* m_text;
    QPushButton* m_ok;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tessel
