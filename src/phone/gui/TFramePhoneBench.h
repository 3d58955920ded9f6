#pragma once
// The "手机性能测试" tab of the benchmark page: connection instructions while no phone is there,
// the scan animation while the debug bridge looks for it, then the nine item rows, the phone
// overview and the total drawn in digit pictures. The scan and the benchmark run on workers whose
// reports come back to this thread as queued calls; a report of a worker the tab has let go of is
// dropped.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "phone/PhoneBenchItems.h"
#include "phone/PhoneSession.h"

class QLabel;
class QTimer;
class QTreeWidget;

namespace tessel {

class TKXStandardButton;
class TPhoneBenchThread;
class TPhoneScanThread;

class TFramePhoneBench : public QWidget {
    Q_OBJECT
public:
    struct Context {
        PhoneContext phone;
        /// Whether a phone with USB debugging is plugged in, asked every two seconds; empty: the
        /// USB interfaces under /sys. Null-returning never: false is "no phone".
        std::function<bool()> phonePresent;
        /// Sends a usage event ("p_bench", "p_cancel", "p_openpk").
        std::function<void(const std::string& event)> usagePing;
        /// The notice before a run ("ConfirmPerformancePhone" unless turned off); true to go on.
        std::function<bool()> confirmNotice;
        /// An information box.
        std::function<void(const std::string& text)> showMessage;
        /// A run starts (true) or ends: the shared busy flag and the main window's navigation.
        std::function<void(bool running)> setRunning;
        /// "如何打开【USB调试】模式": the forum's help page.
        std::function<void()> openHelp;
        /// The picture beside the total: the phone-versus-computer comparison.
        std::function<void()> openComparison;
    };

    explicit TFramePhoneBench(Context context, QWidget* parent = nullptr);
    ~TFramePhoneBench() override;

    enum class TabState { NoPhone = 0, Connecting = 1, Connected = 2 };
    TabState State() const { return m_state; }
    bool Running() const { return m_running; }
    bool Connected() const { return m_connected; }
    /// The phone watch's last word: a phone with USB debugging is plugged in.
    bool PhoneKnown() const { return m_lastPresence.value_or(false); }
    /// The phone watch's two messages.
    void PhonePresent();
    void PhoneAbsent();
    /// The benchmark button and the cancel button.
    void StartBench();
    void CancelBench();
    const PhoneBenchItems& Items() const { return m_items; }
    std::int64_t Total() const { return m_total; }

private:
    void SetTabState(TabState state);
    void PollPresence();
    void ShowStatus(const std::string& title, const std::string& description);
    void OnBenchStart();
    void OnBenchEnd();
    void OnInformation(const std::string& record);
    void OnProgress(const std::string& record);
    void OnFinalScore(const std::string& record);
    void RedrawItems();
    void RedrawOverview(const PhoneInformation* information);
    void ReleaseFinishedWorkers();
    /// Runs `call` on this widget's thread if the worker of `generation` is still the current one.
    template <typename F>
    void Post(unsigned generation, F call);

    Context m_context;
    TabState m_state = TabState::NoPhone;
    bool m_connected = false;
    bool m_scanActive = false;
    bool m_running = false;
    std::optional<bool> m_lastPresence;
    PhoneBenchItems m_items;
    std::int64_t m_total = 0;
    unsigned m_scanGeneration = 0;
    unsigned m_benchGeneration = 0;
    std::unique_ptr<TPhoneScanThread> m_scan;
    std::unique_ptr<TPhoneBenchThread> m_bench;
    // Workers let go of (cancelled): they end on their own and are dropped once they have.
    std::vector<std::unique_ptr<TPhoneBenchThread>> m_released;
    std::vector<std::unique_ptr<TPhoneScanThread>> m_releasedScans;

    QTimer* m_presence = nullptr;
    QTimer* m_animation = nullptr;
    int m_animationFrame = 0;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_instructions = nullptr;
    QLabel* m_connecting = nullptr;
    QLabel* m_scanPicture = nullptr;
    QWidget* m_itemPanel = nullptr;
    QLabel* m_scoreImage = nullptr;
    QLabel* m_comparison = nullptr;
    QTreeWidget* m_itemList = nullptr;
    QTreeWidget* m_overview = nullptr;
    TKXStandardButton* m_benchButton = nullptr;
    TKXStandardButton* m_cancelButton = nullptr;
};

}  // namespace tessel
