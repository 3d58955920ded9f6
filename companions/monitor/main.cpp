// KestrixMon.exe: the floating monitor. A small frameless window showing the loads and the hot
// parts' temperatures that the program publishes in the shared monitor block; the program starts
// it, closes it with command 29 and sets its topmost state with command 30. Without the program
// it says so and looks for the block again every second.
//
// TESSEL_COMPANION_CHOOSE: menu captions, "|" between them, that the monitor chooses from its own
// menu once the program's main window is known, as a click would. The tests drive the menu with
// it, as an offscreen display has no pointer to open it; users have no reason to set it.
#include <cstdlib>
#include <iostream>

#include <QApplication>

#include "CompanionBlock.h"
#include "TFloatingMonitor.h"
#include "platform/ProcessInit.h"
#include "platform/TerminationRequest.h"
#include "platform/WindowDirectory.h"
#include "ui/Fonts.h"
#include "ui/QtMessagePump.h"
#include "ui/QuitOnTermination.h"

int main(int argc, char** argv) {
    using namespace tessel;
    platform::InitProcess("KestrixMon");
    platform::WatchTerminationRequests();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallProgramFonts();

    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    companion::CompanionBlock block;
    const char* choices = std::getenv("TESSEL_COMPANION_CHOOSE");
    companion::TFloatingMonitor monitor(block, directory, choices ? choices : "");
    if (!monitor.Start()) {
        std::cerr << "KestrixMon.exe: cannot publish the monitor window (runtime folder unusable)\n";
        return 1;
    }
    // SIGTERM and SIGINT end the loop; the window is then withdrawn as at a close.
    const int result = [] {
        const QuitOnTermination quit;
        return QApplication::exec();
    }();
    monitor.Stop();
    return result;
}
