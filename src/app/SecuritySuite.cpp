/*
 * Reaches the security suite through a proxy shared library in the program folder. IsInstalled
 * asks the library's export, LaunchFunction calls a named suite function with UTF-16 text, and
 * RunTool starts a tool from the suite folder read from the registry. Both actions check
 * installation first; when the suite is absent, NotInstalled tells whether an installer window
 * exists or an install should be offered.
 */
#include "app/SecuritySuite.h"

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/SharedLibrary.h"

namespace tessel {
namespace {

constexpr std::string_view kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Orvexsafe.exe";

}  // namespace

SecuritySuite::SecuritySuite(Context context) : m_context(std::move(context)) {}

bool SecuritySuite::IsInstalled() const {
    // The library is opened again on each call; a missing library or export counts as not
    // installed.
    const auto library = platform::SharedLibrary::Open(m_context.programFolder / "OrvexSafeProxy.dll");
    if (!library) return false;
    auto* installed = library->Lookup<int()>("IsOrvexSafeInstalledW");
    return installed != nullptr && installed() != 0;
}

SuiteOutcome SecuritySuite::NotInstalled() const {
    // Without a windowExists callback, the answer is always OfferInstall.
    const bool installing = m_context.windowExists && m_context.windowExists(kSuiteInstallerClass);
    return installing ? SuiteOutcome::InstallRunning : SuiteOutcome::OfferInstall;
}

SuiteOutcome SecuritySuite::LaunchFunction(const std::string& name) const {
    if (!IsInstalled()) return NotInstalled();
    const auto library = platform::SharedLibrary::Open(m_context.programFolder / "OrvexSafeProxy.dll");
    // The library is opened again after IsInstalled; if the export cannot be found, the result is
    // Failed.
    auto* launch = library ? library->Lookup<int(const char16_t*)>("LauchFunctionW") : nullptr;
    if (launch == nullptr) return SuiteOutcome::Failed;
    const std::u16string wide = Utf8ToUtf16(name);
    const bool started = launch(wide.c_str()) != 0;
    TESSEL_TRACE("suite", "function " << name << (started ? " started" : " refused"));
    return started ? SuiteOutcome::Started : SuiteOutcome::Failed;
}

SuiteOutcome SecuritySuite::RunTool(const std::string& relativePath) const {
    if (!IsInstalled()) return NotInstalled();
    std::optional<std::string> folder;
    if (m_context.registry != nullptr) {
        // The suite folder comes from the "Path" value of its App Paths key under LocalMachine;
        // with no registry it stays empty and the result is ToolMissing.
        folder = m_context.registry->ReadString(platform::RegistryStore::Root::LocalMachine, kAppPathsKey, "Path");
    }
    if (!folder || folder->empty()) return SuiteOutcome::ToolMissing;
    const std::filesystem::path tool = std::filesystem::path(*folder) / relativePath;
    std::error_code error;
    // The tool must be a regular file; a filesystem error also counts as missing.
    if (!std::filesystem::is_regular_file(tool, error)) return SuiteOutcome::ToolMissing;
    // The run callback gets the tool path as the only entry of the argument list; with no
    // callback, the result is Failed.
    return m_context.run && m_context.run({tool.string()}) ? SuiteOutcome::Started : SuiteOutcome::Failed;
}

}  // namespace tessel
