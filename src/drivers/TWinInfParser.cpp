/*
 * Turns a driver INF into pairs of an installed path and a media path. A constructor reads or
 * takes the INF bytes. Open parses them, lists the INF and its .pnf first, and merges the layout
 * files named in [Version] into the same InfFile. Parse then follows every CopyFiles directive:
 * AddFile asks TargetFolder for the folder the DestinationDirs id gives and MediaFolder for the
 * disk and sub-folder. Both paths are confined with ConfinedPath, and Insert adds the pair unless
 * it is already listed. Parse does nothing until Open has succeeded.
 */
#include "drivers/TWinInfParser.h"

#include <charconv>

#include "base/Log.h"
#include "platform/AtomicFile.h"

namespace tessel::drivers {
namespace {

// from_chars takes an optional '-' and digits and stops at the first other character: "12" and
// "12abc" give 12, while " 12", "abc" or a number too large for int give nothing.
std::optional<int> LeadingNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Separators at either end of each piece are stripped and empty pieces skipped, so {"\disk1\", "",
// "a.sys"} gives "disk1/a.sys"; separators inside a piece stay as written.
std::string JoinRelative(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (auto piece : pieces) {
        while (!piece.empty() && (piece.front() == '\\' || piece.front() == '/')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == '\\' || piece.back() == '/')) piece.remove_suffix(1);
        if (piece.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += piece;
    }
    return joined;
}

}  // namespace

std::optional<std::filesystem::path> DiridFolder(int dirid, const InfLocations& locations) {
    switch (dirid) {
        case 11:
        case 13:
            return std::filesystem::path("lib/firmware/updates");
        case 12:
            // Without a kernel release, id 12 has no place, so its files are dropped.
            if (locations.kernelRelease.empty()) return std::nullopt;
            return std::filesystem::path("lib/modules") / locations.kernelRelease / "updates";
        case 17:
            return locations.infFolder;
        default:
            return std::nullopt;
    }
}

std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& folder, std::string_view relative) {
    std::string text(relative);
    for (char& c : text) {
        // Both separators count, so "..\x" is read as "../x".
        if (c == '\\') c = '/';
    }
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string::npos) return std::nullopt;
    // Normalising folds inner steps away: "a/../b" becomes "b", while "a/../../x" becomes "../x"
    // and is refused below, and "." alone stays ".".
    const std::filesystem::path normal = std::filesystem::path(text).lexically_normal();
    if (normal.empty() || normal.is_absolute() || normal.has_root_name()) return std::nullopt;
    const auto first = *normal.begin();
    if (first == ".." || first == ".") return std::nullopt;
    if (normal.filename().empty()) return std::nullopt;  // a folder, not a file
    return folder / normal;
}

TWinInfParser::TWinInfParser(std::filesystem::path infPath, std::filesystem::path destinationFolder,
                             InfLocations locations)
    : m_infPath(std::move(infPath)),
      m_destinationFolder(std::move(destinationFolder)),
      m_locations(std::move(locations)) {
    // A file that cannot be read leaves m_opened false, so Parse adds nothing.
    if (auto bytes = platform::ReadWholeFile(m_infPath, kMaxInfBytes)) Open(*bytes);
}

TWinInfParser::TWinInfParser(std::filesystem::path infPath, std::string_view infBytes,
                             std::filesystem::path destinationFolder, InfLocations locations)
    : m_infPath(std::move(infPath)),
      m_destinationFolder(std::move(destinationFolder)),
      m_locations(std::move(locations)) {
    Open(infBytes);
}

void TWinInfParser::Open(std::string_view infBytes) {
    // Bytes over kMaxInfBytes leave the parser unopened, just as an unreadable file does.
    if (infBytes.size() > kMaxInfBytes) return;
    m_inf = InfFile::Parse(infBytes);
    m_opened = true;
    // The INF itself and its precompiled form come first, as the media has them at the top.
    const std::string name = m_infPath.filename().string();
    const std::string stem = m_infPath.stem().string();
    // With the default locations, "oem1.inf" pairs "/var/lib/tessel/drivers/inf/oem1.inf" with
    // "<destination>/oem1.inf"; these two pairs use only the file name, so they do not pass
    // through ConfinedPath.
    const auto infFolder = m_locations.installRoot / m_locations.infFolder;
    Insert((infFolder / name).string(), (m_destinationFolder / name).string());
    Insert((infFolder / (stem + ".pnf")).string(), (m_destinationFolder / (stem + ".pnf")).string());
    // A layout file sits beside the INF and brings the disks and files of the media.
    if (const auto* version = m_inf.Section("Version")) {
        for (const auto& line : *version) {
            if (!line.key || !SameInfName(*line.key, "LayoutFile")) continue;
            for (const auto& layoutName : line.fields) {
                // Each field names a layout file resolved beside the INF; a name that leaves that
                // folder, or a file that cannot be read, is skipped.
                const auto layoutPath = ConfinedPath(m_infPath.parent_path(), layoutName);
                if (!layoutPath) continue;
                if (auto bytes = platform::ReadWholeFile(*layoutPath, kMaxInfBytes)) {
                    // The layout's sections join the INF's own, so FindDecorated finds
                    // SourceDisksNames and SourceDisksFiles lines that come from it.
                    m_inf.Append(InfFile::Parse(*bytes));
                }
            }
        }
    }
}

void TWinInfParser::Parse() {
    if (!m_opened) return;
    // Every section is searched, not only install sections, so a CopyFiles line anywhere counts.
    for (const auto& sectionName : m_inf.SectionNames()) {
        const auto* lines = m_inf.Section(sectionName);
        if (lines == nullptr) continue;
        // Copied: a layout section and this one may be the same vector we read below.
        const std::vector<InfLine> copy = *lines;
        for (const auto& line : copy) {
            if (!line.key || !SameInfName(*line.key, "CopyFiles")) continue;
            for (const auto& field : line.fields) {
                if (field.empty()) continue;
                // A "@name" field copies one file under its own name, and the directive's own
                // section stands for the file list in the DestinationDirs lookup.
                if (field.front() == '@') {
                    const std::string name = field.substr(1);
                    if (!name.empty()) AddFile(name, name, sectionName);
                    continue;
                }
                // Otherwise the field names a file-list section, and one that does not exist is
                // skipped.
                const auto* list = m_inf.Section(field);
                if (list == nullptr) continue;
                for (const auto& entry : *list) {
                    // A file-list line is "destination[,source]"; a key is the destination too.
                    std::string destinationName = entry.key ? *entry.key : entry.Field(1);
                    std::string sourceName = entry.key ? entry.Field(1) : entry.Field(2);
                    if (destinationName.empty()) continue;
                    if (sourceName.empty()) sourceName = destinationName;
                    AddFile(destinationName, sourceName, field);
                }
            }
        }
    }
}

const InfLine* TWinInfParser::FindDecorated(std::string_view section, std::string_view key) const {
    // The ".amd64" section is searched first and the first matching key wins, so an undecorated
    // entry is used only when the decorated section lacks the key.
    for (const std::string& name : {std::string(section) + ".amd64", std::string(section)}) {
        const auto* lines = m_inf.Section(name);
        if (lines == nullptr) continue;
        for (const auto& line : *lines) {
            if (line.key && SameInfName(*line.key, key)) return &line;
        }
    }
    return nullptr;
}

std::optional<std::filesystem::path> TWinInfParser::TargetFolder(const std::string& listSection) const {
    const InfLine* entry = FindDecorated("DestinationDirs", listSection);
    if (entry == nullptr) entry = FindDecorated("DestinationDirs", "DefaultDestDir");
    // No entry and no DefaultDestDir give id 11; an entry whose first field is not a number gives
    // -1, which has no place; "12,drivers" gives id 12 with sub-folder "drivers".
    const int dirid = entry == nullptr ? 11 : LeadingNumber(entry->Field(1)).value_or(-1);
    const auto folder = DiridFolder(dirid, m_locations);
    if (!folder) {
        TESSEL_WARN("drivers", "INF " << m_infPath.string() << ": directory id " << dirid << " of " << listSection
                                      << " has no place, its files are dropped");
        return std::nullopt;
    }
    const std::string sub = entry == nullptr ? std::string() : entry->Field(2);
    if (sub.empty()) return *folder;
    // The sub-folder is checked with a stand-in file name: it must not leave the id's folder.
    const auto confined = ConfinedPath(*folder, JoinRelative({sub, "x"}));
    if (!confined) return std::nullopt;
    // For id 11 and sub-folder "vendor\fw" this gives "lib/firmware/updates/vendor/fw"; a
    // sub-folder such as ".." is refused and its files dropped.
    return confined->parent_path();
}

std::string TWinInfParser::MediaFolder(const std::string& sourceName) const {
    const InfLine* file = FindDecorated("SourceDisksFiles", sourceName);
    // A source not listed in SourceDisksFiles has no media folder and lands at the top of the
    // destination folder.
    if (file == nullptr) return {};
    const std::string subFolder = file->Field(2);
    const InfLine* disk = FindDecorated("SourceDisksNames", file->Field(1));
    // The file's line names its disk in field 1 and its sub-folder in field 2, and the disk's path
    // is field 4 of its line: "a.sys = 1,x64" with disk "1 = Disk,,,\drv" gives "drv/x64".
    const std::string diskPath = disk == nullptr ? std::string() : disk->Field(4);
    return JoinRelative({diskPath, subFolder});
}

void TWinInfParser::AddFile(const std::string& destinationName, const std::string& sourceName,
                            const std::string& listSection) {
    const auto folder = TargetFolder(listSection);
    if (!folder) return;
    // With release "6.1.0", id 12 and "a.ko", the installed path is
    // "/lib/modules/6.1.0/updates/a.ko"; with media folder "drv/x64", the media path is
    // "<destination>/drv/x64/a.ko".
    const auto installed = ConfinedPath(m_locations.installRoot / *folder, destinationName);
    const auto media = ConfinedPath(m_destinationFolder, JoinRelative({MediaFolder(sourceName), sourceName}));
    // If either path leaves its folder, the whole pair is dropped.
    if (!installed || !media) {
        TESSEL_WARN("drivers", "INF " << m_infPath.string() << ": file " << destinationName << " from " << sourceName
                                      << " leaves its folder, dropped");
        return;
    }
    Insert(installed->string(), media->string());
}

void TWinInfParser::Insert(std::string source, std::string dest) {
    // This is a linear search, and the first pair listed is kept, so a duplicate never moves the
    // INF and .pnf pairs from the top.
    for (const auto& pair : m_pairs) {
        if (SameInfName(pair.Source, source) && SameInfName(pair.Dest, dest)) return;
    }
    TESSEL_TRACE("drivers", "InsertFilemap:" << source << " " << dest);
    m_pairs.push_back(TAssocCopyFile{std::move(source), std::move(dest)});
}

}  // namespace tessel::drivers
