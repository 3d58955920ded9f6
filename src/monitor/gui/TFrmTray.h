#pragma once
// The monitor displays outside the main window, as the tray icon, the taskbar display and the
// floating monitor see them: the monitor menu they share, the hint window, and the switches that
// show and hide the floating monitor ("KestrixMon.exe") and the taskbar display (the band server
// "Kestrix7", whose tray icon shows the chosen value, or the taskbar sensor bar where no tray
// shows it). The companions are separate processes that read the shared block; they are started
// detached, after their files were checked, and commanded through the block's windows.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "monitor/MonitorMenu.h"
#include "monitor/TGlobalData.h"
#include "monitor/gui/MonitorMenuWidget.h"
#include "monitor/gui/TfrmTSLTraybar.h"
#include "platform/Process.h"
#include "settings/SettingsStore.h"

namespace tessel {

namespace platform {
class WindowDirectory;
}

/// The hint of the tray icon and the taskbar bar: a borderless, slightly translucent window with
/// the program's icon, "Tessel" in bold and the hint text below.
class TTrayHintWindow : public QWidget {
    Q_OBJECT
public:
    TTrayHintWindow();
    void SetText(const std::string& text);
    /// Shows the hint with its right edge at `pointer`, above it (below it when the pointer is
    /// above the available area, as with a taskbar at the top).
    void ShowAt(QPoint pointer);
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class TFrmTray : public QObject {
    Q_OBJECT
public:
    struct Context {
        TGlobalData* block = nullptr;  ///< nothing: every action that needs it does nothing
        platform::WindowDirectory* windows = nullptr;
        std::filesystem::path programFolder;
        SettingsContext settings;
        /// The main window's commands, carried out in this process.
        std::function<void(BlockCommand command)> command;
        std::function<MonitorMenuFacts()> facts;
        /// Checks a companion's file before it is started; empty: started unchecked.
        std::function<bool(const std::filesystem::path& path)> trustedCompanion;
        std::function<std::string()> sensorStatusText;
        std::function<void()> hideAllPopups;
        std::function<void(const std::string& title, const std::string& text)> showBalloon;
        std::function<bool()> fullScreenActive;
        /// Stores a switch the user flipped ("ShowMonitor", "ShowBand"); empty: written to the
        /// settings file.
        std::function<void(SettingId id, bool on)> remember;
        /// Whether a tray host shows icons now; empty: Qt's answer.
        std::function<bool()> trayAvailable;
    };

    /// While the taskbar display is on, how often the band server's life and the tray are looked at.
    static constexpr int kWatchMs = 2000;

    explicit TFrmTray(Context context, QObject* parent = nullptr);
    ~TFrmTray() override;

    /// The monitor menu (the tray icon's context menu, and the bar's right click).
    QMenu* Menu() { return &m_menu.Menu(); }
    /// Brings every tick and enable state up to date (done whenever the menu is about to show).
    void UpdateMenu() { m_menu.Refresh(); }
    QAction* Action(MonitorMenuItem item) const { return m_menu.ActionOf(item); }

    /// The floating monitor on or off.
    void SetMonitorVisible(bool show);
    /// The taskbar display on or off: the band server's icon, else (after its attempts) the bar.
    void SetTaskbarDisplay(bool show);
    /// The menu's switches (also the companions' commands 16, 8 and 17): the inverse of what the
    /// block says, stored as "ShowMonitor" / "ShowBand".
    void ToggleMonitor();
    void ToggleTaskbarDisplay();
    void ToggleMonitorTopmost();
    /// Sets the block's taskbar sensor kind and tells the main window (command 3).
    void ChooseSensor(int kind);
    /// A tray host appeared (a panel started or restarted): a taskbar display the block counts as
    /// shown is shown again, so a bar that stood in for a missing tray makes way for the band's
    /// icon. A running band server docks its icon again by itself.
    void TaskbarCreated();

    /// The hint text of the moment (battery, status lines, savings).
    std::string HintText() const;
    /// The taskbar bar's hover: the hint shows at the pointer, or goes.
    void BarHover(bool entered);

    TfrmTSLTraybar* Bar() const { return m_bar; }
    bool BandServerRunning() const { return m_bandServer != nullptr; }
    TTrayHintWindow& Hint() { return m_hint; }

signals:
    /// The taskbar display settled: the band's icon shows it, or the bar does (or it is off).
    void TaskbarDisplaySettled();

private:
    MonitorMenuItemState StateOf(const MonitorMenuEntry& entry) const;
    void Act(const MonitorMenuEntry& entry);
    void TryBand();
    // The band server ended on its own: the bar takes over. A tray that appeared: TaskbarCreated.
    void WatchTaskbarDisplay();
    bool TrayAvailable() const;
    void ShowBar();
    void StopBandServer();
    std::unique_ptr<platform::ChildProcess> StartCompanion(const char* name);
    bool MonitorWindowExists() const;
    void Remember(SettingId id, bool on);

    Context m_context;
    MonitorMenuWidget m_menu;
    TTrayHintWindow m_hint;
    QPointer<TfrmTSLTraybar> m_bar;
    std::unique_ptr<platform::ChildProcess> m_bandServer;
    std::optional<DeskBandAttempts> m_attempts;
    QTimer m_attemptTimer;
    QTimer m_watchTimer;
    bool m_trayAvailable = false;
    std::unique_ptr<platform::ChildProcess> m_monitor;  // the floating monitor this program started
};

}  // namespace tessel
