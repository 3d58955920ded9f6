/*
 * Checks the names and sizes of downloaded driver packages, and unpacks zip, 7z and cab archives
 * with libarchive into a folder that belongs to the current user. PackageFileName picks a file
 * name from the service's package name or from the download URL. UnpackDriverPackage picks a
 * reader format from the name's suffix and readies the root folder with PreparePrivateFolder. It
 * then copies each entry from a libarchive reader to a disk writer, after ConfinedPath confines
 * the entry's name. A refused or failing entry removes the partly written folder, and the call
 * returns a failed result whose message is also logged.
 */
#include "drivers/DriverPackage.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "base/Log.h"
#include "drivers/InfFile.h"
#include "drivers/TWinInfParser.h"
#include "platform/SystemFolders.h"

namespace tessel::drivers {
namespace {

// True when the last suffix.size() characters match suffix under SameInfName's comparison; a text
// shorter than the suffix never matches, so "7z" does not end with ".7z".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && SameInfName(text.substr(text.size() - suffix.size()), suffix);
}

// Every unpack failure goes through here, so each one is logged as a warning and returns an empty
// folder.
UnpackResult Failed(std::string message) {
    TESSEL_WARN("drivers", "解压失败: " << message);
    return UnpackResult{false, {}, std::move(message)};
}

// The unpack folder must be ours alone: a link or someone else's folder there is not used.
bool PreparePrivateFolder(const std::filesystem::path& folder, std::string& message) {
    std::error_code error;
    // symlink_status does not follow a link, so a link standing in the folder's place is seen as a
    // link and refused below instead of being followed to its target.
    const auto status = std::filesystem::symlink_status(folder, error);
    // Only a missing folder is created; create_directories also makes any missing parents.
    if (status.type() == std::filesystem::file_type::not_found) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            message = "cannot create " + folder.string() + ": " + error.message();
            return false;
        }
    } else if (status.type() != std::filesystem::file_type::directory || !platform::FolderOwnedByCurrentUser(folder)) {
        message = folder.string() + " is not a private folder of this user";
        return false;
    }
    // Replace sets the mode to exactly owner read, write and execute (0700), dropping every group
    // and other bit, also on a folder that already existed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
    if (error) {
        message = "cannot make " + folder.string() + " private: " + error.message();
        return false;
    }
    // Each entry left by an earlier unpack is removed; an error from opening or advancing the
    // iterator ends the loop and the function returns false.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
        if (removeError) {
            message = "cannot empty " + folder.string() + ": " + removeError.message();
            return false;
        }
    }
    return !error;
}

}  // namespace

// Refuses names that could step out of a folder or point into another one: separators of either
// kind, "." and "..", and bytes 0x00 to 0x1F and 0x7F. Bytes above 0x7F, such as UTF-8, pass
// because the test is made on unsigned char.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::ranges::none_of(
        name, [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::optional<std::string> PackageFileName(std::string_view packageName, std::string_view downloadUrl) {
    if (IsPlainFileName(packageName)) return std::string(packageName);
    if (!packageName.empty()) TESSEL_WARN("drivers", "package name refused: " << packageName);
    std::string_view path = downloadUrl.substr(0, downloadUrl.find_first_of("?#"));
    // With a scheme present the host is dropped and the path from its first '/' is kept, here
    // "/a/b.zip"; a URL with no path becomes empty, so the host is never taken as a file name.
    const auto scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    // The last piece here is "b.zip"; a URL ending in '/' gives an empty piece, which
    // IsPlainFileName refuses, so the result is nullopt.
    const auto last = path.rfind('/');
    const std::string_view base = last == std::string_view::npos ? path : path.substr(last + 1);
    if (IsPlainFileName(base)) return std::string(base);
    return std::nullopt;
}

// A driverSize of 0 or less means the service gave no size, so any download passes; otherwise the
// byte counts must be equal, e.g. 1024 bytes against a size of 1024.
bool DownloadSizeMatches(std::uint64_t size, std::int64_t driverSize) {
    return driverSize <= 0 || size == static_cast<std::uint64_t>(driverSize);
}

UnpackResult UnpackDriverPackage(const std::filesystem::path& package, const std::filesystem::path& unpackRoot) {
    const std::string name = package.filename().string();
    using ReadSupport = int (*)(archive*);
    ReadSupport support = nullptr;
    if (EndsWithNoCase(name, ".zip")) support = archive_read_support_format_zip;
    if (EndsWithNoCase(name, ".7z")) support = archive_read_support_format_7zip;
    if (EndsWithNoCase(name, ".cab")) support = archive_read_support_format_cab;
    if (support == nullptr) return Failed("Not Supported Format: " + name);
    // The folder name is the file name up to its last '.', e.g. "net.v2.zip" gives "net.v2"; a
    // name of just ".zip" gives an empty name, which is refused.
    const auto dot = name.rfind('.');
    const std::string folderName = name.substr(0, dot);
    if (!IsPlainFileName(folderName)) return Failed("bad package name " + name);

    std::string message;
    if (!PreparePrivateFolder(unpackRoot, message)) return Failed(message);
    // libarchive refuses to write through a link anywhere in the path, the folders above ours
    // included: the path it gets holds none.
    std::error_code canonicalError;
    const auto destination = std::filesystem::canonical(unpackRoot, canonicalError) / folderName;
    if (canonicalError) return Failed("cannot resolve " + unpackRoot.string());
    TESSEL_TRACE("drivers", "Decompress " << package.string() << " to " << destination.string());

    // The libarchive free functions given to unique_ptr release the reader and the writer on every
    // early return.
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
    support(reader.get());
    // Cabinet names are in the system code page.
    if (support == archive_read_support_format_cab) archive_read_set_options(reader.get(), "cab:hdrcharset=CP936");
    // Every entry's own name is checked below before the folder is put in front of it (which is
    // why the absolute-path refusal of libarchive cannot apply to the final name); libarchive
    // still refuses ".." steps and writes through links.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_TIME);
    // refuse removes the whole destination folder, so a failed unpack leaves none of its entries
    // behind.
    const auto refuse = [&](const std::string& why) {
        std::error_code error;
        std::filesystem::remove_all(destination, error);
        return Failed("Decompress Exception: " + why);
    };
    // The archive is read in blocks of 64 KiB.
    if (archive_read_open_filename(reader.get(), package.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) {
        return refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "cannot open");
    }
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* entryName = archive_entry_pathname_utf8(entry);
        if (entryName == nullptr) entryName = archive_entry_pathname(entry);
        if (entryName == nullptr) return refuse("an entry without a readable name");
        const std::string_view raw(entryName);
        // Trailing '/' and '\' are cut before the check, so a folder entry "drv/" is checked as
        // "drv"; an empty result from ConfinedPath refuses the whole package.
        const auto confined = ConfinedPath(destination, raw.substr(0, raw.find_last_not_of("/\\") + 1));
        if (!confined) return refuse(std::string("entry refused: ") + entryName);
        const auto type = archive_entry_filetype(entry);
        // Hard links are refused whatever their entry type.
        if (archive_entry_hardlink(entry) != nullptr) return refuse(std::string("link entry refused: ") + entryName);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // A symbolic link's target is taken relative to the link's own folder and checked
            // against destination the same way as an entry name; a link with no target is refused.
            const auto resolved =
                target == nullptr
                    ? std::nullopt
                    : ConfinedPath(destination,
                                   (confined->parent_path() / target).lexically_relative(destination).string());
            if (!resolved) return refuse(std::string("link leaving the folder: ") + entryName);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse(std::string("special file refused: ") + entryName);
        }
        // The entry is renamed to its confined full path, so the writer creates it under
        // destination.
        archive_entry_set_pathname_utf8(entry, confined->c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return refuse(std::string(archive_error_string(writer.get()) ? archive_error_string(writer.get()) : "") +
                          " (" + entryName + ")");
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int data = ARCHIVE_OK;
        // Data is copied block by block, each block written at its own offset; the loop ends on
        // ARCHIVE_EOF or on any other reader status.
        while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                return refuse(std::string("cannot write ") + entryName);
            }
        }
        // Any reader status other than ARCHIVE_EOF, or a failed entry finish, counts as a read
        // error.
        if (data != ARCHIVE_EOF || archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return refuse(std::string("cannot read ") + entryName);
        }
    }
    // The header loop must end at ARCHIVE_EOF; a header error or a failed writer close fails the
    // whole package.
    if (status != ARCHIVE_EOF || archive_write_close(writer.get()) != ARCHIVE_OK) {
        return refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "broken archive");
    }
    std::error_code error;
    // An archive with no entries writes nothing, so the destination is created here so that the
    // returned folder exists.
    std::filesystem::create_directories(destination, error);
    return UnpackResult{true, destination, {}};
}

}  // namespace tessel::drivers
