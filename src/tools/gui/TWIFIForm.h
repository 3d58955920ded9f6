#pragma once
// The Wi-Fi hotspot window "TesselWiFi设置": the network's name and key, the "一键共享" /
// "关闭共享" button and the status line. It works on the helper's data as of its last Refresh;
// starting and stopping run on a worker, one at a time, while the buttons are disabled.
// Closing the window leaves a running hotspot running.
#include <functional>
#include <string>
#include <thread>

#include <QDialog>

#include "tools/TWiFiHelper.h"
#include "tools/WifiHotspot.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessel {

class TWIFIForm : public QDialog {
    Q_OBJECT
public:
    struct Context {
        /// The hotspot helper; the window needs it for as long as it is open.
        TWiFiHelper* helper = nullptr;
        /// Sends a usage event ("p_wifio" when a start begins, "p_wific" for a stop).
        std::function<void(const std::string& event)> usagePing;
        /// Random bytes for the proposed name and key; empty: the system's secure source.
        HotspotRandom random;
    };

    explicit TWIFIForm(Context context, QWidget* parent = nullptr);
    ~TWIFIForm() override;

    QLineEdit* NameField() const { return m_name; }
    QLineEdit* KeyField() const { return m_key; }
    QPushButton* ShareButton() const { return m_share; }
    QPushButton* CloseButton() const { return m_close; }
    QLabel* Status() const { return m_status; }
    QLabel* KeyTick() const { return m_tick; }
    QComboBox* Connections() const { return m_connections; }
    bool Running() const { return m_running; }
    /// True while a start or stop is under way.
    bool Busy() const { return m_worker.joinable() && !m_workerDone; }

    void reject() override;

signals:
    /// A start or stop has finished and the window shows its result.
    void WorkFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShareClicked();
    void StartHotspot(std::string name, std::string key, wifi::Guid connection, bool hostingRadio);
    void StopHotspot();
    // Runs `work` on a worker; `done` gets its result on the GUI thread.
    void RunWorker(std::function<int()> work, std::function<void(int code)> done);
    void ShowRunning(bool running);
    void SetStatus(std::string_view text);
    void SetButtonsEnabled(bool enabled);

    Context m_context;
    std::vector<wifi::NetConRecord> m_sharable;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_key = nullptr;
    QLabel* m_tick = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_connections = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_caption = nullptr;
    bool m_running = false;
    std::thread m_worker;
    bool m_workerDone = true;
};

}  // namespace tessel
