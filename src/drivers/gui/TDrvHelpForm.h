#pragma once
// The advice for a failed driver installation ("驱动安装失败解决方案"), opened from the link
// "查看其他解决办法" of a failed row whose driver offer came with advice: the advice in a read-only
// box, saved to a text file on the desktop on request. Shown with show() or open(); the save
// dialog opens without waiting in a loop of its own.
#include <functional>
#include <string>

#include <QDialog>

class QFileDialog;
class QPlainTextEdit;

namespace tessel::drivers {

class TDrvHelpForm : public QDialog {
    Q_OBJECT
public:
    struct Context {
        std::string deviceTitle;
        /// The service's advice for this failure.
        std::string advice;
        /// Opens a web page in the browser.
        std::function<void(const std::string& url)> openUrl;
        std::string forumUrl;
        std::string productName;
        /// Shows a message with its title (a file that could not be written).
        std::function<void(const std::string& title, const std::string& text)> notify;
    };

    explicit TDrvHelpForm(Context context, QWidget* parent = nullptr);

    /// "保存到桌面": opens the save dialog on the desktop folder proposing the device's solution
    /// file; the chosen file gets the advice and the form closes. The dialog is returned for the
    /// caller to watch.
    QFileDialog* SaveToDesktop();

    /// The device title as drawn: cut to 200 pixels with "..." when longer.
    const std::string& ShownTitle() const { return m_shownTitle; }
    /// The advice's lines as the box lays them out (long lines wrap).
    int AdviceLineCount() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateScrollBar();

    Context m_context;
    std::string m_shownTitle;
    QPlainTextEdit* m_advice = nullptr;
};

}  // namespace tessel::drivers
