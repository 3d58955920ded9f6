/*
 * Stages a downloaded update inside the program folder and, at a later start, applies it by
 * swapping the whole folder. StageUpdate moves the package into the Update folder, then publishes
 * the manifest. ApplyStagedUpdate re-reads that manifest and rechecks signature, version, size and
 * SHA-256. It then unpacks the package into a sibling folder with ExtractPackage, moves in the
 * top-level entries the package lacks and renames the folders. The two share only files on disk,
 * so the manifest's final name is what marks an update as staged.
 */
#include "update/StagedUpdate.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

#include "base/Log.h"
#include "platform/SystemFolders.h"
#include "update/UpdateCrypto.h"

namespace tessel::update {
namespace fs = std::filesystem;

namespace {

// A missing file, a size that can't be read or one over `limit` gives nothing, so an oversized
// manifest is refused before any byte is read.
std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t limit) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A link inside the package may only point within the package.
bool IsContainedLinkTarget(std::string_view target) {
    // Empty and absolute targets are refused, and any ".." part refuses the target, even in one
    // like "a/../b" that would stay inside.
    if (target.empty() || target.front() == '/') return false;
    const fs::path path(target);
    return std::ranges::none_of(path, [](const fs::path& part) { return part == ".."; });
}

// Unpacks a gzip tar into `target`, admitting only plain files, folders and contained symlinks;
// any other entry or any libarchive error returns false, leaving what was written for the caller
// to delete.
bool ExtractPackage(const fs::path& package, const fs::path& target) {
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer) return false;
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    // Each entry's own name is checked below (relative, no ".."); it is then written under the
    // target folder, whose path holds no link (it is canonical), so libarchive's own checks see an
    // absolute name by design and only refuse ".." and writing through links.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_filename(reader.get(), package.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) return false;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) return false;
        // Normalizing first judges "./bin/../lib/x" as "lib/x"; the root entry "./" becomes "."
        // and is skipped, as the target folder already exists.
        const fs::path relative = fs::path(name).lexically_normal();
        if (relative == ".") {
            archive_read_data_skip(reader.get());
            continue;
        }
        if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || archive_entry_hardlink(entry)) {
            return false;
        }
        // The update folder of the package's own would be taken for a staged update.
        if (*relative.begin() == kUpdateFolderName) return false;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            if (link == nullptr || !IsContainedLinkTarget(link)) return false;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return false;
        }
        // The entry is renamed to its full destination: "lib/x" under "/home/u/Tessel.update-new"
        // is written as "/home/u/Tessel.update-new/lib/x".
        const std::string destination = (target / relative).string();
        archive_entry_set_pathname(entry, destination.c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return false;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) return false;
        }
        if (data != ARCHIVE_EOF || archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return false;
    }
    // The header loop ends well only on ARCHIVE_EOF; a warning or fatal status falls through to
    // false, and the writer must close cleanly too.
    return status == ARCHIVE_EOF && archive_write_close(writer.get()) == ARCHIVE_OK;
}

fs::path Sibling(const fs::path& folder, std::string_view suffix) {
    return folder.parent_path() / (folder.filename().string() + std::string(suffix));
}

}  // namespace

bool ProgramFolderBelongsToUser(const fs::path& folder) {
    // The folder is replaced by a sibling: both it and its parent must be the user's to write.
    return platform::FolderOwnedByCurrentUser(folder) && platform::FolderIsWritable(folder) &&
           platform::FolderIsWritable(folder.parent_path());
}

bool StageUpdate(const fs::path& programFolder, std::string_view manifestText, const fs::path& package) {
    const auto folder = programFolder / kUpdateFolderName;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    // The package first: a manifest without its package is never taken for a staged update.
    fs::rename(package, folder / kStagedPackageName, error);
    if (error) return false;
    // Written under a temporary name and renamed into place, so ApplyStagedUpdate, which looks
    // only for the final name, never meets a half-written manifest.
    const auto temporary = folder / (std::string(kStagedManifestName) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(manifestText.data(), static_cast<std::streamsize>(manifestText.size()));
        if (!out.flush()) return false;
    }
    fs::rename(temporary, folder / kStagedManifestName, error);
    return !error;
}

ApplyResult ApplyStagedUpdate(const fs::path& programFolder, const PublicKey& key, std::string_view runningVersion) {
    std::error_code error;
    // Resolving links makes the sibling names and the extraction target real paths; a folder that
    // can't be resolved fails with nothing touched.
    const fs::path folder = fs::weakly_canonical(programFolder, error);
    if (error) return ApplyResult::Failed;
    const auto updateFolder = folder / kUpdateFolderName;
    const auto manifestPath = updateFolder / kStagedManifestName;
    if (!fs::exists(manifestPath, error)) return ApplyResult::NothingStaged;
    // Each rejection below deletes the whole Update folder, ignoring errors, so a bad update is
    // not retried at every start.
    const auto discard = [&](ApplyResult result) {
        fs::remove_all(updateFolder, error);
        return result;
    };

    const auto text = ReadSmallFile(manifestPath, kMaxManifestBytes);
    const auto manifest = text ? VerifyUpdateManifest(*text, key) : std::nullopt;
    if (!manifest) return discard(ApplyResult::Refused);
    const auto newer = CompareVersions(manifest->version, runningVersion);
    if (!newer || *newer <= 0) return discard(ApplyResult::Refused);
    const auto package = updateFolder / kStagedPackageName;
    const auto digest = DigestFile(package);
    if (!digest || digest->size != manifest->size || digest->sha256 != manifest->sha256) {
        return discard(ApplyResult::Refused);
    }
    if (!ProgramFolderBelongsToUser(folder)) return discard(ApplyResult::NotOwnFolder);

    const auto fresh = Sibling(folder, ".update-new");
    const auto previous = Sibling(folder, ".update-old");
    // Leftovers of an interrupted attempt are cleared, since create_directory returns false for a
    // folder that already exists.
    fs::remove_all(fresh, error);
    fs::remove_all(previous, error);
    if (!fs::create_directory(fresh, error) || !ExtractPackage(package, fresh)) {
        fs::remove_all(fresh, error);
        return discard(ApplyResult::Failed);
    }
    // What the package does not bring stays: the settings, the log and the data folders.
    std::set<fs::path> brought;
    // Only top-level names count: a data folder the package also brings is taken from the package,
    // not kept.
    for (const auto& entry : fs::directory_iterator(fresh, error)) brought.insert(entry.path().filename());
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto name = entry.path().filename();
        if (name != kUpdateFolderName && !brought.contains(name)) kept.push_back(name);
    }
    for (const auto& name : kept) {
        fs::rename(folder / name, fresh / name, error);
        if (error) {
            // Put back what was moved; the old folder stays as it was.
            for (const auto& moved : kept) {
                std::error_code ignored;
                if (fs::exists(fresh / moved, ignored)) fs::rename(fresh / moved, folder / moved, ignored);
            }
            fs::remove_all(fresh, error);
            return discard(ApplyResult::Failed);
        }
    }
    // The swap is two renames; between them the program folder briefly does not exist.
    fs::rename(folder, previous, error);
    if (!error) fs::rename(fresh, folder, error);
    if (error) {
        std::error_code ignored;
        // If the first rename failed the folder is still there; otherwise the old folder is
        // renamed back, then the kept entries return to it.
        if (!fs::exists(folder, ignored)) fs::rename(previous, folder, ignored);
        for (const auto& moved : kept) {
            if (fs::exists(fresh / moved, ignored)) fs::rename(fresh / moved, folder / moved, ignored);
        }
        fs::remove_all(fresh, ignored);
        return discard(ApplyResult::Failed);
    }
    // Success skips discard: the old Update folder went with the old folder into ".update-old" and
    // is deleted here.
    fs::remove_all(previous, error);
    TESSEL_TRACE("update", "applied version " << manifest->version);
    return ApplyResult::Applied;
}

const char* ApplyResultName(ApplyResult result) {
    switch (result) {
        case ApplyResult::NothingStaged:
            return "nothing staged";
        case ApplyResult::Applied:
            return "applied";
        case ApplyResult::Refused:
            return "refused";
        case ApplyResult::NotOwnFolder:
            return "not the user's folder";
        case ApplyResult::Failed:
            return "failed";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an int.
    return "failed";
}

}  // namespace tessel::update
