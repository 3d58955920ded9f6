#pragma once
// The power-save page ("节能降温"): a three-position slider between full saving, smart cooling and
// off with the start button, the current mode, the performance and consumption bars, the energy
// and money saved, the five power settings, away mode and the screenshot link. It drives the
// power-save link; the main window hands it what it owns through the Context.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include <QWidget>

#include "platform/MessageLoop.h"
#include "powersave/PowerSaveLink.h"

class QLabel;
class QPushButton;
class QSlider;

namespace tessel {

struct GlobalState;
class TKXStandardButton;

namespace platform {
class WindowDirectory;
}

class TFramePowerSave : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The process-wide power saving (required); it outlives the page.
        PowerSaveLink* link = nullptr;
        /// The GUI thread's loop (required): the page's window receives the thread's messages.
        platform::MessageLoop* loop = nullptr;
        /// When given, the page's window is published there, so the engine's away-mode watcher
        /// (another thread with a loop of its own) can tell the page that the user is back.
        platform::WindowDirectory* directory = nullptr;
        /// Set while the confirmation dialog is open (modal flag, pop-ups hidden); may be null.
        GlobalState* state = nullptr;
        /// An information box (ShowMessageBox with "确定" only).
        std::function<void(std::string_view text)> showMessageBox;
        /// A notice with a title (ShowNoticeBox).
        std::function<void(std::string_view title, std::string_view text)> showNoticeBox;
        /// Hides the main window to the tray (HideToTray; it minimises where there is no tray).
        std::function<void()> hideToTray;
        /// Opens the options dialog on its power-save page; `closed` runs when it has closed, with
        /// true after OK.
        std::function<void(std::function<void(bool accepted)> closed)> openPowerSaveOptions;
        /// "保存截屏": CaptureMainWindow of the main window.
        std::function<void()> captureMainWindow;
        /// Asks the confirmation of a kind; empty: TFrmConfirmAwayMode over the main window.
        std::function<bool(std::string_view kind)> confirm;
    };

    explicit TFramePowerSave(Context context, QWidget* parent = nullptr);
    ~TFramePowerSave() override;

    /// The page's window: power events and the messages of the thread, the options dialog
    /// (WM_USER+0x96) and the engine (WM_USER+0x7B) go there.
    platform::WindowHandle Handle() const { return m_handle; }

    /// Starts power saving with a scheme on behalf of others (the pop-ups' "启用智能降温",
    /// WM_USER+0xAD at the main window).
    void StartFromOthers(int scheme);
    /// After PowerSaveLink::HandleStopMessage: back to the stopped state.
    void ResetToStopped();
    /// Shows the status again (after a benchmark released power saving, for one).
    void RefreshState();
    /// Away mode asked for from elsewhere (the tray menu): the same as the page's own button.
    void RequestAwayMode() { AwayModeClicked(); }

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void SliderMoved(int position);
    void StartClicked();
    void Stop();
    void AwayModeClicked();
    void EnterAwayMode();
    void SettingsClicked();
    void PowerEvent(const platform::WindowMessage& message);

    void RefreshMode();
    void RefreshLevels(int scheme);
    static void ShowBar(const std::array<QLabel*, 6>& bar, int level, bool on);
    void RefreshTotals();
    void RefreshStatePanel();
    void RefreshSettingLabels();
    void HighlightTitles(int position);

    TPowerSaveWrapper& Wrapper() const { return m_context.link->Wrapper(); }
    PowerSaveStatus& Status() const { return m_context.link->Status(); }

    Context m_context;
    platform::WindowHandle m_handle = 0;

    QWidget* m_startedPanel = nullptr;
    QWidget* m_notStartedPanel = nullptr;
    QLabel* m_currentMode = nullptr;
    QSlider* m_slider = nullptr;
    std::array<QLabel*, 3> m_modeTitles{};
    TKXStandardButton* m_start = nullptr;
    std::array<QLabel*, 6> m_performanceBar{};
    std::array<QLabel*, 6> m_consumptionBar{};
    QLabel* m_energy = nullptr;
    QLabel* m_money = nullptr;
    std::array<QPushButton*, 5> m_settingLabels{};
    TKXStandardButton* m_awayMode = nullptr;
};

}  // namespace tessel
