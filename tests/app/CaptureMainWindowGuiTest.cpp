/*
 * Drives the window capture path with a CaptureDialogs of injected callbacks, so no real file
 * dialog or viewer appears. CaptureMainWindow gets a styled plain QWidget and a GlobalState. The
 * test records the path offered to chooseFile, returns a file in a temporary folder, and records
 * what open receives. A second test calls GrabWindowImage with the frame flag and samples border
 * and interior pixels. Both tests share the one QApplication the fixture creates per suite.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "app/gui/CaptureMainWindow.h"
#include "core/GlobalState.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

class CaptureTest : public ::testing::Test {
protected:
    // Widgets need a QApplication before any is built. argc and argv are static because
    // QApplication requires them to stay valid for its whole lifetime. An instance already made by
    // another suite is reused.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "capture-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) s_application = new QApplication(argc, argv);
    }
    static inline QApplication* s_application = nullptr;
};

TEST_F(CaptureTest, SavesAJpegOfTheWindowAndOpensItWhenAsked) {
    QWidget window;
    window.resize(200, 120);
    window.setStyleSheet("background: rgb(35, 67, 116);");
    GlobalState state;
    test::TempDir folder;
    std::filesystem::path opened;
    std::filesystem::path suggested;
    CaptureDialogs dialogs;
    dialogs.chooseFile = [&](const std::filesystem::path& offer) -> std::optional<std::filesystem::path> {
        suggested = offer;
        return folder / "shot.jpg";
    };
    dialogs.askToOpen = [] { return true; };
    dialogs.open = [&](const std::filesystem::path& file) { opened = file; };

    // A home without a desktop folder: the dialog opens in the pictures folder, not the working one.
    test::TempDir home;
    std::filesystem::create_directory(home / "Pictures");
    // HOME points at a temporary home whose only folder is Pictures, and XDG_CONFIG_HOME is unset,
    // so the suggested folder depends only on this layout.
    const test::ScopedEnv homeEnv("HOME", home.Path().string());
    const test::ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_TRUE(CaptureMainWindow(window, state, false, dialogs));
    // The offer is the pictures folder plus a fixed default name, but the file actually written is
    // the one chooseFile returned in the temporary folder.
    EXPECT_EQ(suggested, home / "Pictures" / "截屏图片.jpg");
    EXPECT_EQ(opened, folder / "shot.jpg");
    QImage saved(QString::fromStdString((folder / "shot.jpg").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(200, 120));
    // JPEG is lossy: the window colour comes back close, not exact.
    const QColor centre = saved.pixelColor(100, 60);
    EXPECT_NEAR(centre.red(), 35, 12);
    EXPECT_NEAR(centre.blue(), 116, 12);

    // Cancelling the save dialog saves nothing and offers nothing.
    opened.clear();
    // When chooseFile returns an empty optional, the capture returns false and open is never
    // called.
    dialogs.chooseFile = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
    EXPECT_FALSE(CaptureMainWindow(window, state, false, dialogs));
    EXPECT_TRUE(opened.empty());
}

TEST_F(CaptureTest, TheFrameIsTwoPixelsOfTheFrameColour) {
    QWidget window;
    window.resize(50, 40);
    window.setStyleSheet("background: white;");
    // The image keeps the window's 50 by 40 size, so the frame is painted over the edge pixels
    // rather than added around them.
    const QImage framed = GrabWindowImage(window, true);
    ASSERT_EQ(framed.size(), QSize(50, 40));
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(49, 39), QPoint(25, 0), QPoint(0, 20)}) {
        EXPECT_EQ(framed.pixelColor(p), QColor(0x24, 0x64, 0x91)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(framed.pixelColor(25, 20), QColor(Qt::white));
    // With a two-pixel frame, (0,0) and (1,1) are frame pixels and (2,2) is the first diagonal
    // pixel showing the window's white.
    EXPECT_EQ(framed.pixelColor(2, 2), QColor(Qt::white));
}

}  // namespace
}  // namespace tessel
