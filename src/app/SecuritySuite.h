#pragma once
// The maker's security suite, which provides the advanced tools (trace and junk cleaning, repairs,
// start-up acceleration, the game booster, the PC assistant and the software manager). The suite
// is a separate product reached through "OrvexSafeProxy.dll" in the program folder; where it is not
// installed the tools ask to install it instead.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/RegistryStore.h"

namespace tessel {

/// What a tool's button led to.
enum class SuiteOutcome {
    Started,         ///< the suite runs the function or tool
    Failed,          ///< the suite is installed but refused
    ToolMissing,     ///< installed, but the tool's file is not there: "该程序未能正确安装，不能打开。"
    OfferInstall,    ///< not installed: ask whether to install it
    InstallRunning,  ///< not installed, and its installer already runs
};

/// The suite's function names of the advanced tools.
inline constexpr const char* kSuiteCleanTraces = "CleanTrace";
inline constexpr const char* kSuiteCleanJunk = "CleanJunk";
inline constexpr const char* kSuiteRepairHoles = "RepairHoles";
inline constexpr const char* kSuiteStartupBoost = "StartupBoost";
inline constexpr const char* kSuiteGameBooster = "GameBooster";
inline constexpr const char* kSuiteAssistant = "PCAssistant";
/// The software manager, relative to the suite's folder.
inline constexpr const char* kSuiteSoftwareManager = "SoftMgr/SoftManager";

/// The suite's installer window class: an installation already runs while it exists.
inline constexpr const char* kSuiteInstallerClass = "OrvexInstallMain";

class SecuritySuite {
public:
    struct Context {
        std::filesystem::path programFolder;
        /// The registry holding the suite's "App Paths" entry; null: none.
        const platform::RegistryStore* registry = nullptr;
        /// Whether a window of a class exists (the installer's).
        std::function<bool(const std::string& className)> windowExists;
        /// Starts a program with its arguments; false when it could not start.
        std::function<bool(const std::vector<std::string>& arguments)> run;
    };

    explicit SecuritySuite(Context context);

    /// "IsOrvexSafeInstalledW" of the bridge library; false when it or its export is missing.
    bool IsInstalled() const;
    /// "LauchFunctionW" with the function's name.
    SuiteOutcome LaunchFunction(const std::string& name) const;
    /// The tool's file below the suite's folder ("Path" of its "App Paths" entry).
    SuiteOutcome RunTool(const std::string& relativePath) const;

private:
    SuiteOutcome NotInstalled() const;

    Context m_context;
};

}  // namespace tessel
