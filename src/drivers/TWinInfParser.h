#pragma once
// The files of a driver package as its INF names them: for every file the INF installs, where it
// sits installed (Source) and where it belongs in a folder laid out like the driver's installation
// media (Dest). A backup copies Source to Dest; an install from an unpacked package copies the
// other way.
//
// Installed places follow the INF's DestinationDirs, whose directory ids mean Linux folders under
// an install root: 11 (and the driver store, 13) the firmware folder "lib/firmware/updates",
// 12 the kernel modules' "lib/modules/<release>/updates", 17 the folder where installed INFs are
// kept. Other ids have no place here: their files are dropped and logged. Media places follow
// SourceDisksNames (the disk's path) and SourceDisksFiles (the file's sub-folder), the
// ".amd64"-decorated sections first, the INF's LayoutFile included.
//
// Every path is normalised and must stay inside its folder: a name such as "..\x" or "/etc/x"
// is dropped and logged, never followed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/InfFile.h"

namespace tessel::drivers {

struct TAssocCopyFile {
    std::string Source;
    std::string Dest;
};

/// Where installed driver files live.
struct InfLocations {
    std::filesystem::path installRoot = "/";
    std::string kernelRelease;
    /// Where installed INFs are kept, below the root.
    std::filesystem::path infFolder = "var/lib/tessel/drivers/inf";
};

/// The folder below the root that a directory id means; nothing for an id without a place.
std::optional<std::filesystem::path> DiridFolder(int dirid, const InfLocations& locations);

/// `relative` (with '\' or '/' separators) below `folder`, normalised; nothing when it is empty,
/// absolute or climbs out of `folder`.
std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& folder, std::string_view relative);

class TWinInfParser {
public:
    /// Reads the INF at `infPath` (and its layout file); a file that cannot be read leaves the
    /// parser empty. Lists the INF itself and its ".pnf" first.
    TWinInfParser(std::filesystem::path infPath, std::filesystem::path destinationFolder, InfLocations locations);
    /// The same from INF bytes already read (`infPath` names the file and its folder).
    TWinInfParser(std::filesystem::path infPath, std::string_view infBytes, std::filesystem::path destinationFolder,
                  InfLocations locations);

    bool Opened() const { return m_opened; }
    /// Adds the pair of every file of every CopyFiles directive.
    void Parse();
    const std::vector<TAssocCopyFile>& CopyFiles() const { return m_pairs; }
    /// The INF as read (the device's module name and the version of its package).
    const InfFile& Inf() const { return m_inf; }

private:
    void Open(std::string_view infBytes);
    void AddFile(const std::string& destinationName, const std::string& sourceName, const std::string& listSection);
    void Insert(std::string source, std::string dest);
    std::optional<std::filesystem::path> TargetFolder(const std::string& listSection) const;
    std::string MediaFolder(const std::string& sourceName) const;
    const InfLine* FindDecorated(std::string_view section, std::string_view key) const;

    std::filesystem::path m_infPath;
    std::filesystem::path m_destinationFolder;
    InfLocations m_locations;
    InfFile m_inf;
    bool m_opened = false;
    std::vector<TAssocCopyFile> m_pairs;
};

}  // namespace tessel::drivers
