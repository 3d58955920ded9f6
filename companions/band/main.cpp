// Kestrix7: the band server. Where the program would show its desk band in the taskbar, this
// program shows one tray icon whose picture is the chosen sensor's value, with the monitor menu.
// The program starts it, tells it of a new sensor choice (command 23) and hands it balloons
// (command 27); it reads everything else from the shared monitor block.
//
// Exit status 3 with one line on stderr: there is no system tray here (the program then shows its
// own taskbar bar). SIGTERM and SIGINT end it cleanly: the band flag and its window are cleared.
//
// TESSEL_COMPANION_CHOOSE: menu captions, "|" between them, chosen once the program's main window
// is known, as a click would (tests only; see KestrixMon.exe).
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QSystemTrayIcon>

#include "CompanionBlock.h"
#include "TBandServer.h"
#include "platform/ProcessInit.h"
#include "platform/TerminationRequest.h"
#include "platform/WindowDirectory.h"
#include "ui/Fonts.h"
#include "ui/QtMessagePump.h"
#include "ui/QuitOnTermination.h"

namespace {

constexpr int kNoTray = 3;

}  // namespace

int main(int argc, char** argv) {
    using namespace tessel;
    platform::InitProcess("Kestrix7");
    platform::WatchTerminationRequests();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::cerr << "Kestrix7: no system tray on this desktop; the program shows its own taskbar bar\n";
        return kNoTray;
    }
    InstallProgramFonts();

    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    companion::CompanionBlock block;
    const char* choices = std::getenv("TESSEL_COMPANION_CHOOSE");
    companion::TBandServer server(block, directory, choices ? choices : "");
    if (!server.Start()) {
        std::cerr << "Kestrix7: cannot publish the band window (runtime folder unusable)\n";
        return 1;
    }
    // SIGTERM and SIGINT end the loop; the window is then withdrawn as at a close.
    const int result = [] {
        const QuitOnTermination quit;
        return QApplication::exec();
    }();
    server.Stop();
    return result;
}
