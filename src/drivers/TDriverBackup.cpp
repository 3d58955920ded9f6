/*
 * Backs up one device's driver into a backup set folder and records it in the set's description
 * file. The constructor picks a free device folder and builds the copy list, either from the INF
 * through TWinInfParser or, for an absolute non-INF path, from the module file itself. Backup
 * copies each listed file through TFileHandle, which looks in the store folders for files missing
 * from their installed place. When the root has a dpkg status file, it also saves the owning
 * Debian package, then appends an "I_n" entry to driverback.dat.
 */
#include "drivers/TDriverBackup.h"

#include <algorithm>
#include <system_error>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/ToolRun.h"
#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"

namespace tessel::drivers {
namespace {

// ASCII letters compare without case, so "A.INF" ends with ".inf".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && SameInfName(text.substr(text.size() - suffix.size()), suffix);
}

std::filesystem::path SetFolderFor(const std::filesystem::path& backupDir, std::string_view date, int number) {
    return backupDir / (std::string(date) + "_" + std::to_string(number));
}

// A kernel module, plain or compressed as the distributions ship them.
bool IsKernelModule(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // Only the file name's ending counts, in any letter case, so "usb.KO.XZ" is a module and
    // "usb.ko.bak" is not.
    for (const char* suffix : {".ko", ".ko.xz", ".ko.zst", ".ko.gz"}) {
        if (EndsWithNoCase(name, suffix)) return true;
    }
    return false;
}

}  // namespace

std::string DriverSigner(const std::vector<std::filesystem::path>& installedFiles) {
    std::error_code error;
    for (const auto& file : installedFiles) {
        // Files that are not modules, or are not regular files now, are skipped without running
        // the tool.
        if (!IsKernelModule(file) || !std::filesystem::is_regular_file(file, error)) continue;
        const auto run = RunTool({"modinfo", "-F", "signer", file.string()});
        if (!run.succeeded) continue;
        // The last output line is taken as the signer. An empty one means this module is unsigned,
        // and the search goes on to the next file.
        std::string signer = LastLine(run.output);
        if (!signer.empty()) return signer;
    }
    return kUnsigned;
}

std::string DeviceFolderName(std::string_view driverDes) {
    std::string name;
    for (char c : driverDes) {
        // Each forbidden character is dropped, not replaced, so "Disk: A?" becomes "Disk A".
        if (std::string_view("*/:<>?\\|\"").find(c) == std::string_view::npos) name += c;
    }
    name = std::string(TrimWhitespace(name));
    // These names would refer to the set folder or its parent, so they fall back to "Device".
    if (name.empty() || name == "." || name == "..") return "Device";
    return name;
}

std::filesystem::path NewBackupSetFolder(const std::filesystem::path& backupDir, std::string_view date) {
    std::error_code error;
    for (int n = 0; n < kLastSetNumber; ++n) {
        auto folder = SetFolderFor(backupDir, date, n);
        // symlink_status makes a dangling link count as taken. A status that cannot be read counts
        // as free.
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return folder;
    }
    // Set 49 is returned without checking, so later backups of a full day share it.
    return SetFolderFor(backupDir, date, kLastSetNumber);
}

std::filesystem::path InstallBackupSetFolder(const std::filesystem::path& backupDir, std::string_view date,
                                             std::string_view instanceId) {
    for (int n = 0; n < kLastSetNumber; ++n) {
        auto folder = SetFolderFor(backupDir, date, n);
        // When ReadBackupSet gives nothing, the folder counts as holding no entry of this device
        // and is chosen.
        const auto set = ReadBackupSet(folder);
        const bool holdsDevice = set && std::any_of(set->Entries.begin(), set->Entries.end(), [&](const auto& entry) {
                                     return SameInfName(entry.InstanceId, instanceId);
                                 });
        if (!holdsDevice) return folder;
    }
    return SetFolderFor(backupDir, date, kLastSetNumber);
}

bool TFileHandle::Copy(const std::filesystem::path& source, const std::filesystem::path& destination) {
    std::error_code error;
    std::filesystem::create_directories(destination.parent_path(), error);
    // An existing destination is overwritten. On failure the error code is logged and the total is
    // unchanged.
    if (!std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, error)) {
        TESSEL_WARN("drivers", "Copy file " << source.string() << " to " << destination.string()
                                            << " failed, error code:" << error.value());
        return false;
    }
    m_total += std::filesystem::file_size(destination, error);
    return true;
}

void TFileHandle::AddFile(const std::filesystem::path& destination, const std::filesystem::path& source) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error)) {
        // A source that is not there as a regular file is kept for Finish to look for in the store
        // folders, and nothing is copied yet.
        m_missed.push_back({source, destination});
        return;
    }
    Copy(source, destination);
}

std::vector<std::string> TFileHandle::Finish() {
    // Stores are searched in order, and the search ends as soon as no file is missing.
    for (const auto& store : m_storeFolders) {
        if (m_missed.empty()) break;
        std::error_code error;
        // Links are not followed: the store is searched, never what it points into.
        for (std::filesystem::recursive_directory_iterator it(store, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            const auto name = it->path().filename().string();
            // A found file serves the first missing file of the same name, with letters compared
            // without case. A failed copy keeps that file missing, so a later match of the same
            // name retries it.
            const auto found = std::find_if(m_missed.begin(), m_missed.end(), [&](const Missed& missed) {
                return SameInfName(missed.Source.filename().string(), name);
            });
            if (found == m_missed.end()) continue;
            if (Copy(it->path(), found->Dest)) m_missed.erase(found);
            if (m_missed.empty()) break;
        }
    }
    std::vector<std::string> left;
    // The returned strings are the installed source paths, which Backup lists as not found.
    for (const auto& missed : m_missed) left.push_back(missed.Source.string());
    return left;
}

TDriverBackup::TDriverBackup(THardwareData device, std::filesystem::path setFolder, BackupContext context)
    : m_device(std::move(device)), m_setFolder(std::move(setFolder)), m_context(std::move(context)) {
    // This runs in the body, after m_device and m_setFolder are set, because the choice reads
    // both.
    m_deviceFolder = ChooseDeviceFolder();
    const auto folder = m_setFolder / m_deviceFolder;
    // An InfPath ending in ".inf" in any case is parsed with the device folder passed along. A
    // relative non-INF path gives an empty copy list.
    if (EndsWithNoCase(m_device.InfPath, ".inf")) {
        TWinInfParser parser(m_device.InfPath, folder, m_context.locations);
        parser.Parse();
        m_copyList = parser.CopyFiles();
    } else if (!m_device.InfPath.empty() && std::filesystem::path(m_device.InfPath).is_absolute()) {
        // The kernel's own driver: its module file is the whole driver.
        const std::filesystem::path module(m_device.InfPath);
        m_copyList.push_back({module.string(), (folder / module.filename()).string()});
    }
    std::error_code error;
    for (const auto& pair : m_copyList) {
        // The error_code overload clears the error on success, so each file is judged on its own,
        // and files missing now add nothing to the estimate.
        const auto size = std::filesystem::file_size(pair.Source, error);
        if (!error) m_estimate += size;
    }
}

std::string TDriverBackup::ChooseDeviceFolder() const {
    const std::string base = DeviceFolderName(m_device.DriverDes);
    std::vector<std::string> used;
    if (const auto set = ReadBackupSet(m_setFolder)) {
        for (const auto& entry : set->Entries) used.push_back(entry.Folder.filename().string());
    }
    std::error_code error;
    // The taken names are those in the set's description and those existing on disk, so the
    // candidates run "Mouse", "Mouse (2)", "Mouse (3)" and so on until one is free.
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        const bool taken = std::find(used.begin(), used.end(), name) != used.end() ||
                           std::filesystem::exists(std::filesystem::symlink_status(m_setFolder / name, error));
        if (!taken) return name;
    }
}

BackupOutcome TDriverBackup::Backup() {
    BackupOutcome outcome;
    outcome.deviceFolder = m_setFolder / m_deviceFolder;
    std::error_code error;
    std::filesystem::create_directories(outcome.deviceFolder, error);
    // Without the device folder nothing is copied or recorded, and written stays false.
    if (error) {
        outcome.notes.push_back("cannot create " + outcome.deviceFolder.string());
        return outcome;
    }

    TFileHandle collector(m_context.storeFolders);
    std::vector<std::string> files;
    for (const auto& pair : m_copyList) {
        collector.AddFile(pair.Dest, pair.Source);
        // Source paths are recorded whether or not they are found, and they become the DriverFiles
        // section.
        files.push_back(pair.Source);
    }
    for (const auto& left : collector.Finish()) outcome.notes.push_back("not found: " + left);

    // A driver a Debian package brought is saved as that package too.
    std::string packageFile;
    const auto& root = m_context.locations.installRoot;
    // A dpkg status file under the install root marks a Debian system, and only then are package
    // owners looked up.
    if (std::filesystem::is_regular_file(root / "var/lib/dpkg/status", error)) {
        DebianPackages packages(root);
        for (const auto& pair : m_copyList) {
            const auto owner = packages.Owner(pair.Source);
            if (!owner) continue;
            std::string why;
            if (const auto deb = packages.SaveDeb(*owner, outcome.deviceFolder, why)) {
                packageFile = deb->filename().string();
                outcome.bytes += std::filesystem::file_size(*deb, error);
            } else {
                outcome.notes.push_back(why);
            }
            // Only the first listed file that has an owner decides the package, whether or not its
            // .deb could be saved.
            break;
        }
    }
    // This is added after the package so that outcome.bytes covers both the .deb and the copied
    // files before it goes into the entry.
    outcome.bytes += collector.Total();

    std::vector<std::filesystem::path> installedFiles;
    for (const auto& pair : m_copyList) installedFiles.emplace_back(pair.Source);
    const std::string signer = DriverSigner(installedFiles);

    const auto datPath = m_setFolder / kBackupDescriptionFile;
    const bool saved = platform::UpdateFileLocked(datPath, [&](const std::optional<std::string>& old) {
        // When there is no file yet, old is empty, which starts an empty document with a count of
        // 0.
        auto dat = platform::IniDocument::Parse(old.value_or(std::string()));
        // For example, DriversCount 2 and DriversInfo "I_1|I_2" give count 3, section "I_3", file
        // section "DriverFiles_3" and info "I_1|I_2|I_3". With no DriversInfo, the info is just
        // "I_3".
        const auto count = platform::ParseProfileInt(dat.GetString("General", "DriversCount").value_or("0")) + 1;
        const auto total = ParseBackupSize(dat.GetString("General", "FileSize").value_or("0"));
        outcome.section = "I_" + std::to_string(count);
        const std::string fileSection = "DriverFiles_" + std::to_string(count);
        std::string info = dat.GetString("General", "DriversInfo").value_or(std::string());
        info += (info.empty() ? "" : "|") + outcome.section;

        const auto put = [&](std::string_view section, std::string_view key, std::string_view utf8) {
            // Every value is held as UTF-8 here and written in code page 936.
            dat.SetValue(section, key, Utf8ToCp936(utf8));
        };
        put(outcome.section, "DriverDes", m_device.DriverDes);
        put(outcome.section, "ClassGuid", m_device.ClassGuid);
        put(outcome.section, "Provider", m_device.Provider);
        put(outcome.section, "Date", m_device.Date);
        put(outcome.section, "Version", m_device.Version);
        put(outcome.section, "DevId", m_device.DevId);
        put(outcome.section, "DeviceType", std::to_string(m_device.DeviceType));
        put(outcome.section, "digitalSigner", signer);
        put(outcome.section, "InfPath", m_device.InfPath);
        put(outcome.section, "HardwareId", m_device.HardwareId);
        put(outcome.section, "InstanceId", m_device.InstanceId);
        put(outcome.section, "SectionName", m_device.SectionName);
        put(outcome.section, "DeviceFolder", m_deviceFolder);
        if (!packageFile.empty()) put(outcome.section, "PackageFile", packageFile);
        std::vector<std::string> lines;
        lines.reserve(files.size());
        // Each file line uses the path as both key and value.
        for (const auto& file : files) lines.push_back(Utf8ToCp936(file) + "=" + Utf8ToCp936(file));
        dat.ReplaceSection(fileSection, lines);
        put(outcome.section, "FileSize", std::to_string(outcome.bytes));
        put("General", "DriversCount", std::to_string(count));
        put("General", "DriversInfo", info);
        put("General", "OS", m_context.osName);
        put("General", "Platform", m_context.is64Bit ? "64位" : "32位");
        // The set total adds this entry's bytes to the total read before, so it sums every entry
        // recorded in the set.
        put("General", "FileSize", std::to_string(total + outcome.bytes));
        return std::optional<std::string>(dat.Serialize());
    });
    outcome.written = saved;
    // A failed write is reported in the notes, and the copied files stay in the device folder.
    if (!saved) outcome.notes.push_back("cannot write " + datPath.string());
    TESSEL_TRACE("drivers", "backup of " << m_device.InstanceId << " into " << outcome.deviceFolder.string() << ": "
                                         << outcome.bytes << " bytes");
    return outcome;
}

}  // namespace tessel::drivers
