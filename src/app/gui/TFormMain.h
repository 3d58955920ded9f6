#pragma once
// The main window: borderless 800 × 570, found by a second instance through its caption, which
// hands it the restore and page messages. Its pages arrive with their subsystems; until then it
// shows the start-up hardware report.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "app/GlobalState.h"
#include "app/RecordDispatch.h"
#include "app/StartupArguments.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"
#include "settings/SettingsStore.h"

class QMenu;
class QSystemTrayIcon;

namespace tessel {

class TFrameHardware;
class TFrmProgress;

/// What the main window needs to run the hardware detection.
struct ServiceLinkSetup {
    GlobalState* state = nullptr;
    SettingsContext settings;
    std::filesystem::path programFolder;
};

class TFormMain : public QWidget, private DispatchWindows {
    Q_OBJECT
public:
    TFormMain(platform::WindowDirectory& directory, std::optional<StartPage> startPage, ServiceLinkSetup link,
              QWidget* parent = nullptr);
    ~TFormMain() override;

    /// Starts the first hardware detection (the controller was created suspended).
    void StartDetection();
    const HardwareStores& Stores() const { return *m_stores; }
    TFrameHardware* HardwarePage() const { return m_page; }

    /// The page to open once detection completes (from "/page=" or a second instance).
    std::optional<StartPage> StartPageRequest() const { return m_startPage; }
    platform::WindowHandle Handle() const { return m_handle; }

    /// Shows the window normally and brings it to the front.
    void RestoreWindow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void StopServiceLink();
    std::unique_ptr<TCoreControlThread> MakeController();
    void Rescan();
    void CreateMenus();
    // The close button: into the notification area when so configured and there is one.
    void CloseOrHide();

    // DispatchWindows
    void ShowFailureAndClose(const std::string& message) override;
    void SetUiEnabled(bool enabled) override;
    bool ProgressWindowOwnsRecords() const override;
    void RunProgressWindow() override;
    void ShowInformation(const std::string& text) override;
    void HideAfterSplash() override;
    void ShowDetectionResults() override;
    void OpenStartPage() override;
    void RedrawCategory(Category category) override;

    platform::WindowDirectory& m_directory;
    platform::WindowHandle m_handle = 0;
    std::optional<StartPage> m_startPage;
    QPoint m_dragOffset;
    ServiceLinkSetup m_link;
    TFrameHardware* m_page = nullptr;
    QMenu* m_mainMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_exiting = false;
    std::unique_ptr<HardwareStores> m_stores;
    std::unique_ptr<TCoreControlThread> m_controller;
    std::unique_ptr<RecordDispatcher> m_dispatcher;
    TFrmProgress* m_progress = nullptr;
    bool m_shuttingDown = false;
};

}  // namespace tessel
