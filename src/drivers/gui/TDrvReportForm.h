#pragma once
// The report of a failed driver installation ("提交驱动安装失败报告"), opened from the link
// "告知工作人员此问题" of a failed row. The user leaves at least one contact (QQ, MSN or Fetion)
// and the report goes to the staff through the statistics service; the row is then marked as
// reported. The form never waits in a loop of its own: show it with show() or open(), its answers
// come through the context's callbacks.
#include <functional>
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace tessel::drivers {

class TDrvReportForm : public QDialog {
    Q_OBJECT
public:
    struct Context {
        /// The row's device title and HardwareId.
        std::string deviceTitle;
        std::string hardwareId;
        /// The program's statistics text, the report's first part.
        std::function<std::string()> statisticsText;
        /// Sends the user report (type "brpt", action "userreport"); `hid` is already
        /// form-encoded. False when it could not be sent.
        std::function<bool(const std::string& hid, const std::string& content)> send;
        /// Opens a web page in the browser.
        std::function<void(const std::string& url)> openUrl;
        std::string forumUrl;
        std::string productName;
        /// Shows a message with its title (the form stays usable meanwhile).
        std::function<void(const std::string& title, const std::string& text)> notify;
        /// The report was sent: the row becomes "reported".
        std::function<void()> reported;
    };

    explicit TDrvReportForm(Context context, QWidget* parent = nullptr);

    /// "提交": refuses without a contact, otherwise sends the report and closes with the OK
    /// result; a failed send is said and the form stays open.
    void Submit();

    /// The device title as drawn: cut to 200 pixels with "..." when longer.
    const std::string& ShownTitle() const { return m_shownTitle; }

private:
    Context m_context;
    std::string m_shownTitle;
    QLineEdit* m_qq = nullptr;
    QLineEdit* m_msn = nullptr;
    QLineEdit* m_fetion = nullptr;
};

}  // namespace tessel::drivers
