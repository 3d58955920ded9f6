#pragma once
// The Debian packages of an install root, through dpkg run from argument arrays (never a shell):
// which package owns a file, its installed version, the .deb of that version (apt's cache, or
// rebuilt with dpkg-repack where that tool exists), and installing a .deb into the root.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::drivers {

struct InstalledPackage {
    std::string name;
    std::string version;
    std::string architecture;
};

struct PackageStep {
    bool ok = false;
    std::string message;  ///< what went wrong, in words (the tool's own last line when it failed)
};

class DebianPackages {
public:
    explicit DebianPackages(std::filesystem::path installRoot) : m_root(std::move(installRoot)) {}

    /// The package that installed `installedPath` (a path below the root), if any.
    std::optional<InstalledPackage> Owner(const std::filesystem::path& installedPath) const;
    /// The installed version of `name`.
    std::optional<InstalledPackage> Installed(const std::string& name) const;
    /// Puts the .deb of `package` into `folder`: copied from apt's cache below the root, else rebuilt
    /// with dpkg-repack. The file's path, or nothing with the reason in `why`.
    std::optional<std::filesystem::path> SaveDeb(const InstalledPackage& package, const std::filesystem::path& folder,
                                                 std::string& why) const;
    /// Installs `deb` into the root (a lower version too: a restore goes back).
    PackageStep Install(const std::filesystem::path& deb) const;
    /// Removes the package `name` from the root with its configuration files.
    PackageStep Purge(const std::string& name) const;
    /// The package name a .deb file carries in its control file.
    static std::optional<std::string> PackageNameOf(const std::filesystem::path& deb);

    /// apt's name for the .deb of a version (the epoch's ':' written "%3a").
    static std::string DebFileName(const InstalledPackage& package);

private:
    /// dpkg on the root with `action` (options, then the action and its operand).
    PackageStep RunDpkg(const std::vector<std::string>& action) const;
    std::filesystem::path AdminDir() const { return m_root / "var/lib/dpkg"; }

    std::filesystem::path m_root;
};

}  // namespace tessel::drivers
