/*
 * Answers package questions about an install root by running dpkg, dpkg-query, dpkg-deb and
 * dpkg-repack and reading their output. Owner finds a file's package and hands its name to
 * Installed for the version and architecture. SaveDeb turns that record into a .deb file, which
 * Install can later put back. Every dpkg and dpkg-query call names the root's own admin folder.
 */
#include "drivers/DebianPackages.h"

#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "drivers/ToolRun.h"
#include "platform/Process.h"

namespace tessel::drivers {
std::string DebianPackages::DebFileName(const InstalledPackage& package) {
    std::string version = package.version;
    // Only the first ':' is replaced, as the epoch separator: name "foo", version "1:2.0-3",
    // architecture "amd64" gives "foo_1%3a2.0-3_amd64.deb".
    if (const auto colon = version.find(':'); colon != std::string::npos) version.replace(colon, 1, "%3a");
    return package.name + "_" + version + "_" + package.architecture + ".deb";
}

std::optional<InstalledPackage> DebianPackages::Owner(const std::filesystem::path& installedPath) const {
    const auto relative = installedPath.lexically_relative(m_root);
    // An empty relative path, or one starting with "..", means the path is not below the root, so
    // no package is looked up; the query then asks for the path as seen from inside the root.
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    const auto run = RunTool({"dpkg-query", "--admindir=" + AdminDir().string(), "-S", "/" + relative.string()});
    if (!run.succeeded) return std::nullopt;
    // "name[:arch]: /path"
    const auto colon = run.output.find(": ");
    // A comma before the separator means several packages share the path, and no single owner is
    // returned then.
    if (colon == std::string::npos || run.output.find(',') < colon) return std::nullopt;
    std::string name = run.output.substr(0, colon);
    // The ":arch" suffix is cut so that Installed is asked for the plain package name.
    if (const auto arch = name.find(':'); arch != std::string::npos) name.resize(arch);
    return Installed(name);
}

std::optional<InstalledPackage> DebianPackages::Installed(const std::string& name) const {
    const auto run = RunTool(
        {"dpkg-query", "--admindir=" + AdminDir().string(), "-W", "-f=${Status}\t${Version}\t${Architecture}", name});
    if (!run.succeeded) return std::nullopt;
    const auto first = run.output.find('\t');
    const auto second = run.output.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    // The status must contain "installed" and not "not-installed", so a package left with only its
    // configuration files is rejected.
    if (run.output.substr(0, first).find("installed") == std::string::npos ||
        run.output.substr(0, first).find("not-installed") != std::string::npos) {
        return std::nullopt;
    }
    // The version sits between the two tabs; the architecture ends the output and is trimmed of
    // trailing whitespace.
    return InstalledPackage{name, run.output.substr(first + 1, second - first - 1),
                            std::string(TrimWhitespace(run.output.substr(second + 1)))};
}

std::optional<std::filesystem::path> DebianPackages::SaveDeb(const InstalledPackage& package,
                                                             const std::filesystem::path& folder,
                                                             std::string& why) const {
    std::error_code error;
    // The error from creating the folder is ignored here; a copy that fails falls through to the
    // rebuild.
    std::filesystem::create_directories(folder, error);
    const auto fileName = DebFileName(package);
    const auto cached = m_root / "var/cache/apt/archives" / fileName;
    // apt's cache is tried first; the rebuild runs only when no cached file exists or copying it
    // fails.
    if (std::filesystem::is_regular_file(cached, error)) {
        if (std::filesystem::copy_file(cached, folder / fileName, std::filesystem::copy_options::overwrite_existing,
                                       error)) {
            return folder / fileName;
        }
    }
    // dpkg-repack writes into its working folder; it is started there through the folder option.
    platform::SpawnOptions options;
    options.workingFolder = folder;
    options.output = platform::OutputMode::Discard;
    options.error = platform::OutputMode::Discard;
    if (auto spawned = platform::Spawn({"dpkg-repack", "--root=" + m_root.string(), package.name}, options)) {
        const auto status = spawned.child->Wait();
        // Success needs both a succeeding exit and a file with apt's name in the folder; `why` is
        // left untouched on success.
        if (status && status->Succeeded() && std::filesystem::is_regular_file(folder / fileName, error)) {
            return folder / fileName;
        }
        why = "dpkg-repack could not rebuild " + fileName;
        return std::nullopt;
    }
    why =
        "no .deb of " + package.name + " " + package.version + ": not in apt's cache, and dpkg-repack is not installed";
    return std::nullopt;
}

PackageStep DebianPackages::Install(const std::filesystem::path& deb) const {
    // --force-downgrade lets a restore install an older version over a newer one; --no-triggers
    // leaves triggers pending.
    return RunDpkg({"--force-downgrade", "--no-triggers", "-i", deb.string()});
}

PackageStep DebianPackages::Purge(const std::string& name) const {
    return RunDpkg({"--no-triggers", "--purge", name});
}

PackageStep DebianPackages::RunDpkg(const std::vector<std::string>& action) const {
    std::vector<std::string> arguments{"dpkg", "--root=" + m_root.string(), "--admindir=" + AdminDir().string()};
    // A root of our own (a test's, a staging folder) needs no administrator.
    if (m_root.lexically_normal() != "/") arguments.emplace_back("--force-not-root");
    arguments.insert(arguments.end(), action.begin(), action.end());
    const auto run = RunTool(arguments);
    if (run.succeeded) return {true, {}};
    // A tool that never started reports its own error; otherwise the tool's last line of stderr,
    // or of stdout when stderr is empty, becomes the message.
    if (!run.started) return {false, run.error};
    return {false, LastLine(run.error.empty() ? run.output : run.error)};
}

std::optional<std::string> DebianPackages::PackageNameOf(const std::filesystem::path& deb) {
    const auto run = RunTool({"dpkg-deb", "-f", deb.string(), "Package"});
    if (!run.succeeded) return std::nullopt;
    // Trimming drops the trailing newline; an empty field counts as no name.
    std::string name(TrimWhitespace(run.output));
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace tessel::drivers
