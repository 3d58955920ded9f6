// Tessel: the program. Without a display (or with --report) it prints the hardware report.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include "app/CompanionFiles.h"
#include "app/FontHelpers.h"
#include "app/GlobalState.h"
#include "app/HardwareReportRun.h"
#include "app/InstanceHandOver.h"
#include "app/OsProfile.h"
#include "app/ProductInfo.h"
#include "app/StartupArguments.h"
#include "app/StartupFacts.h"
#include "app/StartupReport.h"
#include "app/TWomOSInfo.h"
#include "app/gui/DefaultFont.h"
#include "app/gui/HideToTray.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/QtMessagePump.h"
#include "app/gui/TFormMain.h"
#include "platform/FileVersion.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessInit.h"
#include "platform/RegistryStore.h"
#include "platform/Screen.h"
#include "platform/SystemFolders.h"
#include "platform/WindowDirectory.h"
#include "settings/RegistrySettings.h"
#include "ui/Fonts.h"

namespace {

// A message before any window exists: written on stderr for terminals and logs, and shown in a
// box while a display is there to show it on.
void ShowStartupMessage(int argc, char** argv, const char* caption, const std::string& text, QMessageBox::Icon icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    QApplication application(argc, argv);
    tessel::InstallProgramFonts();
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    tessel::platform::InitProcess("Tessel");
    const auto arguments = tessel::ParseStartupArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.reportOnly || !tessel::platform::DisplayAvailable()) {
        // The service's detection; when it cannot be had, what the platform layer tells by itself.
        const tessel::StartupFacts facts = tessel::GatherStartupFacts();
        const auto report = tessel::RunHardwareReport(
            tessel::platform::ProgramFolder(), {facts.fileVersion, facts.timestamp, std::string(tessel::kSiteHost)});
        if (!report.failure.empty()) std::fprintf(stderr, "%s\n", report.failure.c_str());
        const auto lines = report.failure.empty() ? report.lines : tessel::BuildStartupReport(facts);
        for (const auto& line : lines) std::printf("%s\n", line.c_str());
        return report.failure.empty() ? 0 : 1;
    }

    const auto folder = tessel::platform::ProgramFolder();
    // The program's own files must be the ones the build wrote.
    const tessel::CompanionFiles companions(folder);
    for (const char* name : {"Kestrix.sys", "Kestrix_x64.sys", "Orvexverify.dll"}) {
        std::error_code ignored;
        if (!std::filesystem::exists(folder / name, ignored)) continue;  // reported as missing below
        if (companions.CheckCompanionFile(folder / name) != tessel::CompanionVerdict::Accepted) {
            ShowStartupMessage(argc, argv, "错误", std::string("Tessel的程序文件") + name + "已损坏，请重新下载安装。",
                               QMessageBox::Critical);
            return 1;
        }
    }
    if (const auto missing = tessel::MissingCompanionMessage(FilesIn(folder))) {
        ShowStartupMessage(argc, argv, "错误", *missing, QMessageBox::Critical);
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

    tessel::GlobalState state;
    state.splashArgument = arguments.splash;
    if (const auto memory = tessel::platform::ReadMemoryStatus()) {
        state.totalPhysicalMemoryMegabytes = memory->totalPhysical / 1024 / 1024;
    }
    state.programVersion = tessel::platform::FileVersion(folder / "Tessel");
    state.versionStatusText =
        tessel::FormatVersionStatusText(state.programVersion, tessel::platform::FileVersion(folder / "Kestrix0.dll"));
    const auto osInfo = tessel::TWomOSInfo::Create(tessel::LoadOsProfile(), tessel::PlatformComponentSources(), &state);

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessel");
    tessel::InstallProgramFonts();
    if (osInfo.name == "Invalidated") {
        tessel::ShowMessageBox(state, "说明：无法检测当前电脑的操作系统，Tessel不能正常运行。", true);
        return 1;
    }
    // The compatibility-mode refusal compares the kernel file's version with the reported one;
    // Linux has no such file, so IsCompatibilityMode would always answer no and is not asked.
    // The program font: "宋体" before OS version 6, else "微软雅黑", smoothed where the system smooths.
    if (const auto registryFolder = tessel::platform::RegistryStore::DefaultFolder()) {
        const tessel::platform::RegistryStore registry(*registryFolder);
        state.smoothFont = tessel::IsSmoothFontEnabled(osInfo.majorVersion, tessel::ReadFontSmoothingFacts(registry));
    }
    state.defaultFontName = osInfo.majorVersion < 6 ? "宋体" : "微软雅黑";
    {
        QFont font = QApplication::font();
        tessel::ApplyDefaultFont(font, state);
        QApplication::setFont(font);
    }
    tessel::QtMessagePump pump;
    tessel::platform::WindowDirectory directory(pump.Loop());
    state.closeToTray = tessel::SettingsStore(tessel::ProgramSettingsContext(folder, osInfo.majorVersion))
                            .ReadBool(tessel::SettingId::CloseToTask);
    // An installation that does not know its folder yet learns it from this program.
    if (auto registry = tessel::RegistrySettings::FromEnvironment();
        registry && registry->ReadString(tessel::RegistryValueId::SetupPath).empty()) {
        registry->WriteString(tessel::RegistryValueId::SetupPath, folder.string());
        registry->WriteString(tessel::RegistryValueId::VendorId, "Tessel");
    }
    tessel::ServiceLinkSetup link;
    link.state = &state;
    link.programFolder = folder;
    link.settings = tessel::ProgramSettingsContext(folder, osInfo.majorVersion);
    link.osMajorVersion = osInfo.majorVersion;
    tessel::TFormMain form(directory, tessel::PageFromArgument(arguments.pageArgument), std::move(link));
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
    return QApplication::exec();
}
