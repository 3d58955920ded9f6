/*
 * Runs the start-up steps that come before any session or window: the two console report modes,
 * the refusal check over the program's companion files, filling the global state's start-up facts,
 * making the folders the program writes to, and recording the installation folder. Each function
 * works from the program folder alone, and PrepareGlobalState writes into the caller's GlobalState
 * before returning the OS information. Filesystem errors are caught in error_code arguments, so a
 * missing or unreadable folder gives empty lists or skipped steps, not exceptions.
 */
#include "app/ProgramStartup.h"

#include <cstdio>
#include <vector>

#include "app/CompanionFiles.h"
#include "app/FontHelpers.h"
#include "app/HardwareReportRun.h"
#include "app/OsProfile.h"
#include "app/ProductInfo.h"
#include "app/StartupFacts.h"
#include "app/StartupReport.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/DriversReport.h"
#include "net/HttpRequestOptions.h"
#include "platform/FileVersion.h"
#include "platform/MemoryStatus.h"
#include "platform/RegistryStore.h"
#include "settings/RegistrySettings.h"
#include "settings/SettingsStore.h"

namespace tessel {
namespace {

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // When the folder cannot be opened, the iterator starts at its end, so the result is an empty
    // list; bare file names are collected, directories included.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

int RunReportMode(const std::filesystem::path& programFolder) {
    const StartupFacts facts = GatherStartupFacts();
    const auto report = RunHardwareReport(programFolder, {facts.fileVersion, facts.timestamp, std::string(kSiteHost)});
    if (!report.failure.empty()) std::fprintf(stderr, "%s\n", report.failure.c_str());
    // When the service report fails, its failure goes to stderr and the lines the platform gives
    // by itself are printed in its place, yet the exit code is still 1.
    const auto lines = report.failure.empty() ? report.lines : BuildStartupReport(facts);
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return report.failure.empty() ? 0 : 1;
}

int RunDriversReportMode(const std::filesystem::path& programFolder) {
    // The setting's built-in default is used only when no settings file lies beside the program;
    // an existing file's stored value replaces it.
    std::string server(kSettingIndex[static_cast<std::size_t>(SettingId::DriverServer)].defaultValue);
    std::error_code ignored;
    const auto settingsFile = programFolder / "Kestrix.set";
    if (std::filesystem::exists(settingsFile, ignored)) {
        SettingsContext context;
        context.settingsFile = settingsFile;
        context.defaultDataFolder = programFolder;
        SettingsStore settings(context);
        server = settings.ReadString(SettingId::DriverServer);
    }
    const OsProfile profile = LoadOsProfile();
    const CompanionFiles companions(programFolder);
    // The loader is deferred to the library and captures companions and programFolder by
    // reference, so both must outlive the library; here all three live until the function returns.
    drivers::DriverLibrary library([&companions, &programFolder] {
        return companions.LoadCompanionLibrary(programFolder / drivers::kDriverLibraryName);
    });
    // The machine is described by the OS major and minor version and the bitness only; the last
    // field stays empty.
    const drivers::QueryMachine machine{profile.major, profile.minor, profile.is64Bit, ""};
    for (const auto& line : drivers::RunDriversReport(
             library, drivers::HttpDriverQueryTransport(TrustedAuthoritiesFile(platform::ProcessEnvironment())), server,
             machine)) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

std::optional<std::string> ProgramFilesRefusal(const std::filesystem::path& programFolder) {
    const CompanionFiles companions(programFolder);
    // Only these three files are checked, in this order, and the first one that is not accepted
    // decides the message; an absent file is skipped here and left to MissingCompanionMessage.
    for (const char* name : {"Kestrix.sys", "Kestrix_x64.sys", "Orvexverify.dll"}) {
        std::error_code ignored;
        if (!std::filesystem::exists(programFolder / name, ignored)) continue;  // reported as missing below
        if (companions.CheckCompanionFile(programFolder / name) != CompanionVerdict::Accepted) {
            return std::string("Tessel的程序文件") + name + "已损坏，请重新下载安装。";
        }
    }
    return MissingCompanionMessage(FilesIn(programFolder));
}

TWomOSInfo PrepareGlobalState(GlobalState& state, const StartupArguments& arguments,
                              const std::filesystem::path& programFolder) {
    state.splashArgument = arguments.splash;
    if (const auto memory = platform::ReadMemoryStatus()) {
        // Integer division in two steps: 8,589,934,592 bytes gives 8192 megabytes. If memory
        // status cannot be read, the field keeps its earlier value.
        state.totalPhysicalMemoryMegabytes = memory->totalPhysical / 1024 / 1024;
    }
    state.programVersion = platform::FileVersion(programFolder / "Tessel");
    state.versionStatusText =
        FormatVersionStatusText(state.programVersion, platform::FileVersion(programFolder / "Kestrix0.dll"));
    TWomOSInfo osInfo = TWomOSInfo::Create(LoadOsProfile(), PlatformComponentSources(), &state);
    // The compatibility-mode refusal compares the kernel file's version with the reported one;
    // Linux has no such file, so IsCompatibilityMode would always answer no and is not asked.
    // The program font: "宋体" before OS version 6, else "微软雅黑", smoothed where the system smooths.
    if (const auto registryFolder = platform::RegistryStore::DefaultFolder()) {
        // Font smoothing is decided only when a registry folder exists; otherwise smoothFont is
        // left as it was.
        const platform::RegistryStore registry(*registryFolder);
        state.smoothFont = IsSmoothFontEnabled(osInfo.majorVersion, ReadFontSmoothingFacts(registry));
    }
    state.defaultFontName = osInfo.majorVersion < 6 ? "宋体" : "微软雅黑";
    return osInfo;
}

platform::ProgramFileFolders PrepareProgramFileFolders(const std::filesystem::path& programFolder,
                                                       const platform::EnvironmentLookup& environment) {
    // Which folders are chosen depends on whether the program folder itself can be written.
    const auto folders =
        platform::ChooseProgramFileFolders(programFolder, platform::FolderIsWritable(programFolder), environment);
    for (const auto& folder : {folders.settings, folders.log, folders.data}) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return folders;
}

void RecordInstallationFolder(const std::filesystem::path& programFolder) {
    // Writes only when registry settings are available and SetupPath is still empty, so an
    // existing record is never overwritten; SetupPath is written before VendorId.
    if (auto registry = RegistrySettings::FromEnvironment();
        registry && registry->ReadString(RegistryValueId::SetupPath).empty()) {
        registry->WriteString(RegistryValueId::SetupPath, programFolder.string());
        registry->WriteString(RegistryValueId::VendorId, "Tessel");
    }
}

}  // namespace tessel
