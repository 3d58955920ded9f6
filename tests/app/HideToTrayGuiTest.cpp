/*
 * Checks HideToTray and RestoreFromTray on a shown QWidget and a GlobalState whose tray mirror is
 * recorded. HideToTray's callback says whether a tray exists. Without a tray the window is only
 * minimised; with one it is hidden and the flag and mirror turn true. RestoreFromTray shows the
 * window only when its flag is true.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/gui/HideToTray.h"
#include "core/GlobalState.h"

namespace tessel {
namespace {

TEST(HideToTray, HidesOnlyWhereATrayExistsAndTheIconsClickRestores) {
    int argc = 1;
    char name[] = "tray-test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    GlobalState state;
    bool mirrored = false;
    state.SetMinimizedToTrayMirror([&](bool minimized) { mirrored = minimized; });

    QWidget window;
    window.show();
    EXPECT_FALSE(HideToTray(window, state, [] { return false; }));
    EXPECT_TRUE(window.isVisible());  // minimised, still reachable
    EXPECT_FALSE(state.minimizedToTray);

    // Undoes the first call's minimise so the second call starts from a normal window.
    window.showNormal();
    EXPECT_TRUE(HideToTray(window, state, [] { return true; }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(state.minimizedToTray);
    EXPECT_TRUE(mirrored);

    // The icon's menu click leaves the window in the tray; the left click brings it back.
    EXPECT_FALSE(RestoreFromTray(window, state, false));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(state.minimizedToTray);
    EXPECT_TRUE(RestoreFromTray(window, state, true));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(state.minimizedToTray);
    EXPECT_FALSE(mirrored);
}

}  // namespace
}  // namespace tessel
