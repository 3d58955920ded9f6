#include "app/gui/HideToTray.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include "core/GlobalState.h"

namespace tessel {

bool HideToTray(QWidget& mainWindow, GlobalState& state, const std::function<bool()>& trayAvailable) {
    const bool tray = trayAvailable ? trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray) {
        mainWindow.showMinimized();
        return false;
    }
    // A hidden top-level window has no taskbar button on any desktop: hiding is enough here.
    mainWindow.hide();
    state.SetMinimizedToTray(true);
    return true;
}

void ShowRestored(QWidget& mainWindow) {
    mainWindow.showNormal();
    mainWindow.raise();
    mainWindow.activateWindow();
}

bool RestoreFromTray(QWidget& mainWindow, GlobalState& state, bool leftClick) {
    if (!leftClick) return false;
    state.SetMinimizedToTray(false);
    ShowRestored(mainWindow);
    return true;
}

}  // namespace tessel
