/*
 * Installs one unpacked package for one row. A .deb found at the work path is installed through
 * DebianPackages, and on a simulated machine the INF beside it records the binding. Without a
 * .deb, the package's INF is parsed and each of its copy pairs is copied. Rows that name a setup
 * program, and the real root without administrator rights, are refused before anything is written.
 * The result lists what the install newly created (files or Debian packages) and whether anything
 * changed, for a later rollback to use.
 */
#include "drivers/DriverInstaller.h"

#include <system_error>

#include "base/Log.h"
#include "drivers/DebianPackages.h"
#include "platform/AtomicFile.h"

namespace tessel::drivers {
namespace {

bool HasExtension(const std::filesystem::path& path, std::string_view extension) {
    return SameInfName(path.extension().string(), extension);
}

// The package's INF: the one the service names when the package has it, else the only one in the
// folder (the service may name the driver's module rather than the INF file).
std::optional<std::filesystem::path> FindInf(const THardwareData& row, const std::filesystem::path& folder) {
    // The named INF is used only when ConfinedPath gives a path for it and that path is a regular
    // file; otherwise the folder is searched.
    if (!row.InfName.empty()) {
        std::error_code missing;
        if (auto named = ConfinedPath(folder, row.InfName);
            named && std::filesystem::is_regular_file(*named, missing)) {
            return named;
        }
    }
    std::optional<std::filesystem::path> found;
    std::error_code error;
    // Only depths 0 and 1 count: files in the folder itself and one level below. An iteration
    // error ends the search with whatever has been found so far.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() > 1 || !it->is_regular_file(error) || !HasExtension(it->path(), ".inf")) continue;
        if (found) return std::nullopt;  // two INFs and no name: which one is unknown
        found = it->path();
    }
    return found;
}

// A file must itself end in .deb. For a folder, the first top-level .deb in directory order is
// taken, so with several .deb files the choice is not fixed.
std::optional<std::filesystem::path> FindDeb(const std::filesystem::path& workPath) {
    std::error_code error;
    if (std::filesystem::is_regular_file(workPath, error)) {
        if (HasExtension(workPath, ".deb")) return workPath;
        return std::nullopt;
    }
    for (std::filesystem::directory_iterator it(workPath, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && HasExtension(it->path(), ".deb")) return it->path();
    }
    return std::nullopt;
}

// Appends one line under the file lock. A missing file starts as empty text, and a last line
// without a newline gets one first, so records never run together.
bool RecordBinding(const std::filesystem::path& stateFile, const std::string& line) {
    return platform::UpdateFileLocked(stateFile, [&](const std::optional<std::string>& old) {
        std::string text = old.value_or(std::string());
        if (!text.empty() && text.back() != '\n') text += '\n';
        return std::optional<std::string>(text + line + "\n");
    });
}

// A simulated machine remembers what the install bound: the INF's service becomes the device's
// driver at the INF's DriverVer version. False when the state file could not be written.
bool RecordInfBinding(const InfFile& inf, const THardwareData& row, const std::filesystem::path& stateFile) {
    std::string module;
    // The module is the second field of the first AddService line in any section. The version is
    // the third field of the last DriverVer line in [Version], and stays empty when there is none.
    for (const auto& section : inf.SectionNames()) {
        for (const auto& line : *inf.Section(section)) {
            if (module.empty() && line.key && SameInfName(*line.key, "AddService")) module = line.Field(1);
        }
    }
    std::string version;
    if (const auto* const driverVer = inf.Section("Version"); driverVer != nullptr) {
        for (const auto& line : *driverVer) {
            if (line.key && SameInfName(*line.key, "DriverVer")) version = line.Field(2);
        }
    }
    // Without an AddService there is nothing to bind; that counts as success and writes nothing.
    // Otherwise the record is "bind", the instance id, the module and the version, separated by
    // tabs.
    return module.empty() || RecordBinding(stateFile, "bind\t" + row.InstanceId + "\t" + module + "\t" + version);
}

}  // namespace

bool IsRealRoot(const std::filesystem::path& root) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(root, error);
    // A root that cannot be resolved counts as real, so the administrator check below still
    // applies to it.
    return error || canonical == "/";
}

InstallResult InstallDriverPackage(const THardwareData& row, const std::filesystem::path& workPath,
                                   const InstallContext& context) {
    InstallResult result;
    if (!row.SetupCommand.empty() || !row.InnerSetupPath.empty()) {
        result.message = "安装失败，此驱动包要运行安装程序，Tessel不运行驱动包中的程序";
        return result;
    }
    if (IsRealRoot(context.locations.installRoot) &&
        !(context.hasAdministratorRights && context.hasAdministratorRights())) {
        result.message = kNeedAdministrator;
        return result;
    }

    if (const auto deb = FindDeb(workPath)) {
        DebianPackages packages(context.locations.installRoot);
        const auto name = DebianPackages::PackageNameOf(*deb);
        // Measured before the install, so `newPackages` lists only packages the root did not
        // already have.
        const bool isNew = name && !packages.Installed(*name);
        const auto step = packages.Install(*deb);
        // Set even when the step fails, since the package tool may have changed the root partway.
        result.changedSomething = true;
        if (step.ok && isNew) result.newPackages.push_back(*name);
        // The INF beside the package says what it binds, for a simulated machine to remember.
        if (step.ok && context.stateFile) {
            if (const auto inf = FindInf(row, workPath)) {
                TWinInfParser parser(*inf, inf->parent_path(), context.locations);
                if (!RecordInfBinding(parser.Inf(), row, *context.stateFile)) {
                    result.code = kInstallFailed;
                    result.message = "安装失败，无法记录设备状态";
                    return result;
                }
            }
        }
        // The code and message follow the package step; an INF that is absent or binds nothing
        // does not change them.
        result.code = step.ok ? kInstalled : kInstallFailed;
        result.message = step.ok ? "installed " + deb->filename().string() : step.message;
        return result;
    }

    const auto inf = FindInf(row, workPath);
    if (!inf) {
        result.message = "安装失败，驱动包中没有可安装的驱动";
        return result;
    }
    TWinInfParser parser(*inf, inf->parent_path(), context.locations);
    parser.Parse();
    std::error_code error;
    // Each pair is copied from its Dest path to its Source path, as the fields are named here.
    for (const auto& pair : parser.CopyFiles()) {
        const std::filesystem::path from(pair.Dest);
        const std::filesystem::path to(pair.Source);
        if (!std::filesystem::is_regular_file(from, error)) {
            if (HasExtension(from, ".pnf")) continue;  // no precompiled INF on this system
            result.message = "安装失败，驱动包缺少文件 " + from.filename().string();
            return result;
        }
        // Uses symlink_status, so a dangling link counts as existing and is not listed for
        // removal.
        const bool existed = std::filesystem::exists(std::filesystem::symlink_status(to, error));
        // A failure to create the directory is not checked here; it shows up as the copy's failure
        // just below.
        std::filesystem::create_directories(to.parent_path(), error);
        // Set before the copy, so a failed copy still reports that the root may have changed.
        result.changedSomething = true;
        if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error)) {
            result.message = "安装失败，无法写入 " + to.string() + ": " + error.message();
            return result;
        }
        if (!existed) result.createdFiles.push_back(to);
    }

    if (context.stateFile && !RecordInfBinding(parser.Inf(), row, *context.stateFile)) {
        result.message = "安装失败，无法记录设备状态";
        return result;
    }
    result.code = kInstalled;
    // The count covers every copy pair, including precompiled INFs that were skipped.
    result.message = "installed " + std::to_string(parser.CopyFiles().size()) + " files";
    TESSEL_TRACE("drivers", "installed " << inf->string() << " for " << row.InstanceId);
    return result;
}

}  // namespace tessel::drivers
