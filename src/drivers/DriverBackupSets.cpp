/*
 * Reads each backup set folder's description file (INI text in CP936) into a TBackupHeader with
 * one TBackupData per listed driver, orders the sets by their folder names, and deletes or
 * restores entries. LoadBackupSets calls ReadBackupSet for each folder. DeleteBackupEntries
 * rewrites that same description under a file lock and then removes folders no remaining entry
 * uses. RestoreBackupEntry works from one entry's Folder, either installing its saved .deb or
 * copying files back. The headers are the state these share: DatPath ties a set to its file, and
 * each entry's Number and Folder tie it to its sections and its folder.
 */
#include "drivers/DriverBackupSets.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "drivers/DebianPackages.h"
#include "drivers/TDriverBackup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"
#include "platform/LocalTime.h"

namespace tessel::drivers {
namespace {

// DT_UNKNOWN in the enum of DeviceTypes.h; 62 is its last member, DT_SECURITYDEVICE.
constexpr int kOtherDeviceType = 57;
constexpr int kLastDeviceType = 62;

// Splits on '|', drops every space inside an item rather than only at its ends, and skips empty
// items: "a | |b c" gives "a" and "bc".
std::vector<std::string> SplitItems(std::string_view text) {
    std::vector<std::string> items;
    while (true) {
        const auto bar = text.find('|');
        std::string item;
        for (char c : text.substr(0, bar)) {
            if (c != ' ') item += c;
        }
        if (!item.empty()) items.push_back(std::move(item));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return items;
}

// The first two '_'-separated parts as numbers; a part that is not wholly a number counts 0, and a
// missing second part stays 0. "20240102_3" gives 2024010203, "x_5" gives 5.
std::int64_t SortKey(const std::string& name) {
    std::int64_t numbers[2] = {0, 0};
    std::string_view rest(name);
    for (auto& number : numbers) {
        const auto part = rest.substr(0, rest.find('_'));
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        number = (error == std::errc() && end == part.data() + part.size()) ? value : 0;
        if (rest.find('_') == std::string_view::npos) break;
        rest.remove_prefix(rest.find('_') + 1);
    }
    return numbers[0] * 100 + numbers[1];
}

// The local date of the folder's last write, taken from the file clock as system seconds. Empty
// when the time cannot be read or the conversion gives year 0.
std::string DateText(const std::filesystem::path& folder) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(folder, error);
    if (error) return {};
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch());
    const auto date = platform::LocalDateTimeOf(seconds.count());
    if (date.year == 0) return {};
    char text[16];
    (void)std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// A folder of the set that may be removed: a plain name directly inside it.
bool IsSetChild(const std::filesystem::path& set, const std::filesystem::path& folder) {
    // Paths are compared as stored, so set/name passes while set/a/b does not.
    const auto name = folder.filename().string();
    return !name.empty() && name != "." && name != ".." && folder.parent_path() == set;
}

// Nothing at the path counts as success; otherwise the result says whether remove_all reported no
// error.
bool RemoveNotFollowing(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    // remove_all takes a link itself away, never what it points to.
    std::filesystem::remove_all(path, error);
    return !error;
}

// Copies `from` over `to`, creating the folders `to` needs. Only a failed copy fills `message` and
// returns false, and the caller then stops the whole restore.
bool CopyBack(const std::filesystem::path& from, const std::filesystem::path& to, std::string& message) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error)) return true;  // left out at backup time
    std::filesystem::create_directories(to.parent_path(), error);
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error)) {
        message = "cannot copy " + from.string() + " to " + to.string() + ": " + error.message();
        return false;
    }
    return true;
}

}  // namespace

// The whole trimmed text must be a number: " 42 " gives 42, while "42KB", "-1" or a value beyond
// 64 bits gives 0.
std::uint64_t ParseBackupSize(std::string_view text) {
    text = TrimWhitespace(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Divides by 1024 while the value is still at least 1000, up to EB. 1536 bytes gives "1.50 KB";
// 1,024,000 bytes is 1000 KB, so it moves on to 0.9765 MB and prints "0.97 MB".
std::string ShortSizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " 字节";
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits, cut rather than rounded, as the system's short size text does.
    char text[32];
    // Truncating before printing keeps snprintf from rounding up: 12.39 MB prints as "12.3 MB",
    // never "12.4".
    if (value < 10.0) {
        (void)std::snprintf(text, sizeof text, "%.2f %s",
                            static_cast<double>(static_cast<std::int64_t>(value * 100)) / 100, kUnits[unit]);
    } else if (value < 100.0) {
        (void)std::snprintf(text, sizeof text, "%.1f %s",
                            static_cast<double>(static_cast<std::int64_t>(value * 10)) / 10, kUnits[unit]);
    } else {
        (void)std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(value), kUnits[unit]);
    }
    return text;
}

std::optional<TBackupHeader> ReadBackupSet(const std::filesystem::path& setFolder, bool is64Bit) {
    const auto datPath = setFolder / kBackupDescriptionFile;
    const auto bytes = platform::ReadWholeFile(datPath);
    if (!bytes) return std::nullopt;
    const auto dat = platform::IniDocument::Parse(*bytes);
    // Every value read through this is converted from CP936 to UTF-8; a missing key gives empty
    // text.
    const auto text = [&](std::string_view section, std::string_view key) {
        return Cp936ToUtf8(dat.GetString(section, key).value_or(std::string()));
    };
    TBackupHeader header;
    header.Name = setFolder.filename().string();
    header.OS = text("General", "OS");
    header.Platform = text("General", "Platform");
    // is64Bit only fills the Platform when the file gives none.
    if (header.Platform.empty()) header.Platform = is64Bit ? "64位" : "32位";
    header.FileSize = ParseBackupSize(text("General", "FileSize"));
    header.SizeText = ShortSizeText(header.FileSize);
    header.DateText = DateText(setFolder);
    header.DatPath = datPath;
    for (const auto& section : SplitItems(text("General", "DriversInfo"))) {
        TBackupData entry;
        entry.DriverDes = text(section, "DriverDes");
        const auto type = dat.GetString(section, "DeviceType");
        // A missing key, or a number outside 0..62, is stored as 57.
        const int deviceType = type ? platform::ParseProfileInt(*type) : -1;
        entry.DeviceType =
            static_cast<std::uint8_t>(deviceType < 0 || deviceType > kLastDeviceType ? kOtherDeviceType : deviceType);
        entry.FileSize = ParseBackupSize(text(section, "FileSize"));
        entry.SizeText = ShortSizeText(entry.FileSize);
        std::string folder = text(section, "DeviceFolder");
        // A folder name from the file is used only when it is a plain name.
        if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos) {
            // Falls back to the folder name derived from the entry's description.
            folder = DeviceFolderName(entry.DriverDes);
        }
        entry.Folder = setFolder / folder;
        entry.ClassGuid = text(section, "ClassGuid");
        entry.DevId = text(section, "DevId");
        entry.HardwareId = text(section, "HardwareId");
        entry.InfPath = text(section, "InfPath");
        entry.InstanceId = text(section, "InstanceId");
        entry.PackageFile = text(section, "PackageFile");
        // Section "I_12" gives Number "12" (the prefix is compared by SameInfName); any other
        // section keeps its whole name. The DriverFiles_<Number> section's key names are the
        // entry's installed files.
        entry.Number = section.size() > 2 && SameInfName(section.substr(0, 2), "I_") ? section.substr(2) : section;
        for (const auto& key : dat.KeyNames("DriverFiles_" + entry.Number))
            entry.InstalledFiles.push_back(Cp936ToUtf8(key));
        header.Entries.push_back(std::move(entry));
    }
    return header;
}

std::vector<TBackupHeader> LoadBackupSets(const std::filesystem::path& backupDir, bool is64Bit) {
    std::vector<TBackupHeader> sets;
    std::error_code error;
    // Iteration stops at the first error and keeps the sets read so far.
    for (std::filesystem::directory_iterator it(backupDir, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        // Skips hidden names, anything that is not a folder, and links. A folder without a
        // readable description is left out by ReadBackupSet.
        if (name.empty() || name.front() == '.' || !it->is_directory(error) || it->is_symlink(error)) continue;
        if (auto set = ReadBackupSet(it->path(), is64Bit)) sets.push_back(std::move(*set));
    }
    // The stable sort keeps directory order among equal keys, such as two names that both give 0.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const auto& a, const auto& b) { return SortKey(a.Name) < SortKey(b.Name); });
    return sets;
}

bool DeleteBackupEntries(TBackupHeader& set, const std::vector<std::string>& numbers) {
    const auto chosen = [&](const TBackupData& entry) {
        return std::any_of(numbers.begin(), numbers.end(), [&](const auto& n) { return SameInfName(n, entry.Number); });
    };
    std::vector<TBackupData> removed;
    std::vector<TBackupData> kept;
    // The in-memory set loses the chosen entries here, whether or not the rewrite below succeeds.
    for (auto& entry : set.Entries) (chosen(entry) ? removed : kept).push_back(std::move(entry));
    set.Entries = std::move(kept);

    // The callback returns no new text when there is no old file.
    const bool rewritten = platform::UpdateFileLocked(set.DatPath, [&](const std::optional<std::string>& old) {
        if (!old) return std::optional<std::string>();
        auto dat = platform::IniDocument::Parse(*old);
        // The list, count and total are taken from the file's current text, so its other entries
        // and values stay as written there.
        auto items = SplitItems(dat.GetString("General", "DriversInfo").value_or(std::string()));
        int count = platform::ParseProfileInt(dat.GetString("General", "DriversCount").value_or("0"));
        std::uint64_t total = ParseBackupSize(dat.GetString("General", "FileSize").value_or("0"));
        for (const auto& entry : removed) {
            // Entries are stored in sections named I_<Number>, and their list items use the same
            // name.
            const std::string section = "I_" + entry.Number;
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const auto& item) { return SameInfName(item, section); }),
                        items.end());
            --count;
            // An equal total is the last entry's own size: it goes down to 0 too.
            total = total >= entry.FileSize ? total - entry.FileSize : 0;
            dat.DeleteSection(section);
            dat.DeleteSection("DriverFiles_" + entry.Number);
        }
        std::string info;
        // Rejoined with '|' and without spaces, since SplitItems removed them.
        for (const auto& item : items) info += (info.empty() ? "" : "|") + item;
        dat.SetValue("General", "DriversInfo", info);
        dat.SetValue("General", "DriversCount", std::to_string(count));
        dat.SetValue("General", "FileSize", std::to_string(total));
        return std::optional<std::string>(dat.Serialize());
    });
    // The in-memory size is the sum of the kept entries, not the total written to the file.
    set.FileSize = 0;
    for (const auto& entry : set.Entries) set.FileSize += entry.FileSize;
    set.SizeText = ShortSizeText(set.FileSize);

    const auto setFolder = set.DatPath.parent_path();
    if (set.Entries.empty()) {
        // The set folder itself must be a real folder, not a link to one elsewhere.
        std::error_code error;
        // This runs even when the rewrite failed; the return value still reports the rewrite.
        if (!std::filesystem::is_symlink(setFolder, error)) RemoveNotFollowing(setFolder);
        return rewritten;
    }
    for (const auto& entry : removed) {
        const bool stillUsed = std::any_of(set.Entries.begin(), set.Entries.end(),
                                           [&](const auto& other) { return other.Folder == entry.Folder; });
        // A folder is kept when a remaining entry uses it or when it is not directly inside the
        // set: Folder set/a/b is kept.
        if (stillUsed || !IsSetChild(setFolder, entry.Folder)) {
            TESSEL_TRACE("drivers", "backup folder " << entry.Folder.string() << " kept");
            continue;
        }
        RemoveNotFollowing(entry.Folder);
    }
    return rewritten;
}

RestoreOutcome RestoreBackupEntry(const TBackupData& entry, const InfLocations& locations) {
    RestoreOutcome outcome;
    std::error_code error;
    // A saved package comes first: only its file name is used, looked up in the entry's folder.
    if (!entry.PackageFile.empty()) {
        const auto deb = entry.Folder / std::filesystem::path(entry.PackageFile).filename();
        if (!std::filesystem::is_regular_file(deb, error)) {
            outcome.message = "the saved package " + deb.string() + " is missing";
            return outcome;
        }
        // The install targets locations.installRoot; on failure its own message is passed on.
        const auto step = DebianPackages(locations.installRoot).Install(deb);
        outcome.ok = step.ok;
        outcome.message = step.ok ? "restored " + deb.filename().string() : step.message;
        return outcome;
    }
    const std::filesystem::path infPath(entry.InfPath);
    // Only ".inf" and ".INF" take the INF path; every other extension, and none, uses
    // InstalledFiles.
    const bool isInf = infPath.extension() == ".inf" || infPath.extension() == ".INF";
    if (isInf) {
        // The backed-up INF lays the folder out; its pairs lead each file back to its place.
        TWinInfParser parser(entry.Folder / infPath.filename(), entry.Folder, locations);
        if (!parser.Opened()) {
            outcome.message = "the backed-up INF " + infPath.filename().string() + " is missing";
            return outcome;
        }
        parser.Parse();
        // Each pair is copied from its Dest to its Source. The first failed copy ends the restore,
        // leaving the earlier files already copied.
        for (const auto& pair : parser.CopyFiles()) {
            if (!CopyBack(pair.Dest, pair.Source, outcome.message)) return outcome;
        }
    } else {
        for (const auto& installed : entry.InstalledFiles) {
            const std::filesystem::path target(installed);
            // Relative names are skipped; an absolute one is taken from the folder by its file
            // name alone.
            if (!target.is_absolute()) continue;
            if (!CopyBack(entry.Folder / target.filename(), target, outcome.message)) return outcome;
        }
    }
    // Also reached when there was nothing to copy.
    outcome.ok = true;
    outcome.message = "restored " + entry.Folder.filename().string();
    return outcome;
}

}  // namespace tessel::drivers
