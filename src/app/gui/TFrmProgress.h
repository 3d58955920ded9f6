#pragma once
// The progress window of a detection: status line, description, bar (13 stages) and the link
// "取消测试". While it is shown modally it receives the service link's reports: it follows the
// progress records, closes when the service is no longer busy, and hands every other report to
// the main window.
#include <functional>

#include <QDialog>

#include "app/RecordDispatch.h"
#include "platform/MessageLoop.h"

class QLabel;
class QProgressBar;

namespace tessel {

class TFrmProgress : public QDialog {
    Q_OBJECT
public:
    /// `forward` is the main window's handler of the reports the progress window does not keep.
    TFrmProgress(platform::MessageLoop& loop, std::function<void(const THardwareEnvelope&)> forward,
                 QWidget* parent = nullptr);
    ~TFrmProgress() override;

    platform::WindowHandle Handle() const { return m_handle; }
    /// Resets the texts and the bar for a new detection (the reports may arrive before RunModal).
    void Prepare();
    /// Centres it on the main window and runs it modally; returns at once when the service was free
    /// again before the window could show.
    void RunModal();
    const ProgressView& View() const { return m_view; }
    /// A report while the progress window owns them (posted to it, or to the main window before
    /// the owner changed).
    void HandleRecord(const THardwareEnvelope& envelope);
    /// A fatal failure of the link: the window closes whatever the detection's state, so its modal
    /// loop ends with the main window.
    void Abort();

signals:
    /// The link "取消测试": the benchmark's cancel mark.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void ShowView();

    platform::MessageLoop& m_loop;
    std::function<void(const THardwareEnvelope&)> m_forward;
    platform::WindowHandle m_handle = 0;
    ProgressView m_view;
    bool m_closeAllowed = true;
    bool m_finished = false;  // the 254 of this detection has arrived
    QLabel* m_status = nullptr;
    QLabel* m_description = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace tessel
