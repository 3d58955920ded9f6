#pragma once
// The backup of one device's driver into a backup set: a dated folder holding "driverback.dat"
// and one folder per device laid out like the driver's installation media.
//
// What a driver is made of here: the files its INF names (for the kernel's own driver, whose
// "INF" is its module file, that file), and for a driver that a Debian package installed, the
// .deb of the installed version, so a restore can put that version back with dpkg.
//
// "driverback.dat" is an INI file in code page 936. Sizes are written as 64-bit numbers. Besides
// the keys of every entry, "DeviceFolder" names the entry's folder (two devices of the same name
// get " (2)", " (3)", ...) and "PackageFile" the saved .deb.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DebianPackages.h"
#include "drivers/THardwareData.h"
#include "drivers/TWinInfParser.h"

namespace tessel::drivers {

inline constexpr const char* kBackupDescriptionFile = "driverback.dat";
/// The last set number of a day; later backups of that day go into it too.
inline constexpr int kLastSetNumber = 49;
inline constexpr const char* kUnsigned = "未经签名";

/// Who signed the driver whose installed files these are: the signer the first signed kernel module
/// among them names (modinfo reads it from the module's appended signature); "未经签名" when no
/// module is signed, none is among them, or the tool is not there to say.
std::string DriverSigner(const std::vector<std::filesystem::path>& installedFiles);

/// DriverDes without " * / : < > ? \ | and '"', trimmed; a name that is then empty, "." or ".."
/// becomes "Device".
std::string DeviceFolderName(std::string_view driverDes);

/// The folder of a new set of the page's backup: backupDir/"yyyymmdd_n" with the smallest n from 0
/// to 49 whose folder does not exist yet (49 when all do).
std::filesystem::path NewBackupSetFolder(const std::filesystem::path& backupDir, std::string_view date);

/// The set of the backup taken before an install: the smallest n from 0 to 49 whose set holds no
/// entry of this device yet (49 when all do), so one day's installs of different devices share a
/// set and a second install of the same device starts the next one.
std::filesystem::path InstallBackupSetFolder(const std::filesystem::path& backupDir, std::string_view date,
                                             std::string_view instanceId);

struct BackupContext {
    InfLocations locations;
    /// The system the driver was saved from, as the restore list names it.
    std::string osName = "Linux";
    bool is64Bit = true;
    /// Searched (recursively, by file name) for files not found at their installed place.
    std::vector<std::filesystem::path> storeFolders;
};

struct BackupOutcome {
    bool written = false;
    std::string section;  ///< "I_n"
    std::filesystem::path deviceFolder;
    std::uint64_t bytes = 0;
    std::vector<std::string> notes;  ///< files left out, a .deb that could not be saved
};

/// The collector of one backup: copies files and keeps the running total.
class TFileHandle {
public:
    explicit TFileHandle(std::vector<std::filesystem::path> storeFolders) : m_storeFolders(std::move(storeFolders)) {}

    void AddFile(const std::filesystem::path& destination, const std::filesystem::path& source);
    /// Looks for the missing files in the store folders; the ones still missing are returned.
    std::vector<std::string> Finish();
    std::uint64_t Total() const { return m_total; }

private:
    struct Missed {
        std::filesystem::path Source;
        std::filesystem::path Dest;
    };
    bool Copy(const std::filesystem::path& source, const std::filesystem::path& destination);

    std::vector<std::filesystem::path> m_storeFolders;
    std::uint64_t m_total = 0;
    std::vector<Missed> m_missed;
};

class TDriverBackup {
public:
    TDriverBackup(THardwareData device, std::filesystem::path setFolder, BackupContext context);

    /// The bytes the backup will copy (the files found now).
    std::uint64_t Estimate() const { return m_estimate; }
    const std::vector<TAssocCopyFile>& CopyList() const { return m_copyList; }

    /// Copies the driver into its device folder and adds its entry to the set's description.
    BackupOutcome Backup();

private:
    std::string ChooseDeviceFolder() const;

    THardwareData m_device;
    std::filesystem::path m_setFolder;
    BackupContext m_context;
    std::string m_deviceFolder;
    std::vector<TAssocCopyFile> m_copyList;
    std::uint64_t m_estimate = 0;
};

}  // namespace tessel::drivers
