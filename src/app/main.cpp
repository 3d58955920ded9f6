// Tessel: the program. Without a display (or with --report) it prints the hardware report.
#include <cstdio>
#include <string_view>

#include <QApplication>

#include "app/StartupFacts.h"
#include "app/StartupReport.h"
#include "app/gui/Fonts.h"
#include "app/gui/QtMessagePump.h"
#include "app/gui/ReportWindow.h"
#include "platform/ProcessInit.h"
#include "platform/Screen.h"

int main(int argc, char** argv) {
    tessel::platform::InitProcess("Tessel");
    bool reportOnly = !tessel::platform::DisplayAvailable();
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--report") reportOnly = true;
    }
    const auto lines = tessel::BuildStartupReport(tessel::GatherStartupFacts());
    if (reportOnly) {
        for (const auto& line : lines) std::printf("%s\n", line.c_str());
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessel");
    tessel::InstallProgramFonts();
    tessel::QtMessagePump pump;
    tessel::ReportWindow window(lines);
    window.show();
    return QApplication::exec();
}
