/*
 * Builds a TWomOSInfo from an OS profile in two stages. Free helpers turn version numbers, product
 * type, suite bits and service pack text into name, edition and service pack. ReadComponents then
 * asks an OsComponentSources for registry values and file versions to fill the component fields.
 * ComponentReader wraps the sources so that a missing callback or an empty folder gives empty text
 * or false instead of a call.
 */
#include "app/TWomOSInfo.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "app/FileHelpers.h"
#include "platform/RegistryStore.h"

namespace tessel {
namespace {

constexpr std::uint8_t kWorkstation = 1;

// Suite mask bits of the extended version information.
constexpr std::uint32_t kSuiteEnterprise = 0x2;
constexpr std::uint32_t kSuiteEmbedded = 0x40;
constexpr std::uint32_t kSuiteDatacenter = 0x80;
constexpr std::uint32_t kSuitePersonal = 0x200;
constexpr std::uint32_t kSuiteBlade = 0x400;
constexpr std::uint32_t kSuiteComputeServer = 0x4000;

struct EditionRow {
    std::uint32_t product;
    std::string_view edition;
};

// ProductEditionName searches this table in order; numbers not listed give empty text, and several
// numbers share one text.
constexpr EditionRow kEditions[] = {
    {1, "Ultimate"},
    {2, "Home Basic"},
    {3, "Home Premium"},
    {4, "Enterprise"},
    {5, "Home Basic N"},
    {6, "Business"},
    {7, "Server Standard"},
    {8, "Server Datacenter"},
    {9, "Small Business Server"},
    {10, "Server Enterprise"},
    {11, "Starter"},
    {12, "Server Datacenter"},
    {13, "Server Standard"},
    {14, "Server Enterprise"},
    {15, "Server Enterprise for Itanium-based Systems"},
    {16, "Business N"},
    {17, "Web Server"},
    {18, "HPC Edition"},
    {20, "Storage Server Express"},
    {21, "Storage Server Standard"},
    {22, "Storage Server Workgroup"},
    {23, "Storage Server Enterprise"},
    {24, "Server 2008 for Windows Essential Server Solutions"},
    {26, "Home Premium N"},
    {27, "Enterprise N"},
    {28, "Ultimate N"},
    {29, "Web Server"},
    {30, "Essential Business Server Management Server"},
    {31, "Essential Business Server Security Server"},
    {32, "Essential Business Server Messaging Server"},
    {33, "Server Foundation"},
    {35, "Server 2008 without Hyper-V for Windows Essential Server Solutions"},
    {36, "Server Standard without Hyper-V"},
    {37, "Server Datacenter without Hyper-V"},
    {38, "Server Enterprise without Hyper-V"},
    {39, "Server Datacenter without Hyper-V"},
    {40, "Server Standard without Hyper-V"},
    {41, "Server Enterprise without Hyper-V"},
    {42, "Hyper-V Server"},
    {47, "Starter N"},
    {48, "Professional"},
    {49, "Professional N"},
    {66, "Starter E"},
    {67, "Home Basic E"},
    {68, "Home Premium E"},
    {69, "Professional E"},
    {70, "Enterprise E"},
    {71, "Ultimate E"},
};

// Text made only of blanks, or empty text, gives an empty string; inner blanks are kept.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Windows-style relative paths (\Outlook Express\msimn.exe) joined to a folder.
std::filesystem::path Join(const std::filesystem::path& folder, std::string_view relative) {
    std::filesystem::path path = folder;
    // Each backslash-separated part is appended on its own, so the result uses the native
    // separator, and empty parts, such as the one before a leading backslash, are skipped.
    // Example: folder /pf and \Outlook Express\msimn.exe give /pf/Outlook Express/msimn.exe.
    while (!relative.empty()) {
        const auto separator = relative.find('\\');
        const std::string_view part = relative.substr(0, separator);
        if (!part.empty()) path /= std::string(part);
        if (separator == std::string_view::npos) break;
        relative.remove_prefix(separator + 1);
    }
    return path;
}

class ComponentReader {
public:
    // Holds references, not copies: ReadComponents sets the info's Program Files folders after
    // building the reader, and the reader sees those values.
    ComponentReader(const OsComponentSources& sources, const TWomOSInfo& info) : m_sources(sources), m_info(info) {}

    std::string Version(const std::filesystem::path& file) const {
        // An empty path or a missing version callback gives empty text without a call.
        if (file.empty() || !m_sources.fileVersion) return {};
        return Trimmed(m_sources.fileVersion(file));
    }

    bool Exists(const std::filesystem::path& file) const { return m_sources.fileExists && m_sources.fileExists(file); }

    // Under the Program Files folder, then under the default one when that differs.
    std::string UnderProgramFiles(std::string_view relative) const {
        std::string version;
        // The default folder is tried only when the first gives no version and names a different
        // folder, so one folder is never read twice.
        if (!m_info.programFilesFolder.empty()) version = Version(Join(m_info.programFilesFolder, relative));
        if (version.empty() && !m_info.defaultProgramFilesFolder.empty() &&
            m_info.defaultProgramFilesFolder != m_info.programFilesFolder) {
            version = Version(Join(m_info.defaultProgramFilesFolder, relative));
        }
        return version;
    }

    bool ExistsUnderProgramFiles(std::string_view relative) const {
        // Unlike UnderProgramFiles, this checks the default folder even when it equals the first.
        return (!m_info.programFilesFolder.empty() && Exists(Join(m_info.programFilesFolder, relative))) ||
               (!m_info.defaultProgramFilesFolder.empty() && Exists(Join(m_info.defaultProgramFilesFolder, relative)));
    }

    std::string InSystemFolder(std::string_view file) const {
        return m_sources.systemFolder.empty() ? std::string() : Version(Join(m_sources.systemFolder, file));
    }

    std::optional<std::string> MachineString(std::string_view key, std::string_view name) const {
        return m_sources.machineString ? m_sources.machineString(key, name) : std::nullopt;
    }

    // An installation flag counts when it reads as the number 1.
    bool MachineFlag(std::string_view key, std::string_view name) const {
        // A missing value, a missing callback, or any number other than 1 reads as false.
        return m_sources.machineDword && m_sources.machineDword(key, name) == 1u;
    }

    bool MachineValueExists(std::string_view key, std::string_view name) const {
        // A DWORD value counts by being present, whatever its number (0 included), since the
        // optional itself is tested.
        return MachineString(key, name).has_value() || (m_sources.machineDword && m_sources.machineDword(key, name));
    }

private:
    const OsComponentSources& m_sources;
    const TWomOSInfo& m_info;
};

void ReadComponents(const OsComponentSources& sources, TWomOSInfo& info, GlobalState* state) {
    const ComponentReader reader(sources, info);
    // This is set before any lookup that uses the Program Files folders, because the reader reads
    // them through its reference.
    if (const auto folder = reader.MachineString(R"(SOFTWARE\Microsoft\Windows\CurrentVersion)", "ProgramFilesDir")) {
        info.programFilesFolder = *folder;
    }
    // With no system drive, the default folder stays empty and only the registry's folder is
    // searched.
    if (!sources.systemDrive.empty()) info.defaultProgramFilesFolder = sources.systemDrive / "Program Files";

    constexpr std::string_view kBrowser = R"(\Internet Explorer\IExplore.exe)";
    info.commonControlsVersion = reader.InSystemFolder("ComCtl32.dll");
    info.browserVersion = reader.UnderProgramFiles(kBrowser);
    // The x86 folder is a last try, for the browser only.
    if (info.browserVersion.empty() && !sources.systemDrive.empty()) {
        info.browserVersion = reader.Version(Join(sources.systemDrive / "Program Files (x86)", kBrowser));
    }
    info.mailClientVersion = reader.UnderProgramFiles(R"(\Outlook Express\msimn.exe)");
    constexpr std::string_view kMediaPlayer = R"(\Windows Media Player\wmplayer.exe)";
    // wmplayer.exe is preferred when it is present in either folder; otherwise the version of
    // Mplayer2.exe is read.
    info.mediaPlayerVersion = reader.UnderProgramFiles(
        reader.ExistsUnderProgramFiles(kMediaPlayer) ? kMediaPlayer : R"(\Windows Media Player\Mplayer2.exe)");
    info.messengerVersion = reader.UnderProgramFiles(R"(\MSN Messenger\msnmsgr.exe)");
    info.directXVersion = Trimmed(reader.MachineString(R"(Software\Microsoft\DirectX)", "Version").value_or(""));
    info.openGlVersion = reader.InSystemFolder("OpenGL32.dll");
    info.aspiVersion = reader.InSystemFolder("wnaspi32.dll");

    constexpr std::string_view kSetup = R"(Software\Microsoft\NET Framework Setup\NDP\)";
    // Each flag is true only when its Install or InstallSuccess DWORD reads 1, while the 1.0 check
    // accepts any value named 3705 under its key. Example: the 2.0 and 3.5 flags set without 3.0
    // give "2.0".
    info.dotNetVersion =
        DotNetVersionFor(reader.MachineFlag(std::string(kSetup) + "v2.0.50727", "Install"),
                         reader.MachineFlag(std::string(kSetup) + R"(v3.0\Setup)", "InstallSuccess"),
                         reader.MachineFlag(std::string(kSetup) + "v3.5", "Install"),
                         reader.MachineFlag(std::string(kSetup) + "v1.1.4322", "Install"),
                         reader.MachineValueExists(R"(Software\Microsoft\.NETFramework\Policy\v1.0)", "3705"));

    if (const auto folder = reader.MachineString(R"(SOFTWARE\Microsoft\MessengerService)", "InstallationDirectory")) {
        // An empty InstallationDirectory is skipped, so msmsgs.exe is not looked for as a bare
        // relative path.
        if (!folder->empty()) info.windowsMessengerVersion = reader.Version(Join(*folder, "msmsgs.exe"));
    }

    if (state) {
        // A browser that is not there is no fallback for the URL opener.
        for (const auto* folder : {&info.programFilesFolder, &info.defaultProgramFilesFolder}) {
            if (folder->empty()) continue;
            const auto browser = Join(*folder, kBrowser);
            if (reader.Exists(browser)) {
                state->browserPath = browser;
                break;
            }
        }
    }
}

}  // namespace

OsComponentSources PlatformComponentSources() {
    OsComponentSources sources;
    // Without a registry folder, both registry callbacks stay empty, so every registry lookup
    // reads as missing. The store is shared by both lambdas and lives as long as they do.
    if (const auto folder = platform::RegistryStore::DefaultFolder()) {
        auto registry = std::make_shared<platform::RegistryStore>(*folder);
        using Root = platform::RegistryStore::Root;
        sources.machineString = [registry](std::string_view key, std::string_view name) {
            return registry->ReadString(Root::LocalMachine, key, name);
        };
        sources.machineDword = [registry](std::string_view key, std::string_view name) {
            return registry->ReadDword(Root::LocalMachine, key, name);
        };
    }
    // systemFolder and systemDrive are left empty here, so system-folder versions and the default
    // Program Files folder stay empty.
    sources.fileVersion = [](const std::filesystem::path& file) { return GetFileVersionString(file, "FileVersion"); };
    sources.fileExists = [](const std::filesystem::path& file) {
        std::error_code error;
        return std::filesystem::is_regular_file(file, error);
    };
    return sources;
}

std::string OsNameFor(int major, int minor) {
    // Example: 5.1 gives "XP", 5.3 gives empty text, and 3.51 or 10.0 give "Invalidated".
    switch (major) {
        case 4:
            if (minor == 10) return "98";
            if (minor == 90) return "Me";
            return {};
        case 5:
            if (minor == 0) return "2000";
            if (minor == 1) return "XP";
            if (minor == 2) return "2003";
            return {};
        case 6:
            if (minor == 0) return "Vista";
            if (minor == 1) return "7";
            if (minor == 2) return "8";
            return {};
        default:
            return "Invalidated";
    }
}

std::string_view ProductEditionName(std::uint32_t product) {
    for (const auto& row : kEditions) {
        if (row.product == product) return row.edition;
    }
    return {};
}

std::string OsEditionFor(const OsProfile& profile, std::string& name) {
    // For version 5, the product type chooses between workstation and server rules, and within
    // each the checks run in order with the first match winning. Example: an XP profile flagged
    // starter that also has the personal bit gives "Starter Edition".
    if (profile.major == 5) {
        const std::uint32_t suite = profile.suiteMask;
        if (profile.productType == kWorkstation) {
            // A workstation whose name is "2000" gets empty text.
            if (name != "XP") return {};
            if (profile.starter) return "Starter Edition";
            if (profile.mediaCenter) return "Media Center Edition";
            if (profile.tabletPc) return "Tablet PC Edition";
            if (suite & kSuitePersonal) return "Home Edition";
            if (suite & kSuiteEmbedded) return "Embedded";
            return "Professional";
        }
        if (name == "2000") {
            if (suite & kSuiteDatacenter) return "Datacenter Server";
            if (suite & kSuiteEnterprise) return "Advanced Server";
            return "Server";
        }
        if (name == "2003") {
            if (suite & kSuiteBlade) return "Web Edition";
            if (suite & kSuiteComputeServer) return "Compute Cluster Edition";
            if (suite & kSuiteDatacenter) return "Datacenter Edition";
            if (suite & kSuiteEnterprise) return "Enterprise Edition";
            if (profile.serverR2) return "Server 2003 R2";
            return "Server";
        }
        return {};
    }
    if (profile.major >= 6) {
        // The name is changed in place, which is why Create computes the edition after the name: a
        // 6.0 profile that is not a workstation ends up named "2008".
        if (name == "Vista" && profile.productType != kWorkstation) name = "2008";
        // From version 6 on, the edition comes only from the product number's table entry.
        return std::string(ProductEditionName(profile.product));
    }
    return {};
}

std::string ServicePackFor(int major, std::string_view servicePackText) {
    constexpr std::string_view kMarker = "Service Pack ";
    if (major < 5) return {};
    const auto found = servicePackText.find(kMarker);
    // The marker must be followed by at least one character: "Service Pack 3" gives "SP3", while
    // text that ends right after the marker gives empty text.
    if (found == std::string_view::npos || found + kMarker.size() >= servicePackText.size()) return {};
    return std::string("SP") + servicePackText[found + kMarker.size()];
}

std::string DotNetVersionFor(bool v20, bool v30, bool v35, bool v11, bool v10) {
    // Each higher version needs all the lower 2.0 to 3.x flags; 1.1 and 1.0 are reported only when
    // 2.0 is absent.
    if (v20 && v30 && v35) return "3.5";
    if (v20 && v30) return "3.0";
    if (v20) return "2.0";
    if (v11) return "1.1";
    if (v10) return "1.0";
    return {};
}

TWomOSInfo TWomOSInfo::Create(const OsProfile& profile, const OsComponentSources& sources, GlobalState* state) {
    TWomOSInfo info;
    info.majorVersion = profile.major;
    info.minorVersion = profile.minor;
    // Only the low 16 bits are kept: 0x1DB10A28 gives 0x0A28, which is 2600.
    info.buildNumber = profile.build & 0xFFFF;
    // At most 128 characters are kept, and ServicePackFor reads this capped text.
    info.servicePackText = profile.servicePackText.substr(0, 128);
    // Below version 5 the product type is 0, so server comes out true for such profiles.
    info.productType = profile.major >= 5 ? profile.productType : 0;
    info.name = OsNameFor(profile.major, profile.minor);
    info.edition = OsEditionFor(profile, info.name);
    info.servicePack = ServicePackFor(profile.major, info.servicePackText);
    info.is64Bit = profile.is64Bit;
    info.server = info.productType != kWorkstation;
    ReadComponents(sources, info, state);
    return info;
}

bool TWomOSInfo::IsVistaOrLater() const {
    // Example: 6.0 and 10.0 both count as Vista or later; 5.2 does not.
    return majorVersion > 5;
}

bool TWomOSInfo::IsWin7OrLater() const {
    // Example: 6.1 and 10.0 qualify; 6.0 does not.
    return majorVersion > 6 || (majorVersion == 6 && minorVersion > 0);
}

bool TWomOSInfo::UsesDeskBandNotifications() const {
    if (name == "2000") return false;
    constexpr std::string_view kPrefixes[] = {"10", "6", "7", "8", "9"};
    // This is a plain prefix test: "11.0" and an empty browser version give false, while
    // "8.00.6001" gives true.
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [this](std::string_view prefix) { return browserVersion.starts_with(prefix); });
}

}  // namespace tessel
