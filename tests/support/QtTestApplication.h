#pragma once
// GUI tests: one QApplication for the whole suite (with the program's fonts), and a pump that runs
// Qt's loop until something has happened.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdlib>

#include "ui/Fonts.h"

namespace tessel::test {

class QtApplicationSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        s_application = std::make_unique<QApplication>(argc, argv);
        InstallProgramFonts();
    }
    static void TearDownTestSuite() { s_application.reset(); }

    /// Runs Qt's loop until `done` answers true; false when `limit` passed first.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
        }
        return false;
    }

private:
    static inline std::unique_ptr<QApplication> s_application;
};

/// Saves a picture of `widget` as `name` in the folder TESSEL_SCREENSHOT_DIR names, when it is set.
inline void SaveScreenshotIfAsked(QWidget& widget, const char* name) {
    const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + "/" + QString::fromUtf8(name));
}

}  // namespace tessel::test
