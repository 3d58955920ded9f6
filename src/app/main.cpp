// Tessel: the program. Without a display (or with --report) it prints the hardware report.
// Arguments, then the hand-over to a running instance, then the session, then the window.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include "app/InstanceHandOver.h"
#include "app/ProductInfo.h"
#include "app/ProgramSession.h"
#include "app/ProgramStartup.h"
#include "app/ProgramUpdate.h"
#include "app/StartupArguments.h"
#include "app/TLogger.h"
#include "app/gui/DefaultFont.h"
#include "app/gui/HideToTray.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/QtTranslations.h"
#include "app/gui/TFormMain.h"
#include "platform/FileVersion.h"
#include "platform/LogonStart.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessImage.h"
#include "platform/ProcessInit.h"
#include "platform/Screen.h"
#include "platform/SystemFolders.h"
#include "platform/TerminationRequest.h"
#include "platform/WindowDirectory.h"
#include "settings/RegistrySettings.h"
#include "ui/Fonts.h"
#include "ui/QtMessagePump.h"
#include "ui/QuitOnTermination.h"

namespace {

// A message before any window exists: written on stderr for terminals and logs, and shown in a
// box while a display is there to show it on.
void ShowStartupMessage(int argc, char** argv, const char* caption, const std::string& text, QMessageBox::Icon icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    QApplication application(argc, argv);
    tessel::InstallProgramFonts();
    tessel::InstallQtTranslations(application);
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    tessel::platform::InitProcess("Tessel");
    const auto arguments = tessel::ParseStartupArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) {
        std::fputs(tessel::StartupUsage().c_str(), stdout);
        return 0;
    }
    const auto folder = tessel::platform::ProgramFolder();
    if (arguments.driversReport) return tessel::RunDriversReportMode(folder);
    if (arguments.reportOnly || !tessel::platform::DisplayAvailable()) return tessel::RunReportMode(folder);
    if (const auto refusal = tessel::ProgramFilesRefusal(folder)) {
        ShowStartupMessage(argc, argv, "错误", *refusal, QMessageBox::Critical);
        return 1;
    }

    // One instance per user: a second start hands its request over and ends.
    auto [instanceMutex, instance] = tessel::platform::NamedMutex::Create("Global\\Kestrix");
    if (instance != tessel::platform::NamedMutex::Result::Created) {
        tessel::platform::MessageLoop loop;
        tessel::platform::WindowDirectory directory(loop);
        const bool found = tessel::HandOverToRunningInstance(
            directory, arguments,
            [&](tessel::platform::WindowHandle window, std::uint32_t message, std::uint64_t wParam) {
                return directory.PostMessage(window, message, wParam);
            });
        if (!found && !arguments.IsSplash()) {
            ShowStartupMessage(argc, argv, "Tessel", "说明：其他用户正在运行Veltor或Tessel，请先退出后再运行。",
                               QMessageBox::Information);
        }
        return 0;
    }

    // An update staged by the last run is applied before anything of the folder is loaded, and the
    // new version then starts in this process's place.
    if (tessel::ApplyStagedUpdateAtStart(folder, tessel::platform::FileVersion(folder / "Tessel")) ==
        tessel::update::ApplyResult::Applied) {
        instanceMutex.reset();
        tessel::platform::ReplaceProcessImage(folder / "Tessel", std::vector<std::string>(argv, argv + argc));
    }

    auto startState = std::make_unique<tessel::GlobalState>();
    tessel::GlobalState& state = *startState;
    const auto osInfo = tessel::PrepareGlobalState(state, arguments, folder);
    // SIGTERM (the session manager at log-off, a service manager, kill) ends the program as a
    // session end does, instead of killing it with the floating monitor and the band left behind.
    tessel::platform::WatchTerminationRequests();
    // The buying guide page's embedded browser shares OpenGL contexts with the window, which must
    // be asked for before the application exists. Its sandbox refuses to start as root, so there
    // the browser runs without it; it shows only the product web host's pages.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (tessel::platform::RunningAsRoot()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessel");
    tessel::InstallProgramFonts();
    tessel::InstallQtTranslations(application);
    if (osInfo.name == "Invalidated") {
        tessel::ShowMessageBox(state, "说明：无法检测当前电脑的操作系统，Tessel不能正常运行。", true);
        return 1;
    }
    {
        QFont font = QApplication::font();
        tessel::ApplyDefaultFont(font, state);
        QApplication::setFont(font);
    }
    tessel::RecordInstallationFolder(folder);

    tessel::QtMessagePump pump;
    tessel::platform::WindowDirectory directory(pump.Loop());
    tessel::ProgramSession::Setup setup;
    setup.state = std::move(startState);  // the session owns the state from here on
    setup.directory = &directory;
    setup.programFolder = folder;
    const auto files = tessel::PrepareProgramFileFolders(folder);
    setup.logFile = files.log / tessel::kLogFileName;
    setup.settings = tessel::ProgramSettingsContext(files, osInfo.majorVersion);
    setup.osMajorVersion = osInfo.majorVersion;
    setup.hostedNetworkSupported =
        (osInfo.majorVersion > 6 || (osInfo.majorVersion == 6 && osInfo.minorVersion >= 1)) && !osInfo.server;
    setup.caption = tessel::MainWindowCaption();
    {
        const auto registry = tessel::RegistrySettings::FromEnvironment();
        setup.identity = tessel::ReadMachineIdentity(registry ? &*registry : nullptr, folder);
        if (registry) setup.reportKey = registry->ReadReportKey();
    }
    // The monitoring history is the user's own, beside their other program data.
    if (const auto data = tessel::platform::SpecialFolderPath(tessel::platform::SpecialFolder::Data); !data.empty()) {
        setup.historyFile = data / "tessel" / "History.db";
        setup.smartAcknowledgementFile = data / "tessel" / tessel::SmartAcknowledgements::kFileName;
    }
    tessel::ProgramSession session(std::move(setup));
    tessel::TFormMain form(session, tessel::PageFromArgument(arguments.pageArgument));
    session.DownloadTips();
    // A splash start belongs in the notification area; where there is none it starts minimised,
    // never hidden out of reach.
    form.show();
    if (arguments.IsSplash()) tessel::HideToTray(form, state);
    QTimer::singleShot(0, &form, [&form] { form.StartDetection(); });
    // The session manager asks before the session ends: logging off closes the program instead of
    // hiding it in the tray. When the session then really ends, Qt quits the application, and the
    // window does its session-end work (the settings are written then, not again at exit).
    bool sessionEnding = false;
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [&state, &sessionEnding](QSessionManager&) {
        state.closeToTray = false;
        sessionEnding = true;
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&form, &sessionEnding] {
        if (sessionEnding) form.EndSession();
    });
    const tessel::QuitOnTermination quit([&state, &sessionEnding] {
        state.closeToTray = false;
        sessionEnding = true;
    });
    return QApplication::exec();
}
